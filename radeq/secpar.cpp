#include "radeq/secpar.h"

#include <cmath>

#include "qxf/relpcap.h"
#include "qxf/water.h"
#include "radeq/mixture.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/elements.h"
#include "state/indices.h"
#include "state/eosdata.h"
#include "state/materials.h"
#include "state/params.h"

namespace qx {

namespace {

// A characteristic curve whose parameters put it outside its domain (a zero
// exponent, a maximum saturation below the residual one) gives no number at
// some saturations; the element then has no parameters: the step is reduced,
// or the run stops when it happens in the initial evaluation.
bool curve_finite(const char* what, i64 type, i64 m, double SL, double value) {
    static const Layout L_CURVE("(' +++++++++   ',A,' FUNCTION (TYPE ',I2,') OF MATERIAL *',A5,'* GIVES NO NUMBER AT',"
                                "' LIQUID SATURATION ',E12.6,' --- CHECK ITS PARAMETERS')");
    if (std::isfinite(value)) return true;
    wr(U_OUT, L_CURVE, what, type, mat.MAT(m), SL);
    prm.STEPFAIL = SF_PROPERTY;
    return false;
}

bool pcap_finite(i64 m, double SL, double PC) { return curve_finite("CAPILLARY PRESSURE", mat.ICP(m), m, SL, PC); }

// Values of one phase block besides the mass fractions.
struct Block {
    double S, KR, VIS, RHO, H, PC, STR, FAC;
};

// The block of phase p in set s of element n, 1-based (its last value and
// the last value of the set are checked against the capacity).
inline Base1<double> phase_block(i64 n, i64 s, i64 p) {
    elm.SECPAR.at(sp_at(n, s, prm.NSEC));
    return base1(elm.SECPAR.at(sp_phase(n, s, p, PB_S)));
}

// Stores a phase block; frac holds water, brine, RN1, RN2, air.
inline void put_block(Base1<double> b, const Block& v, const double (&frac)[5]) {
    b[PB_S] = v.S;
    b[PB_KR] = v.KR;
    b[PB_VIS] = v.VIS;
    b[PB_RHO] = v.RHO;
    b[PB_H] = v.H;
    b[PB_PC] = v.PC;
    const i64 nb = prm.NB;
    if (nb >= 8) {
        b[PB_DSTR] = v.STR;
        b[PB_DFAC] = v.FAC;
    }
    for (i64 k = 1; k <= prm.NK; ++k) b[nb + k] = frac[k - 1];
}

// A set: both phase blocks, the temperature, and the specific enthalpy of
// the water vapour (internal energy plus the work of its partial pressure),
// which diffusing vapour carries.
inline void put_set(i64 n, i64 s, const Block& gas, const double (&fg)[5], const Block& liq, const double (&fl)[5], double T,
                    double HV) {
    put_block(phase_block(n, s, PH_GAS), gas, fg);
    put_block(phase_block(n, s, PH_LIQ), liq, fl);
    elm.SECPAR(sp_temp(n, s)) = T;
    elm.SECPAR(sp_at(n, s, prm.NSEC)) = HV;
}

// Diffusivity factor of the gas: pressure and temperature dependence of
// the diffusion coefficient, none when TEXP is 0.
inline double gas_factor(double P, double T) {
    if (prm.TEXP == 0.0) return 1.0;
    return (1.0e5 / P) * std::pow((T + 273.15) / 273.15, prm.TEXP);
}

// Saturation-tortuosity product of a phase.
inline double sat_tau(double S, double KR, double phi, double tort) {
    return tort != 0.0 ? tort * KR : S * S * S * std::cbrt(S * phi);
}

inline void keep_diagnostics(double x1, double x2, double xa, double Prn1, double Prn2, double Pair, double P, double PSAT,
                             double d1, double d2, double da) {
    eos.XMRN1 = x1;
    eos.XMRN2 = x2;
    eos.XMAIR = xa;
    eos.PRN1 = Prn1;
    eos.PRN2 = Prn2;
    eos.PAIR = Pair;
    eos.PSV = P - Prn1 - Prn2 - Pair;
    eos.PSAT = PSAT;
    eos.DRN1 = d1;
    eos.DRN2 = d2;
    eos.DAIR = da;
}

}  // namespace

void set_increments(i64 n) {
    const double dfac = prm.DFAC;
    for (i64 k = 1; k <= prm.NEQ; ++k) {
        const bool absolute = (k >= 2 && k <= 4) || (k == 5 && prm.NK == 5);
        elm.XINC(ix_prim(n, k)) = absolute ? dfac : 1.0e-10 + eos.XX(k) * dfac;
    }
}

SetOutcome eval_set(PhaseState st, i64 n, i64 s, double& ps, Set1Info& info) {
    const i64 NK = prm.NK, NK1 = prm.NK1;
    double xv[MNK + 2];
    for (i64 k = 1; k <= NK1; ++k) xv[k] = eos.XX(k);
    if (s >= 2) xv[s - 1] += elm.XINC(ix_prim(n, s - 1));
    double P = xv[1];
    const double XB = xv[2], X1 = xv[3], X2 = xv[4], T = xv[NK1];
    const double v5 = NK == 5 ? xv[5] : 0.0;
    const i64 m = elm.MATERIAL(n);
    const double phi = elm.POROSITY(n);
    const double tort = mat.TORT(m);
    const double rt = (T + 273.15) * RGAS * ZNC;

    switch (st) {
        case PhaseState::liquid: {
            double XAIR = v5;
            if (s == 1 && NK == 5 && XAIR < 0.0) {
                XAIR = 0.0;
                eos.XX(5) = 0.0;
                elm.DX(ix_prim(n, 5)) = -elm.X(ix_prim(n, 5));
            }
            const double HA = henry_air(XB);
            double xa, x1, x2;
            liquid_mole_fractions(XAIR, X1, X2, xa, x1, x2);
            const double Pair = xa / HA, Prn1 = x1 / eos.HRN1, Prn2 = x2 / eos.HRN2;
            double PSAT = 0.0;
            SAT(T, PSAT);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            if (s == 1) {
                info.P = P;
                info.PSAT = PSAT;
                info.XAIR = XAIR;
                info.PSUM = PSAT + Pair + Prn1 + Prn2;
                if (P < info.PSUM && !info.keep) return SetOutcome::gas_evolves;
            }
            double DV, UV;
            SUPST(T, PSAT, DV, UV);
            const double da = AMA * Pair / rt, d1 = eos.AMRN1 * Prn1 / rt, d2 = eos.AMRN2 * Prn2 / rt;
            const double RHOG = DV + da + d1 + d2;
            const double XGa = da / RHOG, XG1 = d1 / RHOG, XG2 = d2 / RHOG;
            double VW, DW, UW, PC;
            VISW(T, P, PSAT, VW);
            COWAT(T, P, DW, UW);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            const double RHOL = brine_density(DW, XB);
            PCAP(1.0, T, PC, m);
            if (!pcap_finite(m, 1.0, PC)) return SetOutcome::failed;
            const double tau = tort != 0.0 ? tort : std::cbrt(phi);
            const double xw = 1.0 - XAIR - XB - X1 - X2;
            put_set(n, s, Block{0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}, {1.0 - XGa - XG1 - XG2, 0.0, XG1, XG2, XGa},
                    Block{1.0, 1.0, brine_viscosity(VW, XB), RHOL, UW + P / DW, PC, RHOL * tau * phi, 1.0},
                    {xw, XB, X1, X2, XAIR}, T, UV + PSAT / DV);
            if (s == 1) {
                keep_diagnostics(x1, x2, xa, Prn1, Prn2, Pair, P, PSAT, d1, d2, da);
                if (xw < 0.0) eos.NEGWAT += 1;
            }
            return SetOutcome::done;
        }

        case PhaseState::gas: {
            double XAIR = v5;
            if (s == 1 && NK == 5 && XAIR < 0.0) {
                XAIR = 0.0;
                eos.XX(5) = 0.0;
                elm.DX(ix_prim(n, 5)) = -elm.X(ix_prim(n, 5));
            }
            double PSAT = 0.0;
            SAT(T, PSAT);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            if (s == 1) {
                if (prm.KC == 0) {
                    const double rw = (1.0 - XAIR - X1 - X2) / AMW;
                    ps = P * rw / (rw + XAIR / AMA + X1 / eos.AMRN1 + X2 / eos.AMRN2);
                } else {
                    // the vapour partial pressure kept by the previous call
                    ps = elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_H));
                }
            }
            double PC;
            PCAP(1.0e-6, T, PC, m);
            if (!pcap_finite(m, 1.0e-6, PC)) return SetOutcome::failed;
            double DV, UV;
            PP7R(P, T, XAIR, X1, X2, ps, DV, UV);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            double D2 = XAIR / AMA + X2 / eos.AMRN2 + X1 / eos.AMRN1;
            if (D2 == 0.0) D2 = 1.0;
            const double pnc = P - ps;
            const double Pair = pnc * (XAIR / AMA) / D2, Prn1 = pnc * (X1 / eos.AMRN1) / D2, Prn2 = pnc * (X2 / eos.AMRN2) / D2;
            double XLa, XL1, XL2, xa, x1, x2;
            liquid_in_equilibrium(henry_air(XB), Pair, Prn1, Prn2, XLa, XL1, XL2, xa, x1, x2);
            if (s == 1) {
                info.P = P;
                info.PSAT = PSAT;
                info.PS = ps;
                info.XL1 = XL1;
                info.XL2 = XL2;
                if (PSAT < ps) return SetOutcome::liquid_evolves;
            }
            const double da = AMA * Pair / rt, d1 = eos.AMRN1 * Prn1 / rt, d2 = eos.AMRN2 * Prn2 / rt;
            const double RHOG = DV + da + d1 + d2;
            double DW, UW, VG;
            // The liquid is absent: its density only weights the interface
            // density of the liquid's flux terms at the connections of this
            // element (gravity in the driving force, and the flux density
            // where the weighting is not fully upstream); no accumulation
            // term uses it, because its saturation is zero.  Where the
            // liquid equations have no result (a hot gas at low pressure),
            // it is taken at the nearest state where they have one.
            liquid_nearest_valid(T, P, DW, UW);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            VISCO(T, P, XAIR, DV, VG);
            const double tau = tort != 0.0 ? tort : std::cbrt(phi);
            put_set(n, s,
                    Block{1.0, 1.0, VG, RHOG, P / RHOG + UV * (1.0 - XAIR) + CVAIR * T * XAIR, 0.0, RHOG * tau * phi, gas_factor(P, T)},
                    {1.0 - XAIR - XB - X1 - X2, XB, X1, X2, XAIR},
                    Block{0.0, 0.0, 1.0, DW, ps, PC, 0.0, 1.0}, {1.0 - XLa - XL1 - XL2 - XB, XB, XL1, XL2, XLa}, T,
                    UV + ps / DV);
            if (s == 1) keep_diagnostics(x1, x2, xa, Prn1, Prn2, Pair, P, PSAT, d1, d2, da);
            return SetOutcome::done;
        }

        case PhaseState::two_phase: {
            const double SG = v5 - 10.0;
            double PSAT = 0.0;
            SAT(T, PSAT);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            const double PS = PSAT;
            if (s == 1) {
                info.P = P;
                info.PSAT = PSAT;
                info.SG = SG;
                if (SG <= 0.0) return SetOutcome::gas_disappears;
                if (SG >= 1.0) return SetOutcome::liquid_disappears;
                if (PSAT > P) {
                    // the gas pressure is raised to the saturation pressure
                    P = PSAT;
                    eos.XX(1) = PSAT;
                    elm.DX(ix_prim(n, 1)) = PSAT - elm.X(ix_prim(n, 1));
                }
            }
            double DW, UW, DV, UV;
            COWAT(T, P, DW, UW);
            if (prm.STEPFAIL != SF_NONE) return SetOutcome::failed;
            const double RHOL = brine_density(DW, XB);
            SUPST(T, PS, DV, UV);
            const double HA = henry_air(XB);
            const double XAL = air_two_phase(P, PS, X1, X2, HA);
            double xa, x1, x2;
            liquid_mole_fractions(XAL, X1, X2, xa, x1, x2);
            const double Pair = xa / HA, Prn1 = x1 / eos.HRN1, Prn2 = x2 / eos.HRN2;
            const double da = AMA * Pair / rt, d1 = eos.AMRN1 * Prn1 / rt, d2 = eos.AMRN2 * Prn2 / rt;
            const double RHOG = DV + da + d1 + d2;
            const double XGa = da / RHOG, XG1 = d1 / RHOG, XG2 = d2 / RHOG;
            double VW, VG, KRL, KRG, PC;
            VISW(T, P, PS, VW);
            VISCO(T, P, XGa, DV, VG);
            RELP(SG, KRL, KRG, m);
            if (!curve_finite("RELATIVE PERMEABILITY", mat.IRP(m), m, 1.0 - SG, KRL + KRG)) return SetOutcome::failed;
            PCAP(1.0 - SG, T, PC, m);
            if (!pcap_finite(m, 1.0 - SG, PC)) return SetOutcome::failed;
            const double SL = 1.0 - SG;
            const double xw = 1.0 - XB - XAL - X1 - X2;
            put_set(n, s,
                    Block{SG, KRG, VG, RHOG, P / RHOG + UV * (1.0 - XGa) + CVAIR * T * XGa, 0.0,
                          RHOG * sat_tau(SG, KRG, phi, tort) * phi, gas_factor(P, T)},
                    {1.0 - XGa - XG1 - XG2, 0.0, XG1, XG2, XGa},
                    Block{SL, KRL, brine_viscosity(VW, XB), RHOL, UW + P / DW, PC, RHOL * sat_tau(SL, KRL, phi, tort) * phi, 1.0},
                    {xw, XB, X1, X2, XAL}, T, UV + PS / DV);
            if (s == 1) {
                keep_diagnostics(x1, x2, xa, Prn1, Prn2, Pair, P, PSAT, d1, d2, da);
                if (xw < 0.0) eos.NEGWAT += 1;
            }
            return SetOutcome::done;
        }
    }
    return SetOutcome::failed;
}

}  // namespace qx
