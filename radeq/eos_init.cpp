// The first call of the equation of state: completion of the material and
// fluid data, the option checks, and the conversion and classification of
// the initial conditions.
#include "qxf/ending.h"
#include "qxf/water.h"
#include "radeq/eos_parts.h"
#include "radeq/mixture.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Copies the RPCAP defaults to the materials without own curves.
void default_curves() {
    for (i64 m = 1; m <= prm.NM; ++m) {
        // Only IRP decides: a material with IRP zero gets all four defaults, so a value it had in
        // ICP or CP is replaced as well.
        if (mat.IRP(m) != 0) continue;
        mat.IRP(m) = prm.IRPDEF;
        mat.ICP(m) = prm.ICPDEF;
        for (i64 i = 1; i <= 7; ++i) {
            mat.RP(i, m) = prm.RPDEF(i);
            mat.CP(i, m) = prm.CPDEF(i);
        }
    }
}

// FE is read only when DIFFUSET is zero; otherwise the values already in FDDIAG stay. The FE slots
// are not in sequence: the second index 1, 2 and 5 take FE(25) to FE(30), index 3 takes FE(35) and
// FE(36), and index 4 takes FE(43) and FE(44).
void diffusivities() {
    static const Layout L_SELEC("(' Use diffusion coefficients from data block SELEC.',/)");
    static const Layout L_DIFFU("(' Use diffusion coefficients from data block DIFFU.',/)");
    if (prm.DIFFUSET == 0) {
        wr(U_OUT, L_SELEC);
        prm.FDDIAG(1, 1) = prm.FE(25);
        prm.FDDIAG(1, 2) = prm.FE(26);
        prm.FDDIAG(1, 5) = prm.FE(27);
        prm.FDDIAG(2, 1) = prm.FE(28);
        prm.FDDIAG(2, 2) = prm.FE(29);
        prm.FDDIAG(2, 5) = prm.FE(30);
        prm.FDDIAG(1, 3) = prm.FE(35);
        prm.FDDIAG(2, 3) = prm.FE(36);
        prm.FDDIAG(1, 4) = prm.FE(43);
        prm.FDDIAG(2, 4) = prm.FE(44);
    } else {
        wr(U_OUT, L_DIFFU);
    }
}

// Options and constants this module cannot run with stop the run with a
// message after the header has shown them.
void check_options() {
    static const Layout L_BADOPT(
        "(/,' !!!!!! RADEQ CANNOT RUN WITH (NK,NEQ,NPH,NB,NKIN) = (',4(I1,','),I1,') !!!!!!',/,"
        "' AVAILABLE ARE (NK,NEQ,NPH,NB) = (5,5,2,6 or 8), (5,6,2,6 or 8), (4,4,2,6 or 8) AND (4,5,2,6 or 8)',"
        "' WITH NKIN = NK OR NKIN = NK-2',/,' ---------- STOP EXECUTION ----------')");
    static const Layout L_BADMASS(
        "(/,'EEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT',' REQUIRES POSITIVE ',"
        "'MOLECULAR WEIGHTS (FE(34) AND FE(42)).   EEEEEE',/,' ---------- STOP EXECUTION ----------')");
    const i64 NK = prm.NK;
    // With NK = 5, for example, NEQ may be 5 or 6 and NKIN 5 or 3; NKIN = 3 is the case that
    // convert_short_format spreads.
    const bool ok = (NK == 4 || NK == 5) && (prm.NEQ == NK || prm.NEQ == NK + 1) && prm.NPH == 2 &&
                    (prm.NB == 6 || prm.NB == 8) && (prm.NKIN == NK || prm.NKIN == NK - 2);
    if (!ok) {
        fatal_report(L_BADOPT, prm.NK, prm.NEQ, prm.NPH, prm.NB, prm.NKIN);
    }
    // Written as negated comparisons so that a NaN stops the run too. PP7R divides by both
    // weights.
    if (!(eos.AMRN1 > 0.0) || !(eos.AMRN2 > 0.0)) {
        fatal_report(L_BADMASS);
    }
}

// Initial data given in the shorter format (P, XB, X or S+10, T) are
// spread to the full format with zero radionuclide fractions.
void convert_short_format() {
    // Any other NKIN that passes check_options equals NK, so the data are in the full format
    // already.
    if (prm.NK - prm.NKIN != 2) return;
    const i64 nold = prm.NKIN1;
    // The short and full records share the array X. The walk goes down from the last element so
    // that the longer records do not run over short ones still to be read, and v holds the
    // element's own values while its record is rewritten.
    for (i64 n = prm.NEL; n >= 1; --n) {
        double v[MNK + 1] = {};
        for (i64 k = 1; k <= nold; ++k) v[k - 1] = elm.X(ix_initial(n, k));
        elm.X(ix_prim(n, 1)) = v[0];
        elm.X(ix_prim(n, 2)) = v[1];
        elm.X(ix_prim(n, 3)) = 0.0;
        elm.X(ix_prim(n, 4)) = 0.0;
        // With NK = 5, (P, XB, X or S+10, T) becomes (P, XB, 0, 0, X or S+10, T); with NK = 4, (P,
        // XB, T) becomes (P, XB, 0, 0, T).
        if (prm.NK == 5) {
            elm.X(ix_prim(n, 5)) = v[2];
            elm.X(ix_prim(n, 6)) = v[3];
        } else {
            elm.X(ix_prim(n, 5)) = v[2];
        }
    }
}

// Stores for each element the gas saturation of set 1, from which phase_state later reads the
// phase: 0 is liquid, 1 is gas, anything else two-phase. It reads the full format, so the
// conversion must come first.
void initial_states() {
    static const Layout L_PART(
        "(' at *',A5,'*  Pa=',E12.6,'  Prn1=',E12.6,'  Prn2=',E12.6,'  Ps=',E12.6,'  Psat=',E12.6)");
    static const Layout L_TWOP(
        "(' TWO-PHASE CONDITIONS SPECIFIED AT ELEMENT *',A5,'* ARE ERRONEOUS',/,' AT T = ',E12.6,' DEG-C SATURATION',"
        "' PRESSURE PSAT = ',E20.13,' PA EXCEEDS TOTAL PRESSURE P = ',E20.13,' PA',/,"
        "' ACTION TAKEN: SET P = PSAT   ---   EXECUTION CONTINUES',/)");
    const i64 NK = prm.NK, NK1 = prm.NK1;
    const ElementMessages messages;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        messages.at(n);
        auto x = [n](i64 k) -> double& { return elm.X(ix_prim(n, k)); };
        // SAT reports a failure through STEPFAIL, not by its result; the check here ends the run
        // with the element's values, so the callers below can use the returned pressure directly.
        auto sat_or_stop = [&](double T) {
            double ps = 0.0;
            SAT(T, ps);
            if (prm.STEPFAIL != SF_NONE) {
                Arr1<double, MNK + 1> v;
                for (i64 k = 1; k <= NK1; ++k) v(k) = x(k);
                stop_erroneous_at(n, v);
            }
            return ps;
        };
        // A first variable up to 374.15 is read as deg C and not as Pa. With 100 the pressure
        // becomes the saturation pressure at 100 deg C, and the temperature given in x(NK1) is
        // overwritten.
        if (x(1) <= 374.15) {
            // a saturated start given by its temperature
            const double T = x(1);
            x(1) = sat_or_stop(T);
            x(NK1) = T;
        }
        // Taken after the step above, so a start given by temperature is stored here as a pressure
        // and a temperature.
        elm.PLAST(n) = x(1);
        elm.TLAST(n) = x(NK1);
        const double P = x(1), T = x(NK1);
        double& sg = elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S));
        // A mass fraction cannot reach 5, so a larger fifth variable means gas saturation plus 10:
        // 10.3 gives sg = 0.3.
        if (NK == 5 && x(5) >= 5.0) {
            sg = x(5) - 10.0;
            const double psat = sat_or_stop(T);
            // The factor lets a pressure that differs from psat only by rounding pass without the
            // message and without a change.
            if (P < 0.999999999999 * psat) {
                wr(U_OUT, L_TWOP, elm.ELEM(n), T, psat, P);
                x(1) = psat;
            }
        } else {
            const double XB = x(2), X1 = x(3), X2 = x(4);
            // With NK = 4 the fifth variable is the temperature and must not be read as air.
            const double XAIR = NK == 5 ? x(5) : 0.0;
            double xa, x1, x2;
            liquid_mole_fractions(XAIR, X1, X2, xa, x1, x2);
            const double Pair = xa / henry_air(XB), Prn1 = x1 / eos.HRN1, Prn2 = x2 / eos.HRN2;
            const double psat = sat_or_stop(T);
            // What the dissolved gases leave of the total pressure. If it reaches psat the element
            // is liquid, otherwise gas: at 25 deg C, where psat is about 3.2e3 Pa, P = 1.0e5 with
            // gas pressures of 9.9e4 leaves 1.0e3, hence gas.
            const double psp = P - Pair - Prn1 - Prn2;
            if (prm.MOP(5) >= 7) wr(U_OUT, L_PART, elm.ELEM(n), Pair, Prn1, Prn2, psp, psat);
            sg = psat <= psp ? 0.0 : 1.0;
        }
    }
}

}  // namespace

// The order matters: brine_setup stores the molecular weights that check_options tests and the
// HRN1 and HRN2 that initial_states divides by, and the diffusivities must be in place before the
// header prints them.
void eos_first_call() {
    static const Layout L_BADREF(
        "(/,' !!!!!! THE BRINE REFERENCE CONDITIONS (FE(1), FE(2)) ARE OUTSIDE THE RANGE OF THE LIQUID WATER',"
        "' PROPERTIES !!!!!!',/,' ---------- STOP EXECUTION ----------')");
    eos.XMAIR = 0.0;
    eos.DAIR = 0.0;
    eos.PAIR = 0.0;
    if (!brine_setup()) {
        tell_range_failure();
        fatal_report(L_BADREF);
    }
    default_curves();
    diffusivities();
    eos_header();
    check_options();
    convert_short_format();
    initial_states();
}

}  // namespace qx
