// Sinks and sources: every type code, production with the element's fluid,
// wells on deliverability with their gravity correction, wells against a
// flowing bottom-hole pressure table, the Jacobian entries of the sources
// against finite differences, failures, printouts and version records.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "qxf/multi.h"
#include "qxf/qu.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

// Primary variables of the two states used throughout (P, XB, XRN1, XRN2,
// X or S+10, T).
const std::initializer_list<double> kLiquid = {3.0e5, 0.1, 1.0e-6, 1.0e-7, 1.0e-6, 60.0};
const std::initializer_list<double> kTwoPhase = {3.0e5, 0.05, 1.0e-6, 1.0e-7, 10.3, 120.0};

class Qu : public ::testing::Test {
protected:
    qxtest::Session s{"qu"};
    std::string vers;

    void SetUp() override {
        attach_memory_output(U_VERS, &vers);
        qxfix::radeq_defaults();
        qxfix::one_rock(0.3);
        // Corey relative permeability (SLR 0.2, SGR 0.05), van Genuchten capillary pressure
        mat.IRP(1) = 3;
        mat.RP(1, 1) = 0.2;
        mat.RP(2, 1) = 0.05;
        mat.ICP(1) = 7;
        mat.CP(1, 1) = 0.457;
        mat.CP(2, 1) = 0.1;
        mat.CP(3, 1) = 5.0e-5;
        mat.CP(4, 1) = 1.0e7;
        mat.CP(5, 1) = 1.0;
        sizes(5, 6);
        prm.DELTEX = 50.0;
        prm.DTFOR = 50.0;
        prm.KCYC = 1;
        prm.ITER = 1;
    }
    void sizes(i64 nk, i64 neq) { qxfix::radeq_sizes(nk, neq); }
    void element(i64 n, const char* name, std::initializer_list<double> v, double volume = 2.0) {
        elm.ELEM(n).set(name);
        elm.MATERIAL(n) = 1;
        elm.POROSITY(n) = 0.3;
        elm.VOLUME(n) = volume;
        i64 k = 1;
        for (double x : v) elm.X((n - 1) * prm.NKIN1 + k++) = x;
        if (n > prm.NEL) prm.NEL = prm.NELA = n;
    }
    // The first call of the equation of state, then the state of the first
    // time step (KC = 1).
    void eos() {
        prm.KC = 0;
        ASSERT_EQ(s.call([] { EOS(); }), -1) << s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
        prm.KC = 1;
    }
    // The sets at X + DX, as in a Newton iteration.
    void reeval() {
        ASSERT_EQ(s.call([] { EOS(); }), -1) << s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
    }
    i64 item(i64 n, const char* src, const char* type, i64 kind, double rate = 0, double enth = 0, i64 gtabn = 1) {
        const i64 g = ++prm.NOGN;
        gen.GELEM(g) = n;
        gen.GNAME(g) = n >= 1 ? elm.ELEM(n) : Text<5>("XXX 9");
        gen.SOURCE(g).set(src);
        gen.GTYPE(g).set(type);
        gen.GKIND(g) = kind;
        gen.RATE(g) = rate;
        gen.ENTHALPY(g) = enth;
        gen.HGIVEN(g) = enth;
        gen.GTABN(g) = gtabn;
        return g;
    }
    i64 delv(i64 n, const char* src, double pi, double pwb, i64 layers = 1, double delz = 0) {
        const i64 g = item(n, src, "DELV ", gk_deliverability(), pi, pwb, layers);
        gen.PI(g) = pi;
        gen.PWB(g) = pwb;
        gen.DELZ(g) = delz;
        return g;
    }
    // A flowing-pressure table: rates, enthalpies, pressures row by row (one
    // row of enthalpies per rate).
    i64 wftable(const std::vector<double>& q, const std::vector<double>& h, const std::vector<double>& p) {
        const i64 t = ++gen.NFTAB;
        const i64 off = t == 1 ? 0 : gen.FTOFF(t - 1) + gen.NG(t - 1) + gen.NH(t - 1) + gen.NG(t - 1) * gen.NH(t - 1);
        gen.NG(t) = i64(q.size());
        gen.NH(t) = i64(h.size());
        gen.FTOFF(t) = off;
        i64 k = off;
        for (double v : q) gen.FTVAL(++k) = v;
        for (double v : h) gen.FTVAL(++k) = v;
        for (double v : p) gen.FTVAL(++k) = v;
        return t;
    }
    i64 flowing(i64 n, const char* src, double pi, i64 table) {
        const i64 g = item(n, src, "FTAB1", gk_flowing(), pi);
        gen.PI(g) = pi;
        gen.WFTAB(g) = table;
        return g;
    }
    // QU on cleared residuals and diagonal blocks; the stop status or -1.
    int qu() {
        for (i64 i = 1; i <= prm.NELA * prm.NEQ; ++i) lin.R(i) = 0;
        for (i64 i = 1; i <= prm.NELA * prm.NEQ * prm.NEQ; ++i) lin.CO(i) = 0;
        prm.STEPFAIL = 0;
        s.report.clear();
        return s.call([] { QU(); });
    }
    double r(i64 n, i64 K) const { return lin.R(ix_eq(n, K)); }
    double co(i64 n, i64 K, i64 L) const { return lin.CO(ix_diag(n, K, L)); }
    double sp(i64 n, i64 set, i64 p, i64 i) const { return elm.SECPAR(sp_phase(n, set, p, i)); }
    double frac(i64 n, i64 p, i64 k) const { return elm.SECPAR(sp_frac(n, 1, p, k)); }
    double& dx(i64 n, i64 k) { return elm.DX(ix_prim(n, k)); }
    double x(i64 n, i64 k) const { return elm.X(ix_prim(n, k)); }
    double fac(i64 n) const { return prm.DTFOR / elm.VOLUME(n); }
    bool has(const std::string& t) const { return s.report.find(t) != std::string::npos; }

    // Every residual and diagonal-block entry of the active elements is finite.
    void expect_finite() const {
        for (i64 i = 1; i <= prm.NELA * prm.NEQ; ++i) EXPECT_TRUE(std::isfinite(lin.R(i))) << "R " << i;
        for (i64 i = 1; i <= prm.NELA * prm.NEQ * prm.NEQ; ++i) EXPECT_TRUE(std::isfinite(lin.CO(i))) << "CO " << i;
    }

    // The diagonal block that QU stores for element n (-dR/dx from its
    // secondary sets) against central differences of the source terms with
    // the steps h, the sets re-evaluated at X + DX each time.
    void check_jacobian(i64 n, const std::vector<double>& h, const std::string& name) {
        const i64 neq = prm.NEQ;
        double stored[MNEQ + 1][MNEQ + 1], base[MNEQ + 1], rp[MNEQ + 1], rm[MNEQ + 1];
        reeval();
        ASSERT_EQ(qu(), -1);
        ASSERT_EQ(prm.STEPFAIL, 0) << name;
        for (i64 K = 1; K <= neq; ++K) {
            base[K] = r(n, K);
            for (i64 L = 1; L <= neq; ++L) stored[K][L] = -co(n, K, L);
        }
        for (i64 L = 1; L <= neq; ++L) {
            const double step = h[std::size_t(L - 1)];
            dx(n, L) = step;
            reeval();
            ASSERT_EQ(qu(), -1);
            for (i64 K = 1; K <= neq; ++K) rp[K] = r(n, K);
            dx(n, L) = -step;
            reeval();
            ASSERT_EQ(qu(), -1);
            for (i64 K = 1; K <= neq; ++K) rm[K] = r(n, K);
            dx(n, L) = 0;
            const double inc = elm.XINC(ix_prim(n, L));
            for (i64 K = 1; K <= neq; ++K) {
                const double ctr = (rp[K] - rm[K]) / (2 * step);
                // curvature over the forward increment, the rounding of both
                // quotients, and the relative accuracy of the property
                // derivatives themselves
                const double curv = (rp[K] - 2 * base[K] + rm[K]) / (step * step);
                const double round = 16 * 2.2e-16 * std::fabs(base[K]) * (1 / inc + 1 / step);
                const double tol = 1e-4 * std::fabs(ctr) + std::fabs(curv) * inc + round + 1e-300;
                EXPECT_LE(std::fabs(stored[K][L] - ctr), tol)
                    << name << ": dR(" << K << ")/dX(" << L << ") stored " << stored[K][L] << " central " << ctr;
                if (K == L) {
                    EXPECT_TRUE(std::isfinite(stored[K][L])) << name;
                }
            }
        }
        reeval();
    }
};

// ---------------------------------------------------------------- type codes

TEST_F(Qu, EachTypeCodeAddsItsTerms) {
    struct Case {
        const char* name;
        const char* type;
        i64 kind;
        double rate, enth;
        std::vector<std::pair<i64, double>> r;  // residual K and its change per FAC
    };
    const std::vector<Case> cases = {
        {"COM1", "COM1 ", 1, 2e-3, 3e5, {{1, -2e-3}, {6, -3e5 * 2e-3}}},
        {"COM2", "COM2 ", 2, 2e-3, 3e5, {{2, -2e-3}, {6, -3e5 * 2e-3}}},
        {"COM3", "COM3 ", 3, 2e-3, 3e5, {{3, -2e-3}, {6, -3e5 * 2e-3}}},
        {"COM4", "COM4 ", 4, 2e-3, 3e5, {{4, -2e-3}, {6, -3e5 * 2e-3}}},
        {"COM5", "COM5 ", 5, 2e-3, 3e5, {{5, -2e-3}, {6, -3e5 * 2e-3}}},
        // flagged production removes the component alone at the given enthalpy
        {"COM2 flagged production", "COM2E", 2, -1e-3, 2e5, {{2, 1e-3}, {6, 2e5 * 1e-3}}},
        {"HEAT", "HEAT ", gk_heat(), 500.0, 0, {{6, -500.0}}},
        {"VOL.", "VOL. ", gk_volume(), 1.0, 1e5, {}},
        {"beyond VOL.", "VOL. ", gk_volume() + 1, 1.0, 1e5, {}},
    };
    for (const Case& c : cases) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        attach_memory_output(U_VERS, &vers);
        SetUp();
        element(1, "LIQ 1", kLiquid);
        eos();
        const i64 g = item(1, "src 1", c.type, c.kind, c.rate, c.enth);
        ASSERT_EQ(qu(), -1) << c.name;
        std::vector<double> want(7, 0.0);
        for (auto [K, v] : c.r) want[std::size_t(K)] = v * fac(1);
        for (i64 K = 1; K <= 6; ++K) EXPECT_DOUBLE_EQ(r(1, K), want[std::size_t(K)]) << c.name << " R(" << K << ")";
        for (i64 K = 1; K <= 6; ++K)
            for (i64 L = 1; L <= 6; ++L) EXPECT_EQ(co(1, K, L), 0.0) << c.name;
        EXPECT_EQ(gen.RATEOUT(g), c.r.empty() ? 0.0 : c.rate) << c.name;
    }
}

TEST_F(Qu, HeatItemInAnIsothermalRunHasNoEffect) {
    sizes(5, 5);
    element(1, "LIQ 1", kLiquid);
    element(2, "LIQ 2", kLiquid);
    eos();
    const i64 h = item(1, "hot 1", "HEAT ", gk_heat(), 1.0e4);
    const i64 w = item(1, "inj 1", "COM1 ", 1, 1.0e-3, 5.0e5);
    ASSERT_EQ(qu(), -1);
    // the injection has no heat row; element 2 (whose first row would hold
    // it if NK1 were counted) is untouched
    EXPECT_DOUBLE_EQ(r(1, 1), -1.0e-3 * fac(1));
    for (i64 K = 2; K <= 5; ++K) EXPECT_EQ(r(1, K), 0.0) << K;
    for (i64 K = 1; K <= 5; ++K) EXPECT_EQ(r(2, K), 0.0) << K;
    EXPECT_EQ(gen.RATEOUT(h), 0.0);
    EXPECT_EQ(gen.RATEOUT(w), 1.0e-3);
}

// ------------------------------------------------ production with the element's fluid

TEST_F(Qu, ProductionTakesTheComponentAloneOrTheMobileMix) {
    element(1, "TWO 1", kTwoPhase);
    eos();
    const double GX = -2.0e-3, h = 9.0e5;
    const i64 mix = item(1, "mix 1", "COM1 ", 1, GX, h);
    ASSERT_EQ(qu(), -1);
    // weights density times mobility of each phase, in set 1 for the
    // residuals, in the last set (T raised) for FF and ENTHALPY
    auto weights = [&](i64 set, double& fg, double& fl, double& hmix) {
        double w[3];
        for (i64 p = 1; p <= 2; ++p) w[p] = sp(1, set, p, PB_RHO) * sp(1, set, p, PB_KR) / sp(1, set, p, PB_VIS);
        fg = w[1] / (w[1] + w[2]);
        fl = w[2] / (w[1] + w[2]);
        hmix = fg * sp(1, set, 1, PB_H) + fl * sp(1, set, 2, PB_H);
    };
    double fg, fl, hmix;
    weights(prm.NEQ1, fg, fl, hmix);
    ASSERT_GT(fg, 0.0);
    ASSERT_GT(fl, 0.0);
    EXPECT_DOUBLE_EQ(gen.FF(1, mix), fg);
    EXPECT_DOUBLE_EQ(gen.FF(2, mix), fl);
    EXPECT_DOUBLE_EQ(gen.ENTHALPY(mix), hmix);
    weights(1, fg, fl, hmix);
    for (i64 K = 1; K <= 5; ++K)
        EXPECT_NEAR(r(1, K), -(fg * frac(1, 1, K) + fl * frac(1, 2, K)) * GX * fac(1), 1e-15 * std::fabs(GX * fac(1))) << K;
    EXPECT_DOUBLE_EQ(r(1, 6), -hmix * GX * fac(1));
    EXPECT_EQ(gen.RATEOUT(mix), GX);

    // the same item with a table flag: water alone at the given enthalpy
    gen.GTYPE(mix).set("COM1X");
    gen.ENTHALPY(mix) = h;
    ASSERT_EQ(qu(), -1);
    EXPECT_DOUBLE_EQ(r(1, 1), -GX * fac(1));
    for (i64 K = 2; K <= 5; ++K) EXPECT_EQ(r(1, K), 0.0) << K;
    EXPECT_DOUBLE_EQ(r(1, 6), -h * GX * fac(1));
    EXPECT_EQ(co(1, 1, 1), 0.0);
}

TEST_F(Qu, LiquidProductionRemovesTheLiquidComposition) {
    element(1, "LIQ 1", kLiquid);
    eos();
    const double GX = -1.0e-2;
    const i64 g = item(1, "p   1", "MASS ", 1, GX);
    ASSERT_EQ(qu(), -1);
    const double want[6] = {1 - 0.1 - 1.0e-6 - 1.0e-7 - 1.0e-6, 0.1, 1.0e-6, 1.0e-7, 1.0e-6};
    for (i64 K = 1; K <= 5; ++K) EXPECT_NEAR(r(1, K), -want[K - 1] * GX * fac(1), 1e-14 * std::fabs(GX * fac(1))) << K;
    EXPECT_EQ(gen.FF(1, g), 0.0);
    EXPECT_EQ(gen.FF(2, g), 1.0);
    EXPECT_EQ(gen.ENTHALPY(g), sp(1, prm.NEQ1, 2, PB_H));  // of the last set evaluated
    EXPECT_DOUBLE_EQ(r(1, 6), -sp(1, 1, 2, PB_H) * GX * fac(1));
}

TEST_F(Qu, CompositionOptionProducesAnImmobilePhaseToo) {
    // gas saturation 0.03 below the residual 0.05: the gas does not flow
    element(1, "TWO 1", {3.0e5, 0.05, 1.0e-6, 1.0e-7, 10.03, 120.0});
    eos();
    ASSERT_EQ(sp(1, 1, 1, PB_KR), 0.0);
    const double GX = -1.0e-3;
    const i64 g = item(1, "p   1", "COM1 ", 1, GX);
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(gen.FF(1, g), 0.0);
    EXPECT_EQ(gen.FF(2, g), 1.0);
    const double air_mobile = r(1, 5);

    prm.MOP(9) = 1;
    ASSERT_EQ(qu(), -1);
    auto gas_share = [&](i64 set) {
        const double mg = sp(1, set, 1, PB_RHO) * sp(1, set, 1, PB_S), ml = sp(1, set, 2, PB_RHO) * sp(1, set, 2, PB_S);
        return mg / (mg + ml);
    };
    EXPECT_GT(gen.FF(1, g), 0.0);
    EXPECT_DOUBLE_EQ(gen.FF(1, g), gas_share(prm.NEQ1));  // of the last set
    const double fg = gas_share(1);
    EXPECT_NEAR(r(1, 5), -(fg * frac(1, 1, 5) + (1 - fg) * frac(1, 2, 5)) * GX * fac(1), 1e-12 * std::fabs(r(1, 5)));
    EXPECT_GT(r(1, 5), air_mobile) << "the gas carries air out as well";
}

// ------------------------------------------------------------ deliverability

TEST_F(Qu, DeliverabilityProducesAgainstTheBottomholePressureAndNeverInjects) {
    element(1, "LIQ 1", kLiquid);
    element(2, "TWO 2", kTwoPhase);
    eos();
    const double P = 3.0e5, PI = 1.0e-12;
    const double pc2 = sp(2, 1, 2, PB_PC);
    ASSERT_LT(pc2, -1.0e3);
    struct Case {
        const char* name;
        i64 n;
        double pwb;
        bool gas, liquid;  // phases that flow
        bool none;         // nothing flows in any set
    };
    const Case cases[] = {
        {"liquid, PWB below P", 1, P - 1.0e5, false, true, false},
        {"liquid, PWB above P", 1, P + 1.0e5, false, false, true},
        {"liquid, PWB = P: only the raised pressure produces", 1, P, false, false, false},
        {"two-phase, PWB below P + PC", 2, P + 2 * pc2, true, true, false},
        {"two-phase, PWB between P + PC and P: gas only", 2, P + 0.5 * pc2, true, false, false},
        {"two-phase, PWB above P", 2, P + 1.0e4, false, false, true},
    };
    for (const Case& c : cases) {
        prm.NOGN = 0;
        const i64 g = delv(c.n, "w   1", PI, c.pwb);
        ASSERT_EQ(qu(), -1) << c.name;
        double rate = 0;
        for (i64 p = 1; p <= 2; ++p) {
            const bool flows = p == 1 ? c.gas : c.liquid;
            const double delp = sp(c.n, prm.NEQ1, p, PB_PC) + P - c.pwb;
            if (flows) rate -= delp * PI * sp(c.n, prm.NEQ1, p, PB_RHO) * sp(c.n, prm.NEQ1, p, PB_KR) / sp(c.n, prm.NEQ1, p, PB_VIS);
        }
        // RATE keeps the value of the last set, which raises T only
        EXPECT_NEAR(gen.RATE(g), rate, 1e-12 * std::fabs(rate)) << c.name;
        EXPECT_LE(gen.RATE(g), 0.0) << c.name;
        EXPECT_EQ(gen.RATEOUT(g), gen.RATE(g)) << c.name;
        EXPECT_EQ(gen.FF(1, g) > 0, c.gas) << c.name;
        EXPECT_EQ(gen.FF(2, g) > 0, c.liquid) << c.name;
        if (!c.gas && !c.liquid) {
            for (i64 K = 1; K <= 6; ++K) {
                EXPECT_EQ(r(c.n, K), 0.0) << c.name;
                for (i64 L = 1; L <= 6; ++L) {
                    if (c.none || L != 1) {
                        EXPECT_EQ(co(c.n, K, L), 0.0) << c.name;
                    }
                }
            }
            if (!c.none) {
                EXPECT_LT(co(c.n, 1, 1), 0.0) << c.name;
            }
        } else {
            EXPECT_GT(r(c.n, 1), 0.0) << c.name << ": water leaves the element";
        }
    }
}

TEST_F(Qu, GravityCorrectionOfATwoLayerWell) {
    element(1, "TWO 1", kTwoPhase);
    element(2, "LIQ 2", kLiquid);
    eos();
    // bottom layer (item 1) in the two-phase element, top layer (item 2)
    const double pi1 = 1.0e-12, pi2 = 2.0e-12, dz1 = 2.0, dz2 = 3.0, pwb_top = 2.5e5;
    const i64 g1 = delv(1, "well1", pi1, 0.0, 2, dz1);
    const i64 g2 = delv(2, "well1", pi2, pwb_top, 1, dz2);
    ASSERT_EQ(qu(), -1);

    double cq1[3], cq2[3];
    for (i64 p = 1; p <= 2; ++p) {
        cq1[p] = x(1, 1) * sp(1, 1, p, PB_KR) / sp(1, 1, p, PB_VIS) * pi1;
        cq2[p] = x(2, 1) * sp(2, 1, p, PB_KR) / sp(2, 1, p, PB_VIS) * pi2 + cq1[p];
    }
    const double rhog1 = 9.80665 * (sp(1, 1, 1, PB_RHO) * cq1[1] + sp(1, 1, 2, PB_RHO) * cq1[2]) / (cq1[1] + cq1[2]);
    const double rhog2 = 9.80665 * (sp(2, 1, 1, PB_RHO) * cq2[1] + sp(2, 1, 2, PB_RHO) * cq2[2]) / (cq2[1] + cq2[2]);
    EXPECT_EQ(gen.PWB(g2), pwb_top);
    EXPECT_DOUBLE_EQ(gen.PWB(g1), pwb_top + 0.5 * (rhog1 * dz1 + rhog2 * dz2));
    EXPECT_LT(gen.RATE(g1), 0.0);
    EXPECT_LT(gen.RATE(g2), 0.0);

    // later iterations of the step keep the layer pressures
    gen.PWB(g1) = 2.9e5;
    prm.ITER = 2;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(gen.PWB(g1), 2.9e5);
}

TEST_F(Qu, WellWithoutMobileFluidProducesNothing) {
    element(1, "TWO 1", kTwoPhase);
    element(2, "LIQ 2", kLiquid);
    eos();
    // no phase of either element is mobile in any set
    for (i64 n = 1; n <= 2; ++n)
        for (i64 set = 1; set <= prm.NEQ1; ++set)
            for (i64 p = 1; p <= 2; ++p) elm.SECPAR(sp_phase(n, set, p, PB_KR)) = 0.0;
    const i64 g1 = delv(1, "well1", 1.0e-12, 0.0, 2, 2.0);
    const i64 g2 = delv(2, "well1", 1.0e-12, 2.5e5, 1, 3.0);
    const i64 t = wftable({0.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.2e5, 2.2e5});
    const i64 f = flowing(2, "fwel1", 1.0e-12, t);
    gen.PWB(f) = 1.234e5;
    // production at a given rate with the element's fluid
    const i64 m = item(1, "p   1", "MASS ", 1, -1.0e-2);
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(gen.PWB(g1), 2.5e5) << "no flowing column";
    for (i64 g : {g1, g2, f}) {
        EXPECT_EQ(gen.RATE(g), 0.0) << g;
        EXPECT_EQ(gen.RATEOUT(g), 0.0) << g;
        EXPECT_TRUE(std::isfinite(gen.ENTHALPY(g))) << g;
        for (i64 p = 1; p <= 2; ++p) EXPECT_EQ(gen.FF(p, g), 0.0) << g;
    }
    EXPECT_EQ(gen.PWB(f), 1.234e5);
    EXPECT_EQ(gen.GLAST(f), 10.0);
    EXPECT_EQ(gen.RATE(m), -1.0e-2) << "the rate asked for";
    EXPECT_EQ(gen.RATEOUT(m), 0.0) << "the rate applied";
    expect_finite();
    for (i64 i = 1; i <= prm.NELA * prm.NEQ; ++i) EXPECT_EQ(lin.R(i), 0.0) << i;
}

TEST_F(Qu, PermeabilityReductionOfTheSalgxModuleScalesTheProductivity) {
    element(1, "LIQ 1", kLiquid);
    eos();
    const i64 d = delv(1, "d   1", 1.0e-12, 2.0e5);
    const i64 t = wftable({0.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.2e5, 2.2e5});
    const i64 f = flowing(1, "f   1", 1.0e-12, t);
    ASSERT_EQ(qu(), -1);
    const double rate_d = gen.RATE(d);
    // the factor of each set at position 2*NBK+6 (in this layout the gas
    // density of the next set, which a liquid element never uses)
    asmb.ISSALGX = 1;
    for (i64 set = 1; set <= prm.NEQ1; ++set) elm.SECPAR(sp_at(1, set, 2 * prm.NBK + 6)) = 0.5;
    ASSERT_EQ(qu(), -1);
    ASSERT_EQ(prm.STEPFAIL, 0);
    EXPECT_DOUBLE_EQ(gen.RATE(d), 0.5 * rate_d);
    const double c = 0.5 * 1.0e-12 * sp(1, 1, 2, PB_RHO) / sp(1, 1, 2, PB_VIS);
    const double gw = (x(1, 1) - 2.0e5) * c / (1 + 1.0e3 * c);
    EXPECT_NEAR(gen.GLAST(f), gw, 1e-9 * gw);
}

// ---------------------------------------------------- flowing-pressure tables

TEST_F(Qu, BilinearInterpolationOfTheFlowingPressureTable) {
    // rates 0, 10, 30; enthalpies 1e5, 5e5; P(i,j) = 1e5*i + 1e3*j
    const i64 t = wftable({0, 10, 30}, {1e5, 5e5}, {1.001e5, 1.002e5, 2.001e5, 2.002e5, 3.001e5, 3.002e5});
    const i64 g = flowing(0, "f   1", 1.0, t);
    struct Case {
        double G, h, pwb, dpdg;
    };
    const Case cases[] = {
        {0, 1e5, 1.001e5, 1e4},                            // the first rate and enthalpy
        {5, 3e5, 1.5015e5, 1e4},                           // middle of the first cell
        {10, 5e5, 2.002e5, 1e4},                           // a table rate: the cell below it
        {20, 2e5, 2.50125e5, 5e3},                         // second cell
        {30, 5e5, 3.002e5, 5e3},                           // the last corner
    };
    for (const Case& c : cases) {
        double pwb = 0, dpdg = 0;
        ASSERT_EQ(s.call([&] { EXPECT_TRUE(WF(g, c.G, c.h, pwb, dpdg)); }), -1);
        EXPECT_NEAR(pwb, c.pwb, 1e-9 * c.pwb) << c.G << "," << c.h;
        EXPECT_NEAR(dpdg, c.dpdg, 1e-9 * c.dpdg) << c.G << "," << c.h;
    }
    // along a dimension of one entry the table is constant, whatever the
    // value asked for
    struct One {
        std::vector<double> q, h, p;
        double G, h0, pwb, dpdg;
    };
    const One ones[] = {
        {{5}, {2e5}, {1.7e5}, 5, 2e5, 1.7e5, 0},            // one rate and one enthalpy
        {{5}, {2e5}, {1.7e5}, 0.3, 9e5, 1.7e5, 0},          // the same, asked elsewhere
        {{5}, {1e5, 5e5}, {1.0e5, 2.0e5}, 40, 2e5, 1.25e5, 0},  // one rate: varies with the enthalpy only
        {{0, 10}, {2e5}, {1.0e5, 2.0e5}, 4, 7e6, 1.4e5, 1e4},   // one enthalpy: with the rate only
    };
    for (const One& c : ones) {
        gen.WFTAB(g) = wftable(c.q, c.h, c.p);
        double pwb = 0, dpdg = 1;
        prm.STEPFAIL = 0;
        ASSERT_EQ(s.call([&] { EXPECT_TRUE(WF(g, c.G, c.h0, pwb, dpdg)); }), -1) << s.report;
        EXPECT_DOUBLE_EQ(pwb, c.pwb) << c.G << "," << c.h0;
        EXPECT_DOUBLE_EQ(dpdg, c.dpdg) << c.G << "," << c.h0;
        EXPECT_EQ(prm.STEPFAIL, 0);
    }
    // the other dimension still has its range
    gen.WFTAB(g) = wftable({5}, {1e5, 5e5}, {1.0e5, 2.0e5});
    double pwb = 0, dpdg = 0;
    prm.KC = 1;
    ASSERT_EQ(s.call([&] { EXPECT_FALSE(WF(g, 5, 6e5, pwb, dpdg)); }), -1);
    EXPECT_EQ(prm.STEPFAIL, 3);
}

TEST_F(Qu, FlowingWellOnATableOfOneRateProducesAgainstItsPressure) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // one rate, two enthalpies, one pressure: the well produces against 2e5 Pa
    const i64 t = wftable({3.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5});
    const double PI = 1.0e-12;
    const i64 g = flowing(1, "fwel1", PI, t);
    for (i64 kc : {0, 1}) {
        prm.KC = kc;
        ASSERT_EQ(qu(), -1) << s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
        EXPECT_FALSE(has("&&& WF &&&")) << s.report;
        const double c = sp(1, 1, 2, PB_RHO) / sp(1, 1, 2, PB_VIS) * PI;
        const double gw = (x(1, 1) - 2.0e5) * c;
        EXPECT_DOUBLE_EQ(gen.PWB(g), 2.0e5);
        EXPECT_NEAR(gen.RATE(g), -gw, 1e-9 * gw);
        EXPECT_NEAR(gen.GLAST(g), gw, 1e-9 * gw);
    }
}

TEST_F(Qu, FlowingWellConvergesOnItsTable) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // PWB = 2e5 + 1e3*G at every enthalpy
    const i64 t = wftable({0.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.2e5, 2.2e5});
    const double PI = 1.0e-12;
    const i64 g = flowing(1, "fwel1", PI, t);
    prm.MOP(4) = 5;
    ASSERT_EQ(qu(), -1);
    ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
    const double c = sp(1, 1, 2, PB_RHO) / sp(1, 1, 2, PB_VIS) * PI;  // FFS * PI of set 1
    const double gw = (x(1, 1) - 2.0e5) * c / (1 + 1.0e3 * c);
    EXPECT_NEAR(gen.GLAST(g), gw, 1e-9 * gw);
    EXPECT_NEAR(gen.RATE(g), -gw, 1e-9 * gw);
    EXPECT_EQ(gen.RATEOUT(g), gen.RATE(g));
    EXPECT_NEAR(gen.PWB(g), 2.0e5 + 1.0e3 * gw, 1e-6);
    EXPECT_DOUBLE_EQ(gen.ENTHALPY(g), sp(1, prm.NEQ1, 2, PB_H));
    EXPECT_NEAR(r(1, 2), 0.1 * gw * fac(1), 1e-9 * 0.1 * gw * fac(1));
    // the first solve starts from 10 kg/s; a linear table converges after one update
    EXPECT_TRUE(has(" IG= 1   Pwb=0.210000E+06   Gwell=0.100000E+02")) << s.report;
    EXPECT_TRUE(has(" IG= 2")) << s.report;
    EXPECT_FALSE(has(" IG= 3")) << s.report;
    // the next solve starts from the last well rate, converged at once
    ASSERT_EQ(qu(), -1);
    EXPECT_TRUE(has(" M= 1 NP=2 kr=0.100000E+01 VIS=0.484538E-03 D=0.999113E+03 FF=0.206199E+07 FFS=0.206199E+07"
                    " egffs=0.518232E+12\n IG= 1   Pwb=0.200206E+06   Gwell=0.205775E+00   Gres=-.205775E+00"
                    "   dPwb/dG =0.100000E+04   RG =0.000000E+00\n M= 2 NP=1"))
        << s.report;
    EXPECT_FALSE(has("Gwell=0.100000E+02")) << s.report;
}

TEST_F(Qu, FlowingWellOutsideItsTable) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // rates from 1 kg/s: the well rate (about 0.1 kg/s) lies below the table
    const i64 t = wftable({1.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.2e5, 2.2e5});
    flowing(1, "fwel1", 1.0e-12, t);
    const i64 after = item(1, "inj 1", "COM1 ", 1, 1.0e-3, 1.0e5);
    prm.KCYC = 4;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(prm.STEPFAIL, 3);
    const std::vector<std::string> lines = qxtest::lines_of(s.report);
    ASSERT_EQ(lines.size(), 2u) << s.report;
    EXPECT_EQ(lines[0].substr(0, 20), " &&& WF &&&   g = 0.");
    EXPECT_EQ(lines[0].substr(30), " IS OUTSIDE THE RANGE (0.100000E+01,0.200000E+02)   &&&&&&&&&&");
    EXPECT_EQ(lines[1], " at KCYC =    4 exceed *WFLO* table data at element LIQ 1 (source fwel1) -- will reduce DELTEX");
    EXPECT_EQ(r(1, 1), 0.0) << "QU returns before the next item";
    EXPECT_EQ(gen.RATEOUT(after), 0.0);
    // the phase fractions that a printout shows are fractions
    EXPECT_EQ(gen.FF(1, 1), 0.0);
    EXPECT_EQ(gen.FF(2, 1), 1.0);

    // an enthalpy outside the table
    gen.FTVAL(gen.FTOFF(t) + 1) = 0.0;
    gen.FTVAL(gen.FTOFF(t) + 3) = 1.0e6;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(prm.STEPFAIL, 3);
    EXPECT_TRUE(has(" &&& WF &&&   h = ")) << s.report;
    EXPECT_TRUE(has(" IS OUTSIDE THE RANGE (0.100000E+07,0.300000E+07)   &&&&&&&&&&\n")) << s.report;

    // before the first time step the run stops
    prm.KC = 0;
    EXPECT_EQ(qu(), 1);
    EXPECT_TRUE(has(" &&& WF &&&   h = ")) << s.report;
    EXPECT_FALSE(has("exceed *WFLO*"));
}

TEST_F(Qu, FlowingWellStartsWithinTheRatesOfItsTable) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // rates up to 5 kg/s: the first well rate of 10 kg/s is taken to 5
    const i64 t = wftable({0.0, 5.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.05e5, 2.05e5});
    const i64 g = flowing(1, "fwel1", 1.0e-12, t);
    prm.MOP(4) = 5;
    for (i64 kc : {0, 1}) {
        prm.KC = kc;
        gen.GLAST(g) = 10.0;
        ASSERT_EQ(qu(), -1) << s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
        EXPECT_TRUE(has(" IG= 1   Pwb=0.205000E+06   Gwell=0.500000E+01")) << s.report;
        EXPECT_FALSE(has("&&& WF &&&")) << s.report;
        EXPECT_LT(gen.RATE(g), 0.0);
        EXPECT_LT(gen.GLAST(g), 5.0);
    }
}

TEST_F(Qu, FlowingWellWithoutConvergence) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // With c = FFS*PI = 1e-5 kg/s/Pa the residual of the well rate,
    // f(G) = G - c*(P - PWB(G)), is steep near its root at G = 2 and flat
    // on both sides, so that Newton's method cycles between 1.5 and 2.5.
    const double P = x(1, 1), c = 1.0e-5;
    const double PI = c / (sp(1, 1, 2, PB_RHO) / sp(1, 1, 2, PB_VIS));
    const std::vector<double> q = {1.0, 1.9, 2.1, 3.0}, f = {-0.75, -0.3, 0.3, 0.75};
    std::vector<double> p;
    for (std::size_t i = 0; i < q.size(); ++i)
        for (int j = 0; j < 2; ++j) p.push_back(P + (f[i] - q[i]) / c);
    const i64 t = wftable(q, {0.0, 3.0e6}, p);
    flowing(1, "fwel1", PI, t);
    prm.KCYC = 4;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(prm.STEPFAIL, 3);
    const std::vector<std::string> lines = qxtest::lines_of(s.report);
    ASSERT_EQ(lines.size(), 1u) << s.report;
    // the 21st evaluation, at G = 2.5: PWB = P - 2e5, Gres = -2
    EXPECT_EQ(lines[0],
              " at KCYC =    4, element LIQ 1 (source fwel1) no convergence for Pwb = 0.100000E+06   Gres = -.200000E+01"
              "   Gwel = 0.250000E+01");
    EXPECT_EQ(gen.RATEOUT(1), 0.0);
    EXPECT_EQ(gen.FF(1, 1), 0.0);
    EXPECT_EQ(gen.FF(2, 1), 1.0);
}

// ---------------------------------------------------------- time tables in QU

TEST_F(Qu, TabulatedRatesThroughTheTimeTable) {
    element(1, "LIQ 1", kLiquid);
    eos();
    // times 0, 100; rates -1e-3, -3e-3; enthalpies 1e5, 3e5 (step [0,50]: linear rule)
    auto tabulated = [&](const char* type, i64 off) {
        const i64 g = item(1, "tab 1", type, 1, 0.0, 7.0e5, 2);
        gen.GTABOFF(g) = off;
        gen.GTIME(off + 1) = 0;
        gen.GTIME(off + 2) = 100;
        gen.GRATE(off + 1) = -1.0e-3;
        gen.GRATE(off + 2) = -3.0e-3;
        gen.GENTH(off + 1) = 1.0e5;
        gen.GENTH(off + 2) = 3.0e5;
        return g;
    };
    prm.SUMTIM = 0;
    const i64 g = tabulated("COM1E", 0);
    ASSERT_EQ(qu(), -1);
    const double GX = 0.5 * (-1.0e-3 - 2.0e-3), EX = 0.5 * (1.0e5 + 2.0e5);
    EXPECT_DOUBLE_EQ(gen.RATE(g), GX);
    EXPECT_DOUBLE_EQ(gen.RATEOUT(g), GX);
    EXPECT_DOUBLE_EQ(gen.ENTHALPY(g), EX);
    EXPECT_DOUBLE_EQ(r(1, 1), -GX * fac(1));
    EXPECT_EQ(r(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(r(1, 6), -EX * GX * fac(1));

    // blank flag: the element's fluid at its own enthalpy
    gen.GTYPE(g).set("COM1 ");
    ASSERT_EQ(qu(), -1);
    EXPECT_DOUBLE_EQ(gen.RATE(g), GX);
    EXPECT_EQ(gen.ENTHALPY(g), sp(1, prm.NEQ1, 2, PB_H));
    EXPECT_NEAR(r(1, 2), -0.1 * GX * fac(1), 1e-14);
    // a tabulated injection with a blank flag injects the named component
    // at the record's enthalpy, as at a constant rate
    for (i64 i = 1; i <= 2; ++i) gen.GRATE(i) = -gen.GRATE(i);
    ASSERT_EQ(qu(), -1);
    EXPECT_DOUBLE_EQ(gen.RATEOUT(g), -GX);
    EXPECT_EQ(gen.ENTHALPY(g), 7.0e5);
    EXPECT_DOUBLE_EQ(r(1, 1), GX * fac(1));
    for (i64 K = 2; K <= 5; ++K) EXPECT_EQ(r(1, K), 0.0) << K;
    EXPECT_DOUBLE_EQ(r(1, 6), 7.0e5 * GX * fac(1));
    for (i64 K = 1; K <= 6; ++K)
        for (i64 L = 1; L <= 6; ++L) EXPECT_EQ(co(1, K, L), 0.0);
    // and so does an item of another component
    gen.GKIND(g) = 5;
    ASSERT_EQ(qu(), -1);
    EXPECT_DOUBLE_EQ(r(1, 5), GX * fac(1));
    EXPECT_EQ(r(1, 1), 0.0);

    // a step beyond the table: STEPFAIL = 3 and nothing after it
    const i64 later = item(1, "inj 1", "COM2 ", 2, 1.0e-3, 1.0e5);
    prm.SUMTIM = 60;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(prm.STEPFAIL, 3);
    EXPECT_TRUE(has("EXCEED GENERATION TIME TABLE AT ELEMENT LIQ 1 (SOURCE tab 1)")) << s.report;
    EXPECT_EQ(r(1, 2), 0.0);
    EXPECT_EQ(gen.RATEOUT(later), 0.0);
}

// ------------------------------------------------------------------ Jacobian

TEST_F(Qu, DiagonalBlockIsTheDerivativeOfTheSources) {
    struct Case {
        const char* name;
        std::initializer_list<double> x;
        std::vector<double> h;
        i64 mop9;
        int kind;  // 0 production of the mix, 1 deliverability, 2 flowing table
        i64 neq = 6;
    };
    const std::vector<double> hl = {5.0, 1e-5, 1e-8, 1e-9, 1e-8, 1e-4}, h2 = {2.0, 1e-5, 1e-8, 1e-9, 1e-5, 1e-4};
    const Case cases[] = {
        {"liquid production", kLiquid, hl, 0, 0},
        {"two-phase production", kTwoPhase, h2, 0, 0},
        {"two-phase production, composition", kTwoPhase, h2, 1, 0},
        {"liquid deliverability", kLiquid, hl, 0, 1},
        {"two-phase deliverability", kTwoPhase, h2, 0, 1},
        {"two-phase deliverability, composition", kTwoPhase, h2, 1, 1},
        {"liquid flowing table", kLiquid, hl, 0, 2},
        {"two-phase flowing table", kTwoPhase, h2, 0, 2},
        {"isothermal two-phase production", kTwoPhase, h2, 0, 0, 5},
        {"isothermal two-phase deliverability", kTwoPhase, h2, 0, 1, 5},
    };
    for (const Case& c : cases) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        attach_memory_output(U_VERS, &vers);
        SetUp();
        sizes(5, c.neq);
        element(1, "EL  1", c.x);
        eos();
        prm.MOP(9) = c.mop9;
        if (c.kind == 0) item(1, "p   1", "COM1 ", 1, -2.0e-3);
        if (c.kind == 1) delv(1, "d   1", 1.0e-12, 2.5e5);
        if (c.kind == 2) {
            // varies with rate and enthalpy
            const i64 t = wftable({0.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.1e5, 2.2e5, 2.4e5});
            flowing(1, "f   1", 1.0e-12, t);
        }
        check_jacobian(1, c.h, c.name);
    }
}

// ------------------------------------------------- inactive elements, printout

TEST_F(Qu, ItemsOutsideTheActiveElementsArePrintedOnly) {
    element(1, "ACT 1", kLiquid);
    element(2, "BND 2", kLiquid);
    prm.NELA = 1;
    eos();
    item(2, "b   1", "COM1 ", 1, 1.0e-3, 1.0e5);
    delv(2, "b   2", 1.0e-12, 1.0e5);
    item(0, "u   1", "HEAT ", gk_heat(), 50.0);
    prm.MOP(4) = 2;
    ASSERT_EQ(qu(), -1);
    for (i64 i = 1; i <= prm.NEL * prm.NEQ; ++i) EXPECT_EQ(lin.R(i), 0.0) << i;
    for (i64 g = 1; g <= 3; ++g) EXPECT_EQ(gen.RATEOUT(g), 0.0) << g;
    EXPECT_TRUE(has(" ELEMENT BND 2   SOURCE b   1   ---   FLOW RATE = 0.100000E-02")) << s.report;
    EXPECT_TRUE(has(" ELEMENT BND 2   SOURCE b   2   ---   FLOW RATE = 0.100000E-11")) << s.report;
    EXPECT_TRUE(has(" ELEMENT XXX 9   SOURCE u   1   ---   FLOW RATE = 0.500000E+02")) << s.report;
}

TEST_F(Qu, PrintoutOfTheItems) {
    element(1, "LIQ 1", kLiquid);
    eos();
    item(1, "inj 1", "COM1 ", 1, 1.0e-3, 1.0e5);
    prm.KCYC = 3;
    prm.ITER = 2;
    prm.MOP(4) = 2;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(s.report,
              "\n"
              " QQQQQQQQQQ SUBROUTINE QU QQQQQQQQQQQQQQQQQQQQ --- [KCYC,ITER] = [   3,  2]\n"
              " ELEMENT LIQ 1   SOURCE inj 1   ---   FLOW RATE = 0.100000E-02   SPECIFIC ENTHALPY = 0.100000E+06\n"
              " FNP1 = 0.000000E+00   FNP2 = 0.000000E+00   FNP3 = \n");
    prm.MOP(4) = 1;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(s.report, "\n QQQQQQQQQQ SUBROUTINE QU QQQQQQQQQQQQQQQQQQQQ --- [KCYC,ITER] = [   3,  2]\n");
    prm.MOP(4) = 0;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(s.report, "");
}

TEST_F(Qu, PhaseLinesOfTheCompanionsAtPrintLevelFive) {
    element(1, "TWO 1", kTwoPhase);
    eos();
    item(1, "p   1", "COM1 ", 1, -1.0e-3);
    delv(1, "d   1", 1.0e-12, 2.5e5);
    prm.MOP(4) = 5;
    ASSERT_EQ(qu(), -1);
    const std::vector<std::string> lines = qxtest::lines_of(s.report);
    int phas = 0, phasd = 0;
    for (const std::string& l : lines) {
        if (l.rfind(" M=", 0) != 0) continue;
        if (l.find(" DELP=") != std::string::npos) {
            ++phasd;
            EXPECT_NE(l.find(" GN=-."), std::string::npos) << l;
        } else {
            ++phas;
            EXPECT_NE(l.find(" FFS="), std::string::npos) << l;
        }
    }
    EXPECT_EQ(phas, 2 * 7);  // every set, every phase
    EXPECT_EQ(phasd, 2 * 7);
    EXPECT_TRUE(has(" M= 1 NP=1 K=")) << s.report;
    EXPECT_TRUE(has(" M= 7 NP=2 K=")) << s.report;
}

TEST_F(Qu, VersionRecordsInOrderOfFirstCallAndTheFirstWellRate) {
    element(1, "TWO 1", kTwoPhase);
    element(2, "LIQ 2", kLiquid);
    eos();
    vers.clear();
    delv(1, "well1", 1.0e-12, 0.0, 2, 2.0);
    delv(2, "well1", 1.0e-12, 2.5e5, 1, 3.0);
    const i64 t = wftable({0.0, 20.0}, {0.0, 3.0e6}, {2.0e5, 2.0e5, 2.2e5, 2.2e5});
    flowing(2, "fwel1", 1.0e-12, t);
    const i64 p = item(1, "p   1", "COM1 ", 1, -1.0e-3);
    gen.GLAST(p) = 3.0;
    ASSERT_EQ(qu(), -1);
    EXPECT_EQ(gen.GLAST(p), 10.0) << "every item starts from 10 kg/s";
    EXPECT_EQ(gen.GLAST(MNOGN), 10.0);
    ASSERT_EQ(qu(), -1);
    const std::string want =
        "\n"
        "      QU       1.1      23 January   1998      ASSEMBLE ALL SOURCE AND SINK TERMS\n"
        "                                               \"rigorous\" step rate capability for MOP(12) = 2,\n"
        "                                               and capability for flowing wellbore pressure corrections\n"
        "      GCOR     1.0      27 March     1998      perform simple gravity correction for flowing bottomhole"
        " pressure\n"
        "      PHASD    1.0      27 March     1998      calculate composition, rate and enthalpy for wells on"
        " deliverability\n"
        "      PHASF    1.0       5 November  1999      calculate bottomhole pressure, fluid composition, rate and"
        " enthalpy\n"
        "                                               for production with specified wellhead pressure\n"
        "      WF       1.1      13 February  1998      perform bivariate interpolation from flowing wellbore pressure"
        " table\n"
        "      PHAS     1.0       5 November  1999      calculate composition and enthalpy of source fluid\n";
    EXPECT_EQ(vers, want);
    EXPECT_EQ(reg.calls[int(Routine::QU)], 2);
    EXPECT_EQ(reg.calls[int(Routine::GCOR)], 2);
}

// ------------------------------------------------------- items from a deck

TEST(QuDeck, ItemsLoadedFromTheGenerFile) {
    qxtest::Session s("qu-deck");
    std::string vers;
    const std::string mesh = "ELEME\n" + loader::elem("A11 1", "    1", 2.0) + loader::elem("A11 2", "    1", 2.0) +
                             "     \nCONNE\n" + loader::conn("A11 1", "A11 2") + "     \n";
    qxtest::write_file("MESH", mesh);
    // NG = 2 rates, NH = 2 enthalpies, a pressure row per rate
    qxtest::write_file("FTAB1", "WELL TABLE\n" + wr_text(Layout("(2I5)"), 2, 2) + "\n" +
                                    wr_text(Layout("(8E10.4)"), 0.0, 20.0) + "\n" + wr_text(Layout("(8E10.4)"), 0.0, 3.0e6) +
                                    "\n" + wr_text(Layout("(8E10.4)"), 0.5e5, 0.5e5) + "\n" +
                                    wr_text(Layout("(8E10.4)"), 0.7e5, 0.7e5) + "\n");
    std::string gener = "GENER\n";
    gener += loader::item("A11 1", "well1", 2, "DELV ", 1.0e-12, 0.0, 1.0);   // bottom layer
    gener += loader::item("A11 2", "well1", 1, "DELV ", 1.0e-12, 0.5e5, 1.0);  // top layer
    gener += loader::item("A11 1", "tab 1", 2, "COM1E", 0.0, 0.0) + loader::table({0.0, 1.0e6}) +
             loader::table({1.0e-3, 3.0e-3}) + loader::table({1.0e5, 3.0e5});
    gener += loader::item("A11 2", "fwel1", 1, "FTAB1", 1.0e-12);
    gener += "     \n";
    qxtest::write_file("GENER", gener);
    ASSERT_EQ(loader::load(s, loader::rocks({{"SAND "}}) + loader::param() + "START\nENDCY\n"), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 4);
    attach_memory_output(U_VERS, &vers);
    // radionuclide data of six SELEC records
    prm.IE(1) = 6;
    prm.FE(33) = 1.0e10;
    prm.FE(34) = 237.0;
    prm.FE(41) = 5.0e9;
    prm.FE(42) = 233.0;
    ASSERT_EQ(s.call([] { EOS(); }), -1) << s.report;
    ASSERT_EQ(prm.STEPFAIL, 0);
    prm.KC = 1;
    prm.KCYC = 1;
    prm.ITER = 1;
    prm.SUMTIM = 0;
    prm.DELTEX = 1000.0;
    prm.DTFOR = 1000.0;
    s.report.clear();
    ASSERT_EQ(s.call([] { QU(); }), -1) << s.report;
    ASSERT_EQ(prm.STEPFAIL, 0) << s.report;

    // the well: both layers in liquid at 1e5 Pa, 20 deg C, produce against
    // the top pressure and the corrected bottom pressure
    const double rho1 = elm.SECPAR(sp_phase(1, 1, PH_LIQ, PB_RHO)), rho2 = elm.SECPAR(sp_phase(2, 1, PH_LIQ, PB_RHO));
    EXPECT_DOUBLE_EQ(gen.PWB(1), 0.5e5 + 0.5 * 9.80665 * (rho1 + rho2));
    EXPECT_LT(gen.RATEOUT(1), 0.0);
    EXPECT_LT(gen.RATEOUT(2), gen.RATEOUT(1)) << "the top layer sees the larger pressure difference";
    // the tabulated item: linear rule over [0, 1000] s
    EXPECT_DOUBLE_EQ(gen.RATEOUT(3), 0.5 * (1.0e-3 + 1.002e-3));
    EXPECT_DOUBLE_EQ(gen.ENTHALPY(3), 0.5 * (1.0e5 + 1.002e5));
    // the flowing-pressure well
    EXPECT_LT(gen.RATEOUT(4), 0.0);
    EXPECT_GT(gen.PWB(4), 0.5e5);
    EXPECT_LT(gen.PWB(4), 0.7e5);
    EXPECT_DOUBLE_EQ(gen.GLAST(4), -gen.RATEOUT(4));
    for (i64 i = 1; i <= prm.NELA * prm.NEQ; ++i) EXPECT_TRUE(std::isfinite(lin.R(i))) << i;
}

}  // namespace

// Under permeability modification a well on deliverability sees the same
// (scaled) capillary pressure as the flow terms in every iteration: the
// assembly at one and the same state gives the same sources on the first
// call, on a repeated first iteration and on a later iteration.
TEST_F(Qu, DeliverabilityUnderPermeabilityModificationIsTheSameInEveryIteration) {
    element(1, "TWO 1", kTwoPhase);
    prm.PMOPT = 1;
    elm.PMOD(1) = 4.0;
    prm.FE(33) = 1.0e10;
    eos();
    delv(1, "well1", 1.0e-12, 2.0e5);
    auto assemble = [&](i64 iter) {
        prm.ITER = iter;
        prm.STEPFAIL = 0;
        EXPECT_EQ(s.call([] { MULTI(); }), -1) << s.report;
        return std::vector<double>{r(1, 1), r(1, 6)};
    };
    const auto first = assemble(1);
    const auto again = assemble(1);
    reeval();
    const auto later = assemble(2);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i], first[i]) << i;
        EXPECT_EQ(later[i], first[i]) << i;
    }
    // the assembly left the capillary pressure scaled by 1/sqrt(PMOD)
    const double scaled = sp(1, 1, PH_LIQ, PB_PC);
    reeval();
    EXPECT_NE(scaled, 0.0);
    EXPECT_DOUBLE_EQ(scaled * 2.0, sp(1, 1, PH_LIQ, PB_PC));
}
