/*
 * Sets up the fluid constants and computes gas-phase properties: the vapour pressure in a gas
 * without liquid, and the viscosity of air and vapour. brine_setup has to run first, because PP7R
 * divides by the molecular weights it stores. VISCO calls COVIS for air and for the air-vapour
 * pair, takes the steam value from VISS and blends the three. Property failures travel through
 * prm.STEPFAIL, which the caller has to test after PP7R; brine_setup also returns false.
 */
#include "radeq/mixture.h"

#include <cmath>

#include "qxf/water.h"
#include "recordio/record.h"
#include "state/indices.h"
#include "state/params.h"
#include "state/registry.h"

namespace qx {

// The defaults are completed first, including RB and CB, because the input branch scales its
// concentration by the default RB.
bool brine_setup() {
    eos.AMRN1 = prm.FE(34);
    eos.AMRN2 = prm.FE(42);
    eos.HRN1 = prm.FE(39) > 0.0 ? prm.FE(39) : 1.2e-10;
    eos.HRN2 = prm.FE(47) > 0.0 ? prm.FE(47) : 1.1e-10;

    eos.RHOB = 1185.1;
    eos.PREF = 1.0e5;
    eos.TREF = 25.0;
    eos.CREF = CREF0;
    eos.VCO(1) = 0.4819;
    eos.VCO(2) = -0.2774;
    eos.VCO(3) = 0.7814;
    double dw0 = 0.0, uw0 = 0.0;
    COWAT(eos.TREF, eos.PREF, dw0, uw0);
    if (prm.STEPFAIL != SF_NONE) return false;
    // Density ratio of the reference brine to water at the same conditions, about 1185.1 / 997.05
    // = 1.189 with the defaults.
    eos.RB = eos.RHOB / dw0;
    eos.CB = eos.CREF / eos.RB;

    if (prm.IE(1) >= 2 && prm.FE(1) >= 0.0) {
        // The product is non-zero only if all three values are given; a single zero keeps the
        // default pressure, temperature and density together.
        if (prm.FE(1) * prm.FE(2) * prm.FE(3) != 0.0) {
            eos.PREF = prm.FE(1);
            eos.TREF = prm.FE(2);
            eos.RHOB = prm.FE(3);
            COWAT(eos.TREF, eos.PREF, dw0, uw0);
            if (prm.STEPFAIL != SF_NONE) return false;
            // Kept local because eos.RB must still hold the default ratio in the next formula.
            // With rb = 1.1 the excess 0.1 against 0.189 gives about 0.53 of CREF0, which is then
            // divided by 1.1.
            const double rb = eos.RHOB / dw0;
            // the concentration scales with the density excess over water
            eos.CB = ((rb - 1.0) * CREF0 / (eos.RB - 1.0)) / rb;
            eos.RB = rb;
        }
        // One non-zero coefficient replaces all three, so those left at zero become zero and do
        // not keep their defaults.
        if (prm.FE(7) != 0.0 || prm.FE(8) != 0.0 || prm.FE(9) != 0.0) {
            eos.VCO(1) = prm.FE(7);
            eos.VCO(2) = prm.FE(8);
            eos.VCO(3) = prm.FE(9);
        }
    }
    // Applies whatever IE(1) is, and comes last so that it overrides the defaults set above.
    if (prm.FE(1) < 0.0) {
        // brine identical to water
        eos.RB = 1.0;
        eos.CREF = 0.0;
        eos.CB = 0.0;
        eos.VCO.fill(0.0);
    }
    return true;
}

// PS is input as well as output: the caller's value starts the Newton iteration. The root is the
// vapour pressure at which the steam density from SUPST fits the mass fractions and the total
// pressure.
void PP7R(double P, double T, double XAIR, double XRN1, double XRN2, double& PS, double& DV, double& UV) {
    static const Layout L_VERS(
        "(6X,'PP7R     1.0      12 JULY      1996',6X,'VAPOUR PARTIAL PRESSURE OF A GAS MIXTURE',"
        "' WITHOUT LIQUID PHASE')");
    static const Layout L_NOCONV("(' NO CONVERGENCE IN SUBROUTINE PP7R')");
    announce(Routine::PP7R, L_VERS);
    const double TK = T + 273.15;
    if (XAIR >= 0.9999) {
        // an ideal two-component mixture of air and vapour
        DV = (AMW * AMA * P / ((AMA * (1.0 - XAIR) + AMW * XAIR) * TK * RGAS)) * (1.0 - XAIR);
        UV = 0.0;
        PS = TK * RGAS * DV / AMW;
        return;
    }
    // The negated comparison also replaces a NaN start value.
    if (!(PS > 700.0)) PS = 700.0;
    // F(PS) = (non-condensible moles per mass) * DV * R * T - vapour mass fraction * (P - PS)
    const double cnc = (XRN2 / eos.AMRN2 + XRN1 / eos.AMRN1 + XAIR / AMA) * TK * RGAS;
    // DV / xw is the density of the whole gas, so cnc * DV / xw is the ideal-gas pressure of the
    // other components and must equal P - PS. Multiplying by xw avoids a division by zero in a gas
    // without vapour.
    const double xw = 1.0 - XAIR - XRN1 - XRN2;
    for (int k = 0; k <= 20; ++k) {
        SUPST(T, PS, DV, UV);
        const double F = cnc * DV - xw * (P - PS);
        // At least two updates are made before a result is accepted. DV and UV were just computed
        // at this PS, so the three outputs belong together.
        if (k >= 2 && std::fabs(F) < 1.0e-11 * PS) return;
        const double dP = 1.0e-9 * PS;
        double dv2 = 0.0, uv2 = 0.0;
        SUPST(T, PS + dP, dv2, uv2);
        const double F2 = cnc * dv2 - xw * (P - PS - dP);
        PS = PS - F * dP / (F2 - F);
    }
    wr(U_OUT, L_NOCONV);
    prm.STEPFAIL = SF_PROPERTY;
}

double COVIS(double TSTAR, double SIG, double OMEGA, double M, double EK) {
    static const Layout L_VERS(
        "(6X,'COVIS    1.0      12 JULY      1996',6X,'VISCOSITY OF A GAS SPECIES OR PAIR FROM KINETIC THEORY')");
    announce(Routine::COVIS, L_VERS);
    return 2.6693e-5 * std::sqrt(EK * TSTAR * M) / (TSTAR * OMEGA * SIG * SIG);
}

void VISCO(double T, double P, double XAIR, double DV, double& VG) {
    static const Layout L_VERS(
        "(6X,'VISCO    1.0      12 JULY      1996',6X,'VISCOSITY OF AIR-VAPOUR MIXTURES FROM KINETIC THEORY')");
    announce(Routine::VISCO, L_VERS);
    static const Layout L_ZERO(
        "(' ***** GAS VISCOSITY (VISCO) REQUESTED AT T = 0 DEG-C, WHERE THE KINETIC THEORY HAS NO VALUE',"
        "' --- STOP EXECUTION *****')");
    if (T == 0.0) fatal_report(L_ZERO);

    constexpr double EKA = 97.0, EKW = 363.0;      // well depths, K
    constexpr double SIGA = 3.617, SIGW = 2.655;   // collision diameters, Angstrom
    // The pair takes the geometric mean of the well depths, about 188 K, and below the arithmetic
    // mean of the diameters, about 3.136 Angstrom.
    const double EKAW = std::sqrt(EKA * EKW);
    constexpr double SIGAW = 0.5 * (SIGW + SIGA);
    constexpr double MAW = 2.0 * AMW * AMA / (AMW + AMA);

    // Mass fraction to mole fraction: equal masses of air and vapour give xa of about 0.38, as air
    // is the heavier.
    const double xa = (XAIR / AMA) / ((1.0 - XAIR) / AMW + XAIR / AMA);
    const double xw = 1.0 - xa;
    const double TK = T + 273.15;
    const double TSA = TK / EKA;
    const double TSAW = TK / EKAW;
    const double OMA = (1.188 - 0.051 * TSA) / TSA;
    const double OMAW = (1.48 - 0.412 * std::log(TSAW)) / TSAW;
    const double ASTAR = 1.095 / TSAW;
    const double VA = COVIS(TSA, SIGA, OMA, AMA, EKA);
    const double VAW = COVIS(TSAW, SIGAW, OMAW, MAW, EKAW);
    double vs = 0.0;
    VISS(T, P, DV, vs);
    const double VWV = 10.0 * vs;  // poise

    const double XM = xw * xw / VWV + 2.0 * xa * xw / VAW + xa * xa / VA;
    const double y1 = AMA * xa * xa / AMW;
    const double y2 = AMW * xw * xw / AMA;
    const double y3 = VAW * (AMW * AMA * xw * 2.0 * xa / (MAW * MAW)) / (VWV * VA);
    const double YM = (y2 / VWV + y3 + y1 / VA) * ASTAR * 0.6;
    const double ZM = (y2 + y1 + (VWV + VA) * y3 - 2.0 * xa * xw) * ASTAR * 0.6;
    // For pure air xw is zero, the ZM terms cancel and VG reduces to VA; for pure vapour it
    // reduces to VWV. The division by 10 turns poise back into Pa s.
    VG = ((ZM + 1.0) / (YM + XM)) / 10.0;
}

}  // namespace qx
