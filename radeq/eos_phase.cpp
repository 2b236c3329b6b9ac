// Phase states of the elements and the phase changes found on set 1.
#include <cmath>
#include <initializer_list>

#include "qxf/water.h"
#include "radeq/eos.h"
#include "radeq/eos_parts.h"
#include "radeq/mixture.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Applies the phase change found on set 1 of element n: message, the input
// error stops, the new primary variables (mirrored into DX) and state.
void phase_change(SetOutcome o, i64 n, const Set1Info& info, PhaseState& st) {
    static const Layout L_GASEVOLVES(
        "(' $$$$$$$$$$$$$$$$ GAS PHASE EVOLVES AT ELEMENT *',A5,'*  $$$$$',3X,' XAIR = ',E12.6,'    PX = ',E12.6,'   PG = ',E12.6)");
    static const Layout L_LIQEVOLVES(
        "(' $$$$$$$$$$$$$ LIQUID PHASE EVOLVES AT ELEMENT *',A5,'*  $$$$$      PS = ',E12.6,'  PSAT = ',E12.6)");
    static const Layout L_GASGONE("(' $$$$$$$$$$$$$ GAS PHASE DISAPPEARS AT ELEMENT *',A5,'*  $$$$$      SG = ',E12.6)");
    static const Layout L_LIQGONE("(' $$$$$$$$$$ LIQUID PHASE DISAPPEARS AT ELEMENT *',A5,'*  $$$$$      SG = ',E12.6)");
    static const Layout L_NK4(
        "(' AT ELEMENT *',A5,'* WITH PRIMARY VARIABLES',5(2X,E12.6),/,' ENCOUNTER TRANSITION TO TWO-PHASE CONDITIONS.',/,"
        "' DESCRIPTION OF TWO-PHASE CONDITIONS REQUIRES CHOICE',' OF NK = 5; NK = 4 IS ONLY PERMITTED FOR SINGLE-PHASE.',/,"
        "' NEED TO MODIFY INPUT DATA ACCORDINGLY.',/,' !!!!!!!!!! STOP EXECUTION !!!!!!!!!!')");
    const bool first = prm.KC == 0;
    const bool talk = prm.MOP(5) >= 3 || first;
    const Text<5>& name = elm.ELEM(n);
    const bool to_two = o == SetOutcome::gas_evolves || o == SetOutcome::liquid_evolves;

    switch (o) {
        case SetOutcome::gas_evolves:
            if (talk) wr(U_OUT, L_GASEVOLVES, name, info.XAIR, info.P, info.PSUM);
            break;
        case SetOutcome::liquid_evolves:
            if (talk) wr(U_OUT, L_LIQEVOLVES, name, info.PS, info.PSAT);
            break;
        case SetOutcome::gas_disappears:
            if (talk) wr(U_OUT, L_GASGONE, name, info.SG);
            break;
        case SetOutcome::liquid_disappears:
            if (talk) wr(U_OUT, L_LIQGONE, name, info.SG);
            break;
        default:
            return;
    }
    if (to_two && prm.NK == 4) {
        fatal_report(L_NK4, name, run(eos.XX, 1, 5));
    }
    if (first) stop_erroneous();

    // set 1 as the previous call stored it: mass fraction of component k
    // in phase p
    auto frac1 = [&](i64 p, i64 k) { return elm.SECPAR(sp_frac(n, 1, p, k)); };
    auto mirror = [&](std::initializer_list<i64> ks) {
        for (i64 k : ks) elm.DX(ix_prim(n, k)) = eos.XX(k) - elm.X(ix_prim(n, k));
    };
    switch (o) {
        case SetOutcome::gas_evolves:
            eos.XX(5) = 10.0 + 1.0e-6;
            mirror({5});
            st = PhaseState::two_phase;
            break;
        case SetOutcome::liquid_evolves:
            eos.XX(2) = 0.0;
            eos.XX(3) = info.XL1;
            eos.XX(4) = info.XL2;
            eos.XX(5) = 11.0 - 1.0e-6;
            mirror({2, 3, 4, 5});
            st = PhaseState::two_phase;
            break;
        case SetOutcome::gas_disappears: {
            const double P = eos.XX(1), X1 = eos.XX(3), X2 = eos.XX(4);
            const double psat = info.PSAT;
            // The dissolved air is the one at this pressure: the air fraction
            // of the previous call belongs to the previous iterate's pressure
            // and, once the pressure has fallen, would leave a liquid above
            // its bubble pressure that evolves gas again at the next call.
            eos.XX(5) = air_two_phase(P, psat, X1, X2, henry_air(eos.XX(2)));
            mirror({5});
            // The pressure is the bubble pressure of that liquid, exactly
            // (not above it): the sum of the liquid's own test, from the
            // variables X + DX that the next call reads, which must not
            // round below it.
            auto next = [&](i64 k) { return elm.X(ix_prim(n, k)) + elm.DX(ix_prim(n, k)); };
            eos.XX(5) = next(5);
            double xa, x1, x2;
            liquid_mole_fractions(next(5), next(3), next(4), xa, x1, x2);
            const double bubble = psat + xa / henry_air(next(2)) + x1 / eos.HRN1 + x2 / eos.HRN2;
            const i64 k1 = ix_prim(n, 1);
            elm.DX(k1) = bubble - elm.X(k1);
            for (int i = 0; i < 4 && next(1) < bubble; ++i) elm.DX(k1) = std::nextafter(elm.DX(k1), HUGE_VAL);
            eos.XX(1) = next(1);
            st = PhaseState::liquid;
            break;
        }
        case SetOutcome::liquid_disappears: {
            double xair = frac1(PH_GAS, C_AIR);  // composition of the gas
            if (xair >= 1.0) xair = 1.0 - 1.0e-6;
            eos.XX(5) = xair;
            eos.XX(3) = frac1(PH_GAS, C_RN1);
            eos.XX(4) = frac1(PH_GAS, C_RN2);
            eos.XX(1) = eos.XX(1) * (1.0 - 1.0e-6);
            mirror({1, 3, 4, 5});
            st = PhaseState::gas;
            break;
        }
        default:
            break;
    }
}

void print_state_line(PhaseState st) {
    static const Layout L_LIQ("(' * liq * ',11E11.5)");
    static const Layout L_GAS("(' * gas * ',11E11.5)");
    static const Layout L_TWO("(' * 2-p * ',11E11.5)");
    const Layout& L = st == PhaseState::liquid ? L_LIQ : st == PhaseState::gas ? L_GAS : L_TWO;
    wr(U_OUT, L, eos.XMRN1, eos.XMRN2, eos.XMAIR, eos.PRN1, eos.PRN2, eos.PAIR, eos.PSV, eos.PSAT, eos.DRN1, eos.DRN2,
       eos.DAIR);
}

}  // namespace

bool phase_state(i64 n, PhaseState& st) {
    const i64 NK = prm.NK;
    if (prm.REEVAL == 1) {
        if (NK == 5 && eos.XX(5) > 5.0) {
            st = PhaseState::two_phase;
            return true;
        }
        const double XAIR = NK == 5 ? eos.XX(5) : 0.0;
        double xa, x1, x2;
        liquid_mole_fractions(XAIR, eos.XX(3), eos.XX(4), xa, x1, x2);
        double psat = 0.0;
        SAT(eos.XX(prm.NK1), psat);
        if (prm.STEPFAIL != SF_NONE) return false;
        const double sum = psat + xa / henry_air(eos.XX(2)) + x1 / eos.HRN1 + x2 / eos.HRN2;
        st = sum < eos.XX(1) ? PhaseState::liquid : PhaseState::gas;
        return true;
    }
    if (prm.KC == 0 && NK == 5 && eos.XX(5) >= 5.0) {
        // the initial data name the two-phase state, whatever saturation they give
        st = PhaseState::two_phase;
        return true;
    }
    const double sg = elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S));
    st = sg == 1.0 ? PhaseState::gas : sg == 0.0 ? PhaseState::liquid : PhaseState::two_phase;
    return true;
}

namespace {

// Whether the gas phase may evolve in element n, whose set-1 test asks for
// it with the relative violation v = (PSUM - P)/PSUM: the first time in a
// time step always; once it has evolved in this step (and disappeared
// again) only when the violation has at least doubled since.  A liquid at
// its bubble point otherwise switches between the two states on every
// Newton iteration with the same values.
bool gas_may_evolve(i64 n, double v) {
    static const Layout L_KEPT(
        "(' $$$$$$$$$$$$$ GAS PHASE DOES NOT EVOLVE AGAIN IN THIS STEP AT ELEMENT *',A5,'*  $$$$$',"
        "'      VIOLATION = ',E12.6,'  (AT ITS LAST EVOLUTION ',E12.6,')')");
    if (prm.KC == 0) return true;
    double& last = eos.VGAS(n);
    if (last == 0.0 || v > 2.0 * last) {
        last = v;
        return true;
    }
    if (prm.MOP(5) >= 3) wr(U_OUT, L_KEPT, elm.ELEM(n), v, last);
    return false;
}

}  // namespace

void phase_memory_for_this_step() {
    const bool new_attempt = prm.ITER == 0 || prm.REEVAL == 1 || prm.KCYC != eos.PHKCYC;
    if (!new_attempt) return;
    eos.PHKCYC = prm.KCYC;
    for (i64 n = 1; n <= prm.NEL; ++n) eos.VGAS(n) = 0.0;
}

bool eos_element(i64 n, PhaseState st) {
    // a phase change leads to at most two more evaluations (liquid -> two
    // phases -> stays; two phases -> one phase -> two phases -> stays)
    bool keep = false;
    for (int pass = 0; pass < 4; ++pass) {
        Set1Info info;
        info.keep = keep;
        double ps = 0.0;
        set_increments(n);
        const SetOutcome o = eval_set(st, n, 1, ps, info);
        if (o == SetOutcome::failed) return false;
        if (o == SetOutcome::gas_evolves && !gas_may_evolve(n, (info.PSUM - info.P) / info.PSUM)) {
            keep = true;
            continue;
        }
        if (o != SetOutcome::done) {
            phase_change(o, n, info, st);
            continue;
        }
        if (prm.MOP(5) >= 6) print_state_line(st);
        for (i64 s = 2; s <= prm.NEQ1; ++s)
            if (eval_set(st, n, s, ps, info) == SetOutcome::failed) return false;
        return true;
    }
    prm.STEPFAIL = SF_PROPERTY;
    return false;
}

}  // namespace qx
