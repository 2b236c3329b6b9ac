// Residuals and Jacobian of the mass and energy balances.  Every element
// is evaluated once per secondary-parameter set (NEQ+1 sets), every
// connection once per state (unperturbed, then each primary variable of
// element 1 raised, then each of element 2); the Jacobian entries are the
// forward differences of these terms divided by the increments.
#include "qxf/multi.h"

#include <cmath>

#include "qxf/multi_print.h"
#include "qxf/qu.h"
#include "radeq/balla.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

constexpr double kLn2 = 0.693147;            // ln 2 to six digits, as the decay constants use it
constexpr double kBoundaryVolume = 1.0e50;   // volume that marks a boundary element
constexpr double kKelvin = 273.15;
constexpr double kStefanBoltzmann = 5.6687e-8;  // W/m2/K4

// Harmonic interface value of a1 (element 1) and a2 (element 2) with the
// interpolation weights w1 = D2/DSUM, w2 = D1/DSUM: DSUM/(D1/a1 + D2/a2),
// 0 when the denominator vanishes.
inline double harm(double a1, double a2, double w1, double w2) {
    const double d = a2 * w2 + a1 * w1;
    return d == 0.0 ? 0.0 : a1 * a2 / d;
}

inline double pow4(double t) {
    const double t2 = t * t;
    return t2 * t2;
}

// (rows and columns fit the entry list's 32 bits: size_state stops a
// model whose unknowns do not)
inline void append_entry(i64 row, i64 col, double value) {
    const i64 nz = ++lin.NZ;
    lin.IRN(nz) = row;
    if (lin.IREUSE == 0)
        lin.ICN(nz) = col;
    else
        lin.IWORK(nz) = col;  // the column list of a reused factorization pattern
    lin.CO(nz) = value;
}

inline bool skipped(i64 i1, i64 i2) { return i1 == 0 || i2 == 0 || (i1 > prm.NELA && i2 > prm.NELA); }

// One secondary set of an element, read through 1-based views: value j of
// the set, and entry i (PB_S .. PB_DFAC, NB+k) of the block of phase p.
struct SetView {
    Base1<const double> set;
    Base1<const double> ph[MNPH + 1];
};
inline SetView view(i64 n, i64 s) {
    SetView v;
    v.set = base1<const double>(elm.SECPAR.at(sp_at(n, s, 1)));
    v.ph[0] = v.set;
    for (i64 p = 1; p <= prm.NPH; ++p) v.ph[p] = base1<const double>(elm.SECPAR.at(sp_phase(n, s, p, 1)));
    return v;
}

// The connections of the mesh: every connection that is not skipped must
// have a positive total distance, and the Jacobian must fit its storage.
void check_mesh() {
    static const Layout L_DSUM(
        "(' ***** MULTI: CONNECTION #',I5,' BETWEEN ELEMENTS *',A5,'* AND *',A5,'* HAS DEL1 + DEL2 = ',E12.6,"
        "' (DEL1 = ',E12.6,', DEL2 = ',E12.6,')',/,"
        "'       THE DISTANCES FROM THE ELEMENT CENTRES TO THE INTERFACE MUST ADD UP TO A POSITIVE VALUE',"
        "' --- STOP EXECUTION *****')");
    static const Layout L_MNZ(
        "(' ***** MULTI: THE JACOBIAN NEEDS ',I10,' ENTRIES (',I6,' ACTIVE ELEMENTS, ',I6,"
        "' CONNECTIONS BETWEEN ACTIVE ELEMENTS, NEQ = ',I1,')',/,"
        "'       BUT ITS CAPACITY MNZ IS ',I10,' ENTRIES --- STOP EXECUTION *****')");
    i64 both = 0;
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 i1 = con.CONEL1(c), i2 = con.CONEL2(c);
        if (skipped(i1, i2)) continue;
        if (i1 <= prm.NELA && i2 <= prm.NELA) ++both;
        const double dsum = con.DEL1(c) + con.DEL2(c);
        if (!(dsum > 0.0))
            fatal_report(L_DSUM, c, elm.ELEM(i1), elm.ELEM(i2), dsum, con.DEL1(c), con.DEL2(c));
    }
    const i64 need = jacobian_size();
    if (need > MNZ) fatal_report(L_MNZ, need, prm.NELA, both, prm.NEQ, MNZ);
}

void first_call() {
    static const Layout L_HALFLIFE(
        "(/,'EEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT',' REQUIRES NON-ZERO ','VALUES FOR THE HALF-LIVES"
        " (FE(33) AND FE(41)).   EEEEEE',/)");
    asmb.MOP11ODD = prm.MOP(11) % 2;
    asmb.ISRADEQ = eos.EOSNAME == Text<10>("RADEQ") ? 1 : 0;
    asmb.ISSALGX = eos.EOSNAME == Text<10>("SALGX") ? 1 : 0;
    asmb.DECAY.fill(0.0);
    asmb.KDIST.fill(0.0);
    if (asmb.ISRADEQ != 0) {
        if (prm.FE(33) == 0.0 || prm.FE(41) == 0.0) fatal_report(L_HALFLIFE);
        asmb.DECAY(C_RN1) = kLn2 / prm.FE(33);
        asmb.DECAY(C_RN2) = kLn2 / prm.FE(41);
        for (i64 m = 1; m <= prm.NM; ++m) {
            asmb.KDIST(C_RN1, m) = mat.KDIST(C_RN1, m);
            asmb.KDIST(C_RN2, m) = mat.KDIST(C_RN2, m);
        }
        // the equation of state has checked that the molar masses are positive
        asmb.RMRN = prm.FE(34) != 0.0 ? prm.FE(42) / prm.FE(34) : 0.0;
        for (i64 n = 1; n <= prm.NELA; ++n) asmb.DECAYON(n) = elm.VOLUME(n) >= kBoundaryVolume ? 0.0 : 1.0;
    }
    check_mesh();
}

// A porosity driven out of [0, 1] by pore compressibility and expansivity
// fails the element: the step is reduced, and no such porosity is ever
// accepted.
void porosity_fails(i64 n, double phi) {
    static const Layout L_PHI(
        "(' +++++++++   POROSITY AT ELEMENT *',A5,'* BECOMES ',E12.6,' (OUTSIDE 0 TO 1) THROUGH PORE COMPRESSIBILITY',"
        "' AND EXPANSIVITY --- REDUCE TIME STEP')");
    wr(U_OUT, L_PHI, elm.ELEM(n), phi);
    prm.STEPFAIL = SF_PROPERTY;
}

// Accumulation terms of every active element for each secondary set, the
// accumulation part of the residuals and the diagonal Jacobian blocks;
// false when an element fails.
bool accumulation() {
    const i64 NEQ = prm.NEQ, NK = prm.NK, NK1 = prm.NK1, NEQ1 = prm.NEQ1, NPH = prm.NPH, NB = prm.NB;
    const bool radeq = asmb.ISRADEQ != 0;
    const bool centred = radeq && (asmb.DECAY(C_RN1) < 0.0 || asmb.DECAY(C_RN2) < 0.0);
    const bool start = prm.ITER == 1;
    const bool show = prm.MOP(3) >= 3;
    const double dt = prm.DELTEX;
    AccArr ACC;
    double Q[MNK + 1];  // decay term of each component (the daughter's net of its production)

    const ElementMessages messages;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        messages.at(n);
        // a run that is to stop: the caller sees the stop flag
        if (stop_due(n)) return true;
        const i64 m = elm.MATERIAL(n);
        const double drok = mat.DROK(m), expan = mat.EXPAN(m), compr = mat.COMPR(m);
        const double p0 = elm.X(ix_prim(n, 1)) + elm.DX(ix_prim(n, 1));
        const double phi0 = elm.POROSITY(n), tlast = elm.TLAST(n), plast = elm.PLAST(n);
        const double decayon = radeq ? asmb.DECAYON(n) : 0.0;
        for (i64 K = 1; K <= NEQ; ++K) lin.R(ix_eq(n, K)) = 0.0;
        double phi = 0.0;
        for (i64 s = 1; s <= NEQ1; ++s) {
            for (i64 K = 1; K <= NK1; ++K) ACC(K, s) = 0.0;
            for (i64 K = 0; K <= NK; ++K) Q[K] = 0.0;
            const SetView e = view(n, s);
            const double P = p0 + (s == 2 ? elm.XINC(ix_prim(n, 1)) : 0.0);
            const double T = e.set[prm.NSEC - 1];
            phi = phi0 * (1.0 + (T - tlast) * expan + (P - plast) * compr);
            if (s == 1 && !(phi >= 0.0 && phi <= 1.0)) {
                porosity_fails(n, phi);
                return false;
            }
            for (i64 p = 1; p <= NPH; ++p) {
                const Base1<const double> b = e.ph[p];
                const double S = b[PB_S];
                if (S == 0.0) continue;
                const double rho = b[PB_RHO];
                const double h = b[PB_H];
                const double A = rho * S * phi;
                for (i64 K = 1; K <= NK; ++K) {
                    const double xk = b[NB + K];
                    ACC(K, s) += A * xk;
                    if (radeq) {
                        // sorbed mass travels with the aqueous pass
                        if (p == PH_LIQ) ACC(K, s) += asmb.KDIST(K, m) * xk * rho * drok * (1.0 - phi);
                        const double q = decayon * ACC(K, s) * dt * std::fabs(asmb.DECAY(K));
                        // the daughter's decay less what the parent's decay produces
                        Q[K] = K == C_RN2 ? q - asmb.RMRN * Q[C_RN1] : q;
                    }
                }
                // internal energy of the fluid
                ACC(NK1, s) += A * h - P * S * phi;
            }
            // heat stored in the rock grains
            ACC(NK1, s) += T * (1.0 - mat.POR(m)) * drok * mat.SPHEAT(m);
            if (start && s == 1) {
                for (i64 K = 1; K <= NEQ; ++K) asmb.ACCOLD(ix_eq(n, K)) = ACC(K, 1);
                if (radeq) {
                    asmb.Q3OLD(n) = Q[C_RN1];
                    asmb.Q4OLD(n) = Q[C_RN2];
                }
            }
            if (radeq) {
                if (show && s == 1) print_accumulation_decay(n, ACC, Q[NK]);
                if (centred) {
                    ACC(C_RN1, s) += 0.5 * (asmb.Q3OLD(n) + Q[C_RN1]);
                    ACC(C_RN2, s) += 0.5 * (asmb.Q4OLD(n) + Q[C_RN2]);
                } else {
                    ACC(C_RN1, s) += Q[C_RN1];
                    ACC(C_RN2, s) += Q[C_RN2];
                }
            }
        }
        if (!radeq && show) print_accumulation(n, ACC);

        // a zero-porosity element keeps a non-singular mass block
        const bool solid = phi == 0.0;
        for (i64 K = 1; K <= NEQ; ++K) {
            const i64 row = ix_eq(n, K);
            lin.R(row) = ACC(K, 1) - asmb.ACCOLD(row);
            for (i64 L = 1; L <= NEQ; ++L) {
                double v = -(ACC(K, L + 1) - ACC(K, 1)) / elm.XINC(ix_prim(n, L));
                if (solid && K == L && K != NK1) v = 1.0;
                append_entry(row, ix_eq(n, L), v);
            }
        }
    }
    return true;
}

// Leverett scaling of the capillary pressures by the permeability
// modifiers: every element on the first call, the active ones (whose
// parameters the equation of state re-evaluates) afterwards.  False when
// the re-evaluation at the start of a step fails.
bool scale_capillary_pressures(bool first) {
    if (prm.ITER == 1) {
        EOS();
        if (prm.STEPFAIL != SF_NONE) return false;
    }
    // the parameters of this evaluation are scaled already (a second
    // assembly in the same iteration)
    if (!first && asmb.PCSCALED == eos.ICALL) return true;
    asmb.PCSCALED = eos.ICALL;
    const i64 nel = first ? prm.NEL : prm.NELA;
    for (i64 n = 1; n <= nel; ++n) {
        const double pm = elm.PMOD(n);
        if (pm == 0.0) continue;
        const double root = std::sqrt(pm);
        for (i64 s = 1; s <= prm.NEQ1; ++s)
            for (i64 p = 1; p <= prm.NPH; ++p) elm.SECPAR(sp_phase(n, s, p, PB_PC)) /= root;
    }
    return true;
}

// Effective diffusion coefficient of component K in phase p (block b of an
// element of porosity phi) for the coefficient fd of the diffusion data.
inline double diffusivity(Base1<const double> b, double phi, i64 p, i64 K, double fd) {
    if (fd >= 0.0) {
        // enhanced vapour diffusion: the gas density alone, times BE
        if (p == PH_GAS && K == C_WATER && prm.BE != 0.0) return fd * b[PB_DFAC] * b[PB_RHO] * prm.BE;
        return fd * b[PB_DFAC] * b[PB_DSTR];
    }
    return -fd * b[PB_RHO] * b[PB_S] * phi;
}

// Flow terms of every connection in each of its 2*NEQ+1 states, their
// residual contributions and Jacobian entries; `messages` is the scope of
// the printouts of each connection (MOP(3) >= 4), null without them.
void flows(const ElementMessages* messages) {
    const i64 NEQ = prm.NEQ, NK = prm.NK, NK1 = prm.NK1, NEQ1 = prm.NEQ1, NEQ2 = prm.NEQ2, NPH = prm.NPH;
    const i64 NELA = prm.NELA, NSEC = prm.NSEC, NB = prm.NB;
    const i64 mop3 = prm.MOP(3), mop10 = prm.MOP(10), mop11 = prm.MOP(11), mop18 = prm.MOP(18);
    const i64 mop24 = prm.MOP(24);
    const bool diffusion = NK != 1 && prm.NB == 8 && (mop24 == 0 || mop24 == 1);
    const bool pmod = prm.PMOPT != 0;
    const bool salgx = asmb.ISSALGX != 0;
    const double WUP = prm.WUP, BE = prm.BE;
    // diffusion coefficients of each phase and component
    double FD[MNPH + 1][MNK + 1] = {};
    for (i64 p = 1; p <= NPH; ++p)
        for (i64 K = 1; K <= NK; ++K) FD[p][K] = prm.FDDIAG(p, K);
    FluxArr FLUX;

    for (i64 c = 1; c <= prm.NCON; ++c) {
        if (stop_due(c)) return;
        const i64 i1 = con.CONEL1(c), i2 = con.CONEL2(c);
        if (skipped(i1, i2)) continue;
        if (messages) messages->connection(c);
        const bool act1 = i1 <= NELA, act2 = i2 <= NELA;
        const i64 m1 = elm.MATERIAL(i1), m2 = elm.MATERIAL(i2);
        const double D1 = con.DEL1(c), D2 = con.DEL2(c), DSUM = D1 + D2;
        const double WI1 = D2 / DSUM, WI2 = 1.0 - WI1;
        const double RDSUM = 1.0 / DSUM;  // gradients over the connection
        const double GB = prm.GF * con.BETA(c);
        const double AREA = con.AREA(c), SIGX = con.SIGX(c);
        const double FAC1 = act1 ? prm.DTFOR / elm.VOLUME(i1) : 0.0;
        const double FAC2 = act2 ? prm.DTFOR / elm.VOLUME(i2) : 0.0;
        const i64 isot = con.ISOT(c);
        const double PERB1 = mat.PER(isot, m1) * (pmod ? elm.PMOD(i1) : 1.0);
        const double PERB2 = mat.PER(isot, m2) * (pmod ? elm.PMOD(i2) : 1.0);
        const double KWET1 = mat.KWET(m1), KDRY1 = mat.KDRY(m1), KWET2 = mat.KWET(m2), KDRY2 = mat.KDRY(m2);
        const double KLINK1 = mat.KLINKB(m1), KLINK2 = mat.KLINKB(m2);
        const double PHI1 = elm.POROSITY(i1), PHI2 = elm.POROSITY(i2);
        const double PX1 = elm.X(ix_prim(i1, 1)) + elm.DX(ix_prim(i1, 1));
        const double PX2 = elm.X(ix_prim(i2, 1)) + elm.DX(ix_prim(i2, 1));
        const double DPX0 = (PX2 - PX1) / DSUM;
        const SetView u1 = view(i1, 1), u2 = view(i2, 1);  // the unperturbed sets
        if (mop3 >= 4) print_connection(global_connection(c), i1, i2, FAC1, FAC2);

        for (i64 s = 1; s <= NEQ2; ++s) {
            // secondary sets of the two elements in this state
            const i64 sa = s >= 2 && s <= NEQ1 ? s : 1;
            const i64 sb = s > NEQ1 ? s - NEQ : 1;
            const double P1 = PX1 + (s == 2 ? elm.XINC(ix_prim(i1, 1)) : 0.0);
            const double P2 = PX2 + (s == NEQ + 2 ? elm.XINC(ix_prim(i2, 1)) : 0.0);
            const double DPX = (P2 - P1) * RDSUM;
            // the flow terms of this state
            const Base1<double> F = base1(FLUX.at(1, s));
            for (i64 K = 1; K <= NK1; ++K) F[K] = 0.0;
            // sets of the two elements in this state
            const SetView e1 = view(i1, sa), e2 = view(i2, sb);

            // heat conduction and radiation
            const double T1 = e1.set[NSEC - 1], T2 = e2.set[NSEC - 1];
            double CONI = 0.0, DTX = 0.0;
            if (SIGX >= 0.0) {
                const double SL1 = e1.ph[PH_LIQ][PB_S];
                const double SL2 = e2.ph[PH_LIQ][PB_S];
                double CON1, CON2;
                if (mop10 == 0) {
                    CON1 = KDRY1 + std::sqrt(SL1 > 0.0 ? SL1 : 0.0) * (KWET1 - KDRY1);
                    CON2 = KDRY2 + std::sqrt(SL2 > 0.0 ? SL2 : 0.0) * (KWET2 - KDRY2);
                } else {
                    CON1 = KDRY1 + SL1 * (KWET1 - KDRY1);
                    CON2 = KDRY2 + SL2 * (KWET2 - KDRY2);
                }
                CONI = harm(CON1, CON2, WI1, WI2);
                if (D1 == 0.0) CONI = CON2;
                if (D2 == 0.0) CONI = CON1;
                DTX = (T2 - T1) * RDSUM;
                F[NK1] = AREA * DTX * CONI;
            }
            if (SIGX != 0.0)
                F[NK1] += (pow4(T2 + kKelvin) - pow4(T1 + kKelvin)) * AREA * kStefanBoltzmann * std::fabs(SIGX);
            if (mop3 >= 8 || (mop3 >= 6 && s == 1))
                print_flux_state(s, sp_at(global_element(i1), sa, 0), sp_at(global_element(i2), sb, 0), P1, P2, DPX,
                                 CONI, T1, T2, DTX, F[NK1]);

            for (i64 p = 1; p <= NPH; ++p) {
                double PER1 = PERB1, PER2 = PERB2;
                if (p == PH_GAS) {
                    PER1 *= 1.0 + KLINK1 / P1;
                    PER2 *= 1.0 + KLINK2 / P2;
                }
                if (salgx) {
                    PER1 *= e1.set[2 * prm.NBK + 6];
                    PER2 *= e2.set[2 * prm.NBK + 6];
                }
                double PERI = harm(PER1, PER2, WI1, WI2);
                if (s == 1) con.VELPH(p, c) = 0.0;

                const Base1<const double> b1 = e1.ph[p], b2 = e2.ph[p];
                double KR1 = b1[PB_KR], KR2 = b2[PB_KR];
                const double S1 = b1[PB_S], S2 = b2[PB_S];
                const double VIS1 = b1[PB_VIS], VIS2 = b2[PB_VIS];
                const double RHO1 = b1[PB_RHO], RHO2 = b2[PB_RHO];
                const double H1 = b1[PB_H], H2 = b2[PB_H];
                const double PC1 = b1[PB_PC], PC2 = b2[PB_PC];
                const double RHO01 = u1.ph[p][PB_RHO], RHO02 = u2.ph[p][PB_RHO];
                const double PC01 = u1.ph[p][PB_PC], PC02 = u2.ph[p][PB_PC];
                const double KR01 = u1.ph[p][PB_KR], KR02 = u2.ph[p][PB_KR];

                bool moves = !((KR1 == 0.0 && KR2 == 0.0) || PER1 == 0.0 || PER2 == 0.0);
                // interface density: the mean, or the side that has fluid
                double WDR = 0.5;
                if (RHO1 == 0.0) WDR = 0.0;
                if (RHO2 == 0.0) WDR = 1.0;
                double RHOX = RHO2 * (1.0 - WDR) + RHO1 * WDR;
                const double RHOX0 = RHO02 * (1.0 - WDR) + RHO01 * WDR;
                const double DR = DPX + (PC2 - PC1) * RDSUM - GB * RHOX;
                // the unperturbed driving force decides the upstream side in
                // every state (DR0 > 0: flow from element 2 into element 1)
                const double DR0 = DPX0 + (PC02 - PC01) * RDSUM - GB * RHOX0;
                if ((DR0 > 0.0 && S2 == 0.0) || (DR0 < 0.0 && S1 == 0.0)) moves = false;
                double W1 = asmb.MOP11ODD != 0 ? WDR : (DR0 > 0.0 ? 1.0 - WUP : WUP);
                if (RHO1 == 0.0) W1 = 0.0;
                if (RHO2 == 0.0) W1 = 1.0;
                const double W2 = 1.0 - W1;
                // an element at zero distance takes the other's relative permeability
                if (D1 == 0.0 && KR02 != 0.0) KR1 = KR2;
                if (D2 == 0.0 && KR01 != 0.0) KR2 = KR1;
                if (mop11 <= 1) PERI = DR0 > 0.0 ? PER2 : PER1;
                if (D1 == 0.0) PERI = PER2;
                if (D2 == 0.0) PERI = PER1;
                double DMOBI = 0.0;
                if (moves) {
                    if (mop11 == 4)
                        DMOBI = harm(KR1 * PER1 / VIS1, KR2 * PER2 / VIS2, WI1, WI2);
                    else
                        DMOBI = PERI * (KR2 * W2 / VIS2 + KR1 * W1 / VIS1);
                }
                if (s == 1) {
                    const double SPHI = S2 * PHI2 * W2 + S1 * PHI1 * W1;
                    if (SPHI != 0.0) con.VELPH(p, c) = DR * DMOBI / SPHI;
                }
                if (mop18 == 0 || S1 == 0.0 || S2 == 0.0) RHOX = RHO2 * W2 + RHO1 * W1;
                const double FNPM = moves ? AREA * DR * RHOX * DMOBI : 0.0;

                for (i64 K = 1; K <= NK; ++K) {
                    F[K] += FNPM * (b2[NB + K] * W2 + b1[NB + K] * W1);
                    if (!diffusion) continue;
                    double FDIFF = 0.0;
                    bool vapour_heat = false;
                    if (mop24 == 0) {
                        // fully coupled effective multiphase diffusivity, in the aqueous pass
                        const double fdg = FD[PH_GAS][K], fdl = FD[PH_LIQ][K];
                        if (p != PH_LIQ || (fdg == 0.0 && fdl == 0.0)) continue;
                        const Base1<const double> g1 = e1.ph[PH_GAS], g2 = e2.ph[PH_GAS];
                        const double XL1 = b1[NB + K], XL2 = b2[NB + K];
                        const double XG1 = g1[NB + K], XG2 = g2[NB + K];
                        const double HGL = XL2 != XL1 ? (XG2 - XG1) / (XL2 - XL1) : 0.0;
                        const double DXR = (XL2 - XL1) * RDSUM;
                        const double DICOL1 = diffusivity(b1, PHI1, PH_LIQ, K, fdl);
                        const double DICOL2 = diffusivity(b2, PHI2, PH_LIQ, K, fdl);
                        const double DICOG1 = diffusivity(g1, PHI1, PH_GAS, K, fdg);
                        const double DICOG2 = diffusivity(g2, PHI2, PH_GAS, K, fdg);
                        const double DICO1 = DICOL1 + DICOG1 * HGL, DICO2 = DICOL2 + DICOG2 * HGL;
                        const double den = D1 * DICO2 + D2 * DICO1;
                        const double DICO = den != 0.0 ? DSUM * DICO1 * DICO2 / den : 0.0;
                        FDIFF = DXR * DICO * AREA;
                        if (s == 1) {
                            con.FLODIF(K, PH_LIQ, c) = FDIFF;
                            if (mop3 >= 7)
                                print_diffusivity_coupled(K, DICOL1, DICOL2, DICOG1, DICOG2, HGL, DICO1, DICO2, DICO, DXR);
                        }
                        vapour_heat = true;
                    } else {
                        // each phase weighted harmonically on its own
                        const double fd = FD[p][K];
                        if (fd == 0.0) continue;
                        const double DXR = (b2[NB + K] - b1[NB + K]) * RDSUM;
                        const double DICO1 = diffusivity(b1, PHI1, p, K, fd), DICO2 = diffusivity(b2, PHI2, p, K, fd);
                        const double den = D1 * DICO2 + D2 * DICO1;
                        const double DICO = den != 0.0 ? DSUM * DICO1 * DICO2 / den : 0.0;
                        FDIFF = DXR * DICO * AREA;
                        if (s == 1) {
                            con.FLODIF(K, p, c) = FDIFF;
                            if (mop3 >= 7) print_diffusivity_phase(p, K, DICO1, DICO2, DICO, DXR);
                        }
                        vapour_heat = p == PH_GAS;
                    }
                    F[K] += FDIFF;
                    // heat carried by the diffusing vapour, from the side it leaves
                    if (vapour_heat && BE != 0.0 && K == C_WATER) {
                        if (FDIFF > 0.0 && e2.ph[PH_GAS][PB_S] != 0.0)
                            F[NK1] += e2.set[NSEC] * FDIFF;
                        else if (FDIFF < 0.0 && e1.ph[PH_GAS][PB_S] != 0.0)
                            F[NK1] += e1.set[NSEC] * FDIFF;
                    }
                }
                const double HNPM = H2 * W2 + H1 * W1;
                F[NK1] += FNPM * HNPM;
                if (s == 1) con.FLOPH(p, c) = FNPM;

                if (mop3 >= 9 || (mop3 >= 7 && s == 1)) {
                    PhaseFlowPrint v;
                    v.p = p;
                    // the positions in the secondary parameters of the whole mesh
                    v.off1 = sp_at(global_element(i1), sa, (p - 1) * prm.NBK);
                    v.off2 = sp_at(global_element(i2), sb, (p - 1) * prm.NBK);
                    v.PER1 = PER1, v.PER2 = PER2, v.PERI = PERI;
                    v.S[0] = S1, v.KR[0] = KR1, v.VIS[0] = VIS1, v.RHO[0] = RHO1, v.H[0] = H1, v.PC[0] = PC1;
                    v.S[1] = S2, v.KR[1] = KR2, v.VIS[1] = VIS2, v.RHO[1] = RHO2, v.H[1] = H2, v.PC[1] = PC2;
                    v.DMOBI = DMOBI, v.RHOX = RHOX, v.DR = DR, v.FNPM = FNPM, v.HNPM = HNPM;
                    print_phase_flow(v, FLUX, s);
                }
            }
        }
        con.FLOHEAT(c) = FLUX(NK1, 1);

        // residuals and Jacobian entries of the connection
        for (i64 K = 1; K <= NEQ; ++K) {
            const double F0 = FLUX(K, 1);
            if (act1) lin.R(ix_eq(i1, K)) -= F0 * FAC1;
            if (act2) lin.R(ix_eq(i2, K)) += F0 * FAC2;
            for (i64 L = 1; L <= NEQ; ++L) {
                const double d1 = FLUX(K, 1 + L) - F0;     // element 1's variable L raised
                const double d2 = FLUX(K, NEQ1 + L) - F0;  // element 2's variable L raised
                if (act1 && act2) {
                    append_entry(ix_eq(i1, K), ix_eq(i2, L), d2 * FAC1 / elm.XINC(ix_prim(i2, L)));
                    append_entry(ix_eq(i2, K), ix_eq(i1, L), -d1 * FAC2 / elm.XINC(ix_prim(i1, L)));
                }
                if (act1) lin.CO(ix_diag(i1, K, L)) += d1 * FAC1 / elm.XINC(ix_prim(i1, L));
                if (act2) lin.CO(ix_diag(i2, K, L)) -= d2 * FAC2 / elm.XINC(ix_prim(i2, L));
            }
        }
    }
}

// Largest relative residual, with the element and equation where it occurs
// (the first maximum in element-then-equation order).
void convergence() {
    prm.RESMAX = 0.0;
    if (prm.MOP(3) >= 2) print_residuals();
    const double RE2 = prm.RE2;
    // on several processes each rank's own elements: the copies of other
    // ranks' elements miss the flows to elements beyond them
    const i64 rows = dom.NPROC > 1 ? dom.NELO : prm.NELA;
    for (i64 n = 1; n <= rows; ++n) {
        for (i64 K = 1; K <= prm.NEQ; ++K) {
            const i64 j = ix_eq(n, K);
            const double old = asmb.ACCOLD(j), res = lin.R(j);
            // a residual that is not a number counts as infinitely large:
            // such an iterate never passes for converged; a zero residual
            // is converged whatever it is divided by (the equation of an
            // absent component with RE2 < 0 gives zero over zero)
            double a = 0.0;
            if (std::isnan(res))
                a = HUGE_VAL;
            else if (res != 0.0) {
                a = std::fabs(std::fabs(old) < RE2 ? res / RE2 : res / old);
                if (std::isnan(a)) a = HUGE_VAL;  // an infinite residual over an infinite accumulation
            }
            if (a > prm.RESMAX) {
                prm.RESMAX = a;
                prm.NER = n;
                prm.KER = K;
            }
        }
    }
}

// A run that is to stop leaves the assembly unfinished: neither residuals
// nor Jacobian are complete, and STEPFAIL says why.
bool interrupted() {
    if (!stop_requested()) return false;
    prm.STEPFAIL = SF_INTERRUPTED;
    return true;
}

}  // namespace

i64 jacobian_size() {
    i64 both = 0;
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 i1 = con.CONEL1(c), i2 = con.CONEL2(c);
        if (i1 != 0 && i2 != 0 && i1 <= prm.NELA && i2 <= prm.NELA) ++both;
    }
    const i64 nn = prm.NEQ * prm.NEQ;
    return prm.NELA * nn + 2 * nn * both;
}

void MULTI() {
    static const Layout L_VERS(
        "(/,6X,'MULTI    1.1       8 October   1999',6X,'ASSEMBLE ALL ACCUMULATION AND FLOW TERMS',/,47X,"
        "'includes capabilities for radiative heat transfer',' and diffusion in all phases',/,50X,"
        "'with local equilibrium phase partitioning between gas',' and liquid',/,47X,"
        "'allows block-by-block permeability modification')");
    const bool first = reg.calls[int(Routine::MULTI)] == 0;
    announce(Routine::MULTI, L_VERS);
    if (first) first_call();

    lin.NZ = 0;
    if (prm.MOP(3) >= 2) print_multi_banner();
    if (prm.MOP(3) >= 3) print_accumulation_head();
    if (!accumulation()) return;
    if (interrupted()) return;

    // The capillary pressures are scaled before the sinks and sources, so
    // that a well on deliverability sees the same capillary pressure as the
    // flow terms in every iteration (after them, its first iteration of a
    // step would read the previous step's scaled values and the later ones
    // unscaled values).  The accumulation terms do not use them.
    if (prm.PMOPT != 0 && !scale_capillary_pressures(first)) return;
    // on several processes every rank takes part when the whole mesh has
    // sources, so that the loops of the report's messages stay in step
    if ((dom.NPROC > 1 ? dom.NOGNG : prm.NOGN) > 0) {
        QU();
        if (prm.STEPFAIL == SF_TABLE) return;
    }
    if (prm.MOP(15) > 0) QLOSS();

    if (prm.MOP(3) >= 4) {
        // the printouts of each connection by the rank that reports it,
        // in the order of the whole mesh (the scope stays out of the flow
        // loop itself: an object with a destructor there costs the loop a
        // fifth of its speed)
        const ElementMessages messages;
        flows(&messages);
    } else {
        flows(nullptr);
    }
    if (interrupted()) return;
    convergence();
}

}  // namespace qx
