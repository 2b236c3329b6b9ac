#include "qxf/qu.h"

#include <cmath>

#include "qxf/ttab.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/assembly.h"
#include "state/domain.h"
#include "state/elements.h"
#include "state/generation.h"
#include "state/indices.h"
#include "state/linsys.h"
#include "state/params.h"
#include "state/registry.h"
#include "state/secpar_positions.h"

namespace qx {

namespace {

// Source contribution SRC(K,s) to residual K of the element being processed
// for each of its secondary sets s, already multiplied by DTFOR/VOLUME and
// with the residual's sign (R += SRC).
Arr2<double, MNEQ, MNEQ + 1> SRC;

// Cumulative phase rates and flowing density weight of the layers of a
// deliverability well.
Arr2<double, MNPH>& CQ = gen.CQ;
Arr1<double>& RHOG = gen.RHOG;

inline constexpr double kGravity = 9.80665;

double sec(i64 n, i64 s, i64 p, i64 i) { return elm.SECPAR(sp_phase(n, s, p, i)); }

// Pressure of secondary set s of element n.
double set_pressure(i64 n, i64 s) {
    const i64 k = ix_prim(n, 1);
    double p = elm.X(k) + elm.DX(k);
    if (s == 2) p += elm.XINC(k);
    return p;
}

// Weight of phase p in the produced fluid before normalisation: density
// times relative mobility (MOP(9) = 0), or the mass present (MOP(9) >= 1).
double raw_weight(i64 n, i64 s, i64 p) {
    if (prm.MOP(9) == 0) {
        const double vis = sec(n, s, p, PB_VIS);
        return vis != 0 ? sec(n, s, p, PB_RHO) * sec(n, s, p, PB_KR) / vis : 0.0;
    }
    return sec(n, s, p, PB_RHO) * sec(n, s, p, PB_S);
}

// Productivity index of item g for set s of element n; the SALGX module
// supplies a permeability reduction factor at position 2*NBK+6 of a set.
double productivity(i64 g, i64 n, i64 s) {
    double pix = gen.PI(g);
    if (asmb.ISSALGX != 0) pix *= elm.SECPAR(sp_at(n, s, 2 * prm.NBK + 6));
    return pix;
}

void clear_set(i64 s) {
    for (i64 K = 1; K <= prm.NK1; ++K) SRC(K, s) = 0;
}

// Normalises the phase weights FF(.,g) by their sum FFS, takes the
// enthalpy of the mix and the source terms of set s for the rate GX.
void mix_sources(i64 g, i64 n, i64 s, double GX, double FAC, double FFS) {
    gen.ENTHALPY(g) = 0;
    for (i64 p = 1; p <= prm.NPH; ++p) {
        if (FFS != 0) gen.FF(p, g) /= FFS;
        const double ff = gen.FF(p, g);
        gen.ENTHALPY(g) += sec(n, s, p, PB_H) * ff;
        for (i64 K = 1; K <= prm.NK; ++K) SRC(K, s) -= elm.SECPAR(sp_frac(n, s, p, K)) * GX * FAC * ff;
    }
    SRC(prm.NK1, s) -= gen.ENTHALPY(g) * GX * FAC;
}

// Adds the source terms of element n to its residuals and, as forward
// differences over the secondary sets, to its diagonal Jacobian block.
void add_sources(i64 n) {
    for (i64 K = 1; K <= prm.NEQ; ++K) {
        lin.R(ix_eq(n, K)) += SRC(K, 1);
        for (i64 L = 1; L <= prm.NEQ; ++L)
            lin.CO(ix_diag(n, K, L)) -= (SRC(K, L + 1) - SRC(K, 1)) / elm.XINC(ix_prim(n, L));
    }
}

// Bisection in the increasing list v(1..N): i with v(i) < x <= v(i+1), or 1
// for x equal to the first value.
template <class V>
i64 bracket(V v, i64 N, double x) {
    if (N < 2) return 1;
    i64 lo = 1, hi = N;
    while (hi - lo != 1) {
        const i64 mid = lo + (hi - lo) / 2;
        if (v(mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

bool PHAS(i64 g, i64 n, double GX, double FAC) {
    static const Layout L_VERS(
        "(6X,'PHAS     1.0       5 November  1999',6X,'calculate composition and enthalpy of source fluid')");
    static const Layout L_PHASE(
        "(' M=',I2,' NP=',I1,' K=',E12.6,' VIS=',E12.6,' D=',E12.6,' FF=',E12.6,' FFS=',E12.6)");
    announce(Routine::PHAS, L_VERS);
    bool mobile = false;
    for (i64 s = 1; s <= prm.NEQ1; ++s) {
        clear_set(s);
        double ffs = 0;
        for (i64 p = 1; p <= prm.NPH; ++p) {
            gen.FF(p, g) = raw_weight(n, s, p);
            ffs += gen.FF(p, g);
            if (prm.MOP(4) >= 5)
                wr(U_OUT, L_PHASE, s, p, sec(n, s, p, PB_KR), sec(n, s, p, PB_VIS), sec(n, s, p, PB_RHO), gen.FF(p, g), ffs);
        }
        mix_sources(g, n, s, GX, FAC, ffs);
        if (s == 1) mobile = ffs != 0;
    }
    return mobile;
}

void PHASD(i64 g, i64 n, double FAC) {
    static const Layout L_VERS(
        "(6X,'PHASD    1.0      27 March     1998',6X,'calculate composition, rate and enthalpy for wells',"
        "' on deliverability')");
    static const Layout L_PHASE(
        "(' M=',I2,' NP=',I1,' K=',E12.6,' VIS=',E12.6,' D=',E12.6,' DELP=',E12.6,' FF=',E12.6,' GN=',E12.6)");
    announce(Routine::PHASD, L_VERS);
    for (i64 s = 1; s <= prm.NEQ1; ++s) {
        const double pix = productivity(g, n, s);
        clear_set(s);
        gen.RATE(g) = 0;
        double ffs = 0;
        const double ps = set_pressure(n, s);
        for (i64 p = 1; p <= prm.NPH; ++p) {
            const double w = raw_weight(n, s, p);
            // no inflow through a deliverability well
            double delp = sec(n, s, p, PB_PC) + ps - gen.PWB(g);
            if (delp <= 0) delp = 0;
            gen.FF(p, g) = delp * pix * w;
            gen.RATE(g) -= gen.FF(p, g);
            ffs += gen.FF(p, g);
            if (prm.MOP(4) >= 5)
                wr(U_OUT, L_PHASE, s, p, sec(n, s, p, PB_KR), sec(n, s, p, PB_VIS), sec(n, s, p, PB_RHO), delp, gen.FF(p, g),
                   gen.RATE(g));
        }
        mix_sources(g, n, s, gen.RATE(g), FAC, ffs);
    }
}

void GCOR(i64 g, i64 L) {
    static const Layout L_VERS(
        "(6X,'GCOR     1.0      27 March     1998',6X,'perform simple gravity correction for flowing',"
        "' bottomhole pressure')");
    announce(Routine::GCOR, L_VERS);
    // the layers that exist
    const i64 last = g + L - 1 <= prm.NOGN ? g + L - 1 : prm.NOGN;
    for (i64 i = g; i <= last; ++i) {
        const i64 n = gen.GELEM(i);
        const double pix = n != 0 ? productivity(i, n, 1) : 0.0;
        double sum = 0, wsum = 0;
        for (i64 p = 1; p <= prm.NPH; ++p) {
            // a layer in an unknown element adds no inflow
            double q = 0, rho = 0;
            if (n != 0) {
                const double vis = sec(n, 1, p, PB_VIS);
                const double mob = vis != 0 ? sec(n, 1, p, PB_KR) / vis : 0.0;
                q = elm.X(ix_prim(n, 1)) * mob * pix;
                rho = sec(n, 1, p, PB_RHO);
            }
            CQ(p, i) = q + (i > g ? CQ(p, i - 1) : 0.0);
            sum += CQ(p, i);
            wsum += rho * CQ(p, i);
        }
        // nothing flows up to this layer: no weight of a flowing column
        RHOG(i) = sum != 0 ? kGravity * wsum / sum : 0.0;
    }
    for (i64 i = last - 1; i >= g; --i)
        gen.PWB(i) = gen.PWB(i + 1) + 0.5 * (RHOG(i) * gen.DELZ(i) + RHOG(i + 1) * gen.DELZ(i + 1));
}

bool WF(i64 g, double G, double h, double& PWBOUT, double& DPDG) {
    static const Layout L_VERS(
        "(6X,'WF       1.1      13 February  1998',6X,'perform bivariate interpolation from flowing wellbore',"
        "' pressure table')");
    static const Layout L_RATE(
        "(' &&& WF &&&   g = ',E12.6,' IS OUTSIDE THE RANGE (',E12.6,',',E12.6,')   &&&&&&&&&&')");
    static const Layout L_ENTH(
        "(' &&& WF &&&   h = ',E12.6,' IS OUTSIDE THE RANGE (',E12.6,',',E12.6,')   &&&&&&&&&&')");
    announce(Routine::WF, L_VERS);
    const i64 t = gen.WFTAB(g);
    const i64 off = gen.FTOFF(t), ng = gen.NG(t), nh = gen.NH(t);
    auto rate = [&](i64 i) { return gen.FTVAL(off + i); };
    auto enth = [&](i64 j) { return gen.FTVAL(off + ng + j); };
    auto pwb = [&](i64 i, i64 j) { return gen.FTVAL(off + ng + nh + (i - 1) * nh + j); };

    auto outside = [&](const Layout& f, double x, double lo, double hi) {
        // before the first time step a table that does not cover the well stops the run
        if (prm.KC == 0) fatal_report(f, x, lo, hi);
        wr(U_OUT, f, x, lo, hi);
        prm.STEPFAIL = SF_TABLE;
        return false;
    };
    // along a dimension of one entry the table is constant: every value lies in it
    if (ng > 1 && !(G >= rate(1) && G <= rate(ng))) return outside(L_RATE, G, rate(1), rate(ng));
    if (nh > 1 && !(h >= enth(1) && h <= enth(nh))) return outside(L_ENTH, h, enth(1), enth(nh));

    const i64 i = bracket(rate, ng, G), j = bracket(enth, nh, h);
    // a table of one rate (or one enthalpy) does not vary with it
    const i64 i1 = ng > 1 ? i + 1 : i, j1 = nh > 1 ? j + 1 : j;
    const double dr = rate(i1) - rate(i), de = enth(j1) - enth(j);
    const double tr = dr != 0 ? (G - rate(i)) / dr : 0.0;
    const double u = de != 0 ? (h - enth(j)) / de : 0.0;
    PWBOUT = (1 - u) * (1 - tr) * pwb(i, j) + (1 - u) * tr * pwb(i1, j) + u * (1 - tr) * pwb(i, j1) + tr * u * pwb(i1, j1);
    DPDG = dr != 0 ? ((1 - u) * (pwb(i1, j) - pwb(i, j)) + u * (pwb(i1, j1) - pwb(i, j1))) / dr : 0.0;
    return true;
}

bool PHASF(i64 g, i64 n, double FAC) {
    static const Layout L_VERS(
        "(6X,'PHASF    1.0       5 November  1999',6X,'calculate bottomhole pressure, fluid composition, rate and',"
        "' enthalpy',/,47X,'for production with specified wellhead pressure')");
    static const Layout L_PHASE(
        "(' M=',I2,' NP=',I1,' kr=',E12.6,' VIS=',E12.6,' D=',E12.6,' FF=',E12.6,' FFS=',E12.6,' egffs=',E12.6)");
    static const Layout L_ITER(
        "(' IG=',I2,'   Pwb=',E12.6,'   Gwell=',E12.6,'   Gres=',E12.6,'   dPwb/dG =',E12.6,'   RG =',E12.6)");
    static const Layout L_TABLE(
        "(' at KCYC = ',I4,' exceed *WFLO* table data at element ',A5,' (source ',A5,') -- will reduce DELTEX')");
    static const Layout L_NOCONV(
        "(' at KCYC = ',I4,', element ',A5,' (source ',A5,') no',' convergence for Pwb = ',E12.6,'   Gres = ',E12.6,"
        "'   Gwel = ',E12.6)");
    announce(Routine::PHASF, L_VERS);
    // every set starts from the last well rate, taken into the rates of the
    // table (a start outside them could never be interpolated)
    double gstart = gen.GLAST(g);
    {
        const i64 t = gen.WFTAB(g);
        const double lo = gen.FTVAL(gen.FTOFF(t) + 1), hi = gen.FTVAL(gen.FTOFF(t) + gen.NG(t));
        if (gstart < lo) gstart = lo;
        if (gstart > hi) gstart = hi;
    }
    for (i64 s = 1; s <= prm.NEQ1; ++s) {
        const double pix = productivity(g, n, s);
        clear_set(s);
        double ffs = 0, hffs = 0;
        for (i64 p = 1; p <= prm.NPH; ++p) {
            gen.FF(p, g) = raw_weight(n, s, p);
            ffs += gen.FF(p, g);
            hffs += sec(n, s, p, PB_H) * gen.FF(p, g);
            if (prm.MOP(4) >= 5)
                wr(U_OUT, L_PHASE, s, p, sec(n, s, p, PB_KR), sec(n, s, p, PB_VIS), sec(n, s, p, PB_RHO), gen.FF(p, g), ffs,
                   hffs);
        }
        if (ffs == 0) {
            // no mobile fluid: the well produces nothing; the bottom-hole
            // pressure and the last well rate stay as they are
            if (s == 1) gen.RATE(g) = 0;
            continue;
        }
        gen.ENTHALPY(g) = hffs / ffs;
        // the phase fractions of the produced fluid, also when the well
        // solve below fails and a printout shows them
        for (i64 p = 1; p <= prm.NPH; ++p) gen.FF(p, g) /= ffs;

        const double ps = set_pressure(n, s);
        double gw = gstart, pwbout = 0, dpdg = 0, gres = 0;
        for (i64 ig = 1;; ++ig) {
            if (!WF(g, gw, gen.ENTHALPY(g), pwbout, dpdg)) {
                wr(U_OUT, L_TABLE, prm.KCYC, gen.GNAME(g), gen.SOURCE(g));
                return false;
            }
            gres = -(ps - pwbout) * ffs * pix;
            const double rg = gw + gres;
            if (prm.MOP(4) >= 5) wr(U_OUT, L_ITER, ig, pwbout, gw, gres, dpdg, rg);
            // |RG/GW| <= 1e-10, without dividing by a zero rate
            if (std::fabs(rg) <= 1.0e-10 * std::fabs(gw)) break;
            // a flat residual gives no Newton update either
            const double slope = 1 + dpdg * ffs * pix;
            if (ig > 20 || slope == 0) {
                prm.STEPFAIL = SF_TABLE;
                wr(U_OUT, L_NOCONV, prm.KCYC, gen.GNAME(g), gen.SOURCE(g), pwbout, gres, gw);
                return false;
            }
            gw -= rg / slope;
        }
        if (s == 1) {
            gen.PWB(g) = pwbout;
            gen.RATE(g) = gres;
            gen.GLAST(g) = -gres;
        }
        for (i64 p = 1; p <= prm.NPH; ++p) {
            const double ff = gen.FF(p, g);
            for (i64 K = 1; K <= prm.NK; ++K) SRC(K, s) -= elm.SECPAR(sp_frac(n, s, p, K)) * gres * FAC * ff;
        }
        SRC(prm.NK1, s) -= gen.ENTHALPY(g) * gres * FAC;
    }
    return true;
}

void QU() {
    static const Layout L_VERS(
        "(/,6X,'QU       1.1      23 January   1998',6X,'ASSEMBLE ALL SOURCE AND SINK TERMS',/,47X,"
        "'\"rigorous\" step rate capability for MOP(12) = 2,',/,47X,"
        "'and capability for flowing wellbore pressure corrections')");
    static const Layout L_HEAD(
        "(/,' QQQQQQQQQQ SUBROUTINE QU QQQQQQQQQQQQQQQQQQQQ',' --- [KCYC,ITER] = [',I4,',',I3,']')");
    static const Layout L_ITEM(
        "(' ELEMENT ',A5,'   SOURCE ',A5,'   ---   FLOW RATE = ',E12.6,'   SPECIFIC ENTHALPY = ',E12.6,/,"
        "' FNP1 = ',E12.6,'   FNP2 = ',E12.6,'   FNP3 = ',E12.6,'   FNP4 = ',E12.6)");
    announce(Routine::QU, L_VERS);
    if (reg.calls[int(Routine::QU)] == 1) gen.GLAST.fill(10.0);
    if (prm.MOP(4) >= 1) wr(U_OUT, L_HEAD, prm.KCYC, prm.ITER);

    const bool thermal = prm.NEQ == prm.NK1;
    // every source of the local mesh is this rank's own
    const ElementMessages messages;
    messages.own();
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        const i64 n = gen.GELEM(g);
        messages.source(g);
        const i64 J = gen.GKIND(g);
        if (n >= 1 && n <= prm.NELA) {
            const double FAC = prm.DTFOR / elm.VOLUME(n);
            bool add = false;
            if (J >= 1 && J <= prm.NK) {
                const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
                const char flag = gen.GTYPE(g).c[4];
                double gx = gen.RATE(g), ex = gen.ENTHALPY(g);
                if (L > 1) {
                    TTAB(g, L, flag, gx, ex, 1);
                    if (prm.STEPFAIL != SF_NONE) return;
                    gen.RATE(g) = gx;
                }
                gen.RATEOUT(g) = gx;
                // production takes the element's fluid when the flag is
                // blank, at a constant rate or from a table alike
                if (flag == ' ' && gx < 0) {
                    // an element without mobile fluid gives nothing, and says so
                    if (!PHAS(g, n, gx, FAC)) gen.RATEOUT(g) = 0;
                    add = true;
                } else {
                    // component J alone at the given enthalpy: the table's
                    // when it has one, else the record's (production of the
                    // mix in an earlier step has replaced ENTHALPY)
                    if (L > 1) gen.ENTHALPY(g) = flag != ' ' ? ex : gen.HGIVEN(g);
                    lin.R(ix_eq(n, J)) -= gx * FAC;
                    if (thermal) lin.R(ix_eq(n, prm.NK1)) -= gen.ENTHALPY(g) * gx * FAC;
                }
            } else if (J == gk_heat()) {
                // nothing in an isothermal run
                if (thermal) {
                    const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
                    if (L > 1) {
                        // a heat rate from the item's time table
                        double gx = 0, ex = 0;
                        TTAB(g, L, gen.GTYPE(g).c[4], gx, ex, 1);
                        if (prm.STEPFAIL != SF_NONE) return;
                        gen.RATE(g) = gx;
                    }
                    gen.RATEOUT(g) = gen.RATE(g);
                    lin.R(ix_eq(n, prm.NK1)) -= gen.RATE(g) * FAC;
                }
            } else if (J == gk_deliverability()) {
                if (prm.ITER == 1 && gen.GTABN(g) > 1) GCOR(g, gen.GTABN(g));
                PHASD(g, n, FAC);
                gen.RATEOUT(g) = gen.RATE(g);
                add = true;
            } else if (J == gk_flowing()) {
                if (!PHASF(g, n, FAC)) return;
                gen.RATEOUT(g) = gen.RATE(g);
                add = true;
            }
            // "VOL." and the codes beyond it: no source term
            if (add) add_sources(n);
        }
        if (prm.MOP(4) >= 2)
            wr(U_OUT, L_ITEM, gen.GNAME(g), gen.SOURCE(g), gen.RATE(g), gen.ENTHALPY(g), run(gen.FF, 1, g, prm.NPH));
    }
}

}  // namespace qx
