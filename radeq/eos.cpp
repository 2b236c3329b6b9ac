/*
 * Evaluates the elements one after another from their primary variables and prints the results on
 * request. For each element the trial values go into the shared work array eos.XX, which the phase
 * classification and the property evaluation then use, so an element must be finished before the
 * next is loaded. A failure or a stop request sets STEPFAIL and ends the loop early. The closing
 * printouts are made here on a single process only.
 */
#include "radeq/eos.h"

#include <cmath>

#include "radeq/eos_parts.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

void print_secondary_parameters() {
    static const Layout L_HEAD("(/,' SECONDARY PARAMETERS')");
    static const Layout L_ELEM("(/,' ELEMENT ',A5,/,1(10(1X,E12.6)))");
    static const Layout L_NEXTSET("(/,1(10(1X,E12.6)))");
    wr(U_OUT, L_HEAD);
    const i64 NSEC = prm.NSEC, NEQ1 = prm.NEQ1;
    // on several processes each element by the rank that reports it
    const ElementMessages messages;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        messages.at(n);
        const i64 b1 = sp_at(n, 1, 1);
        wr(U_OUT, L_ELEM, elm.ELEM(n), run(elm.SECPAR, b1, NSEC));
        for (i64 s = 2; s <= NEQ1; ++s) {
            const i64 bs = sp_at(n, s, 1);
            if (prm.MOP(5) == 9) {
                // Set s differs from set 1 by the increment of primary variable s - 1. A density
                // of 1000.5 against 1000.0 with an increment of 1000 prints as 5e-4.
                const double inc = elm.XINC(ix_prim(n, s - 1));
                Writer w(U_OUT, L_NEXTSET);
                for (i64 j = 1; j <= NSEC; ++j) w << (elm.SECPAR(sp_at(n, s, j)) - elm.SECPAR(sp_at(n, 1, j))) / inc;
            } else {
                wr(U_OUT, L_NEXTSET, run(elm.SECPAR, bs, NSEC));
            }
        }
    }
}

void negative_water_line(i64 count) {
    static const Layout L_NEGWAT(
        "(/,' WWWWWW  RADEQ WARNING.  H2O MASS FRACTION IN THE',' LIQUID WAS LESS THAN ZERO IN',I5,' GRID BLOCKS. WWWWWW',/,"
        "5X,' ( THE SUM OF AIR, BRINE AND RADIONUCLIDE MASS FRACTIONS',' MUST BE LESS THAN OR EQUAL TO ONE. )',/)");
    if (count > 0) wr(U_OUT, L_NEGWAT, count);
}

void EOS() {
    static const Layout L_VERS(
        "(/,6X,'EOS      1.0      10 JULY      2000',6X,'*RADEQ* EQUATION OF STATE FOR WATER, BRINE, TWO RADIONUCLIDES',"
        "' AND AIR',/,47X,'PHASE APPEARANCE AND DISAPPEARANCE, HENRY''S LAW, DIFFUSION DATA')");
    static const Layout L_BANNER(
        "(/,' %%%%%%%%%% E O S %%%%%%%%%% E O S %%%%%%%%%%','  [KCYC,ITER] = [',I4,',',I3,']',/)");
    static const Layout L_PRIMHEAD("(/,' PRIMARY VARIABLES',/)");
    static const Layout L_PRIM("(20X,'  at element *',A5,'* --- ',1(7(2X,E12.6)))");
    static const Layout L_TIME("(/,'kcyc =',I5,'  -  iter =',I5,'  -  time =',E12.6)");
    static const Layout L_COLS(
        "(/,' *******   xmolern1   xmolern2   xmole ','     Prn1       Prn2       Pair       Ps         Psat',"
        "'       drn1       drn2       dair',/)");
    announce(Routine::EOS, L_VERS);
    eos.ICALL += 1;
    if (eos.ICALL == 1) eos_first_call();

    const i64 mop5 = prm.MOP(5);
    // Tied to KC and not to ICALL: while KC is 0 the inactive elements are evaluated too, and a
    // failure stops the run instead of being reported back.
    const bool first = prm.KC == 0;
    if (mop5 >= 4) wr(U_OUT, L_BANNER, prm.KCYC, prm.ITER);
    if (mop5 >= 7) wr(U_OUT, L_PRIMHEAD);

    // Must come before the loop, since the evaluation of an element consults this memory when a
    // gas phase evolves again.
    phase_memory_for_this_step();
    const i64 NK1 = prm.NK1;
    const i64 nel = first ? prm.NEL : prm.NELA;
    // At ITER = 0 the element is evaluated at X alone, whatever DX holds.
    const bool with_dx = prm.ITER != 0;
    eos.NEGWAT = 0;
    const ElementMessages messages;
    for (i64 n = 1; n <= nel; ++n) {
        messages.at(n);
        // a run that is to stop leaves the rest undone
        if (stop_due(n)) {
            // Elements before n have been evaluated in this call and the rest have not, so the
            // caller must look at STEPFAIL before it uses the sets.
            prm.STEPFAIL = SF_INTERRUPTED;
            return;
        }
        for (i64 k = 1; k <= NK1; ++k) eos.XX(k) = elm.X(ix_prim(n, k)) + (with_dx ? elm.DX(ix_prim(n, k)) : 0.0);
        for (i64 k = 2; k <= 4; ++k) {
            if (eos.XX(k) < 0.0) {
                eos.XX(k) = 0.0;
                // DX is changed along with the working value so that X + DX is the same zero: X =
                // 1e-6 with DX = -3e-6 becomes DX = -1e-6.
                elm.DX(ix_prim(n, k)) = -elm.X(ix_prim(n, k));
            }
        }
        // a pressure that is not a number counts as out of bounds as well
        if (!(std::fabs(eos.XX(1)) <= 1.0e8)) prm.STEPFAIL = SF_PBOUND;
        if (mop5 >= 7) wr(U_OUT, L_PRIM, elm.ELEM(n), run(eos.XX, 1, NK1));
        if (mop5 >= 6 && global_element(n) == 1) {
            wr(U_OUT, L_TIME, prm.KCYC, prm.ITER, prm.SUMTIM);
            wr(U_OUT, L_COLS);
        }
        PhaseState st = PhaseState::liquid;
        // Count before this element, put back below if another rank reports it, so that the sum
        // over the ranks counts the element once.
        const i64 negwat = eos.NEGWAT;
        // STEPFAIL is tested first, so a pressure out of bounds never reaches the property
        // routines.
        if (prm.STEPFAIL != SF_NONE || !phase_state(n, st) || !eos_element(n, st)) {
            if (first) stop_erroneous_at(n, eos.XX);
            failure_report(n, eos.XX);
            return;
        }
        // counted by the rank that reports the element
        if (!ElementMessages::reports(n)) eos.NEGWAT = negwat;
    }

    messages.end();
    // on several processes the time-step cycle adds up the counts of all
    // ranks and then prints the secondary parameters, in this order
    if (dom.NPROC > 1) return;
    if (mop5 >= 1) negative_water_line(eos.NEGWAT);
    if (mop5 >= 8) print_secondary_parameters();
}

}  // namespace qx
