// Mixture physics: the brine model and its SELEC overrides, Henry's law
// with salting-out, the vapour partial pressure of a gas without liquid and
// the gas viscosity.
#include <gtest/gtest.h>

#include <cmath>

#include "qxf/water.h"
#include "radeq/mixture.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

class Mixture : public ::testing::Test {
protected:
    qxtest::Session s{"mixture"};
    std::string vers, save;
    void SetUp() override {
        attach_memory_output(U_VERS, &vers);
        attach_memory_output(U_SAVE, &save);
        prm.IE(1) = 6;
        prm.FE(34) = 237.0;
        prm.FE(42) = 233.0;
    }
    static double water_density(double T, double P) {
        double d = 0, u = 0;
        COWAT(T, P, d, u);
        return d;
    }
};

void expect_rel(double got, double want, double tol, const char* what) {
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": got " << got << " want " << want;
}

TEST_F(Mixture, DefaultBrineModel) {
    ASSERT_TRUE(brine_setup());
    const double dw0 = water_density(25.0, 1.0e5);
    expect_rel(eos.RB, 1185.1 / dw0, 1e-15, "RB");
    EXPECT_NEAR(eos.RB, 1.189, 0.001);
    expect_rel(eos.CB, 5.06 / eos.RB, 1e-15, "CB");
    EXPECT_EQ(eos.VCO(1), 0.4819);
    EXPECT_EQ(eos.VCO(2), -0.2774);
    EXPECT_EQ(eos.VCO(3), 0.7814);
    // the inverse Henry constants of the radionuclides default when not positive
    EXPECT_EQ(eos.HRN1, 1.2e-10);
    EXPECT_EQ(eos.HRN2, 1.1e-10);
    // the reference brine at XB = 1: C = 5.06, HA = 1e-10 - 5.06 * 1.5e-11
    expect_rel(henry_air(1.0), 2.41e-11, 1e-12, "HA(1)");
    EXPECT_EQ(henry_air(0.0), 1.0e-10);
    // liquid density and viscosity of a brine-water mixture
    const double dw = 990.0, vw = 5.0e-4;
    EXPECT_DOUBLE_EQ(brine_density(dw, 1.0), eos.RB * dw);
    expect_rel(brine_density(dw, 0.5), 1.0 / (0.5 / (eos.RB * dw) + 0.5 / dw), 1e-15, "RHOL");
    expect_rel(brine_viscosity(vw, 0.5), vw * (1 + 0.5 * (0.4819 + 0.5 * (-0.2774 + 0.5 * 0.7814))), 1e-15, "VISL");
}

TEST_F(Mixture, SelecOverridesNeedTwoRecords) {
    prm.FE(1) = 2.0e5;
    prm.FE(2) = 60.0;
    prm.FE(3) = 1100.0;
    prm.FE(7) = 0.1;
    prm.FE(8) = 0.2;
    prm.FE(9) = 0.3;
    prm.IE(1) = 1;  // one record: the overrides are ignored
    ASSERT_TRUE(brine_setup());
    EXPECT_EQ(eos.RHOB, 1185.1);
    EXPECT_EQ(eos.PREF, 1.0e5);
    EXPECT_EQ(eos.VCO(1), 0.4819);

    prm.IE(1) = 2;
    ASSERT_TRUE(brine_setup());
    const double rb_default = 1185.1 / water_density(25.0, 1.0e5);
    const double rb = 1100.0 / water_density(60.0, 2.0e5);
    EXPECT_EQ(eos.PREF, 2.0e5);
    EXPECT_EQ(eos.TREF, 60.0);
    EXPECT_EQ(eos.RHOB, 1100.0);
    expect_rel(eos.RB, rb, 1e-15, "RB'");
    expect_rel(eos.CB, ((rb - 1) * 5.06 / (rb_default - 1)) / rb, 1e-14, "CB'");
    EXPECT_EQ(eos.VCO(1), 0.1);
    EXPECT_EQ(eos.VCO(3), 0.3);

    // one of FE(1..3) zero: the reference is kept, the viscosity is taken
    prm.FE(2) = 0.0;
    ASSERT_TRUE(brine_setup());
    EXPECT_EQ(eos.RHOB, 1185.1);
    EXPECT_EQ(eos.VCO(2), 0.2);
}

TEST_F(Mixture, NegativeReferencePressureMakesBrineWater) {
    for (i64 ie1 : {1, 6}) {
        prm.IE(1) = ie1;
        prm.FE(1) = -1.0;
        prm.FE(7) = 0.5;
        ASSERT_TRUE(brine_setup());
        EXPECT_EQ(eos.RB, 1.0);
        EXPECT_EQ(eos.CB, 0.0);
        EXPECT_EQ(eos.CREF, 0.0);
        for (double xb : {0.0, 0.3, 1.0}) {
            EXPECT_DOUBLE_EQ(brine_density(997.0, xb), 997.0);
            EXPECT_EQ(brine_viscosity(8.9e-4, xb), 8.9e-4);
            EXPECT_EQ(henry_air(xb), 1.0e-10);
        }
    }
}

TEST_F(Mixture, AirSolubilityNeverBelowFloor) {
    prm.IE(1) = 2;
    prm.FE(1) = 1.0e5;
    prm.FE(2) = 25.0;
    prm.FE(3) = 2400.0;  // a very dense brine: about 27 mol/l at XB = 1
    ASSERT_TRUE(brine_setup());
    EXPECT_EQ(henry_air(1.0), 1.0e-11);
    EXPECT_GT(henry_air(0.05), 1.0e-11);
}

TEST_F(Mixture, TwoPhaseAirFractionBalancesThePartialPressures) {
    ASSERT_TRUE(brine_setup());
    prm.FE(39) = 3.0e-10;
    const struct {
        double P, PS, X1, X2, XB;
    } cases[] = {{1.0e5, 2.3e3, 0, 0, 0}, {5.0e5, 4.7e4, 1e-6, 3e-7, 0.2}, {2.0e6, 1.0e6, 1e-4, 1e-5, 1.0}};
    for (const auto& c : cases) {
        const double HA = henry_air(c.XB);
        const double xair = air_two_phase(c.P, c.PS, c.X1, c.X2, HA);
        double xa, x1, x2;
        liquid_mole_fractions(xair, c.X1, c.X2, xa, x1, x2);
        expect_rel(xa / HA + x1 / eos.HRN1 + x2 / eos.HRN2, c.P - c.PS, 1e-12, "sum of partial pressures");
        // the liquid in equilibrium with those partial pressures is the same liquid
        double XA, X1, X2, ya, y1, y2;
        liquid_in_equilibrium(HA, xa / HA, x1 / eos.HRN1, x2 / eos.HRN2, XA, X1, X2, ya, y1, y2);
        expect_rel(XA, xair, 1e-12, "air back");
        EXPECT_NEAR(X1, c.X1, 1e-12 * (c.X1 + 1e-300));
    }
}

TEST_F(Mixture, VapourPartialPressureWithoutLiquid) {
    ASSERT_TRUE(brine_setup());
    const double P = 1.0e5, T = 150.0, XA = 0.4, X1 = 1e-6, X2 = 1e-7;
    double ps = 0, dv = 0, uv = 0;
    PP7R(P, T, XA, X1, X2, ps, dv, uv);
    ASSERT_EQ(prm.STEPFAIL, 0);
    // the non-condensibles fill the rest of the total pressure as ideal gases
    const double nc = (XA / 28.96 + X1 / 237.0 + X2 / 233.0) * dv * (T + 273.15) * 8314.56 / (1 - XA - X1 - X2);
    expect_rel(nc, P - ps, 1e-10, "non-condensible partial pressure");
    double d2, u2;
    SUPST(T, ps, d2, u2);
    EXPECT_EQ(d2, dv);
    EXPECT_EQ(u2, uv);

    // even an exact start takes three evaluations (two Newton steps of two
    // vapour evaluations each, then the accepted one)
    const i64 before = reg.calls[int(Routine::SUPST)];
    double ps2 = ps;
    PP7R(P, T, XA, X1, X2, ps2, dv, uv);
    EXPECT_EQ(reg.calls[int(Routine::SUPST)] - before, 5);
    expect_rel(ps2, ps, 1e-12, "same root");

    // a start at or below 700 Pa begins at 700 Pa and finds the same root
    double ps3 = -5.0;
    PP7R(P, T, XA, X1, X2, ps3, dv, uv);
    expect_rel(ps3, ps, 1e-10, "from 700 Pa");
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(s.report, "");
}

TEST_F(Mixture, VapourPartialPressureOfNearlyPureAir) {
    ASSERT_TRUE(brine_setup());
    const double P = 2.0e5, T = 30.0, XA = 0.9999;
    double ps = 1234.0, dv = 0, uv = 7;
    const i64 before = reg.calls[int(Routine::SUPST)];
    PP7R(P, T, XA, 0.0, 0.0, ps, dv, uv);
    EXPECT_EQ(reg.calls[int(Routine::SUPST)], before);
    EXPECT_EQ(uv, 0.0);
    const double TK = T + 273.15;
    const double dv_ideal = (18.016 * 28.96 * P / ((28.96 * (1 - XA) + 18.016 * XA) * TK * 8314.56)) * (1 - XA);
    expect_rel(dv, dv_ideal, 1e-15, "DV");
    expect_rel(ps, TK * 8314.56 * dv / 18.016, 1e-15, "PS");
    // the vapour mole fraction times P
    const double xw = (1 - XA) / 18.016 / ((1 - XA) / 18.016 + XA / 28.96);
    expect_rel(ps, xw * P, 1e-12, "PS = xw P");
}

TEST_F(Mixture, VapourPartialPressureWithoutConvergence) {
    ASSERT_TRUE(brine_setup());
    double ps = 1.0e4, dv = 0, uv = 0;
    PP7R(std::nan(""), 100.0, 0.5, 0.0, 0.0, ps, dv, uv);
    EXPECT_EQ(prm.STEPFAIL, 2);
    EXPECT_EQ(s.report, " NO CONVERGENCE IN SUBROUTINE PP7R\n");
    // 21 Newton steps of two evaluations each
    EXPECT_EQ(reg.calls[int(Routine::SUPST)], 42);
}

TEST_F(Mixture, GasViscosityLimits) {
    const double T = 120.0, P = 1.5e5;
    double dv = 0, uv = 0;
    SUPST(T, 1.0e5, dv, uv);
    double vs = 0, vg = 0;
    VISS(T, P, dv, vs);
    VISCO(T, P, 0.0, dv, vg);
    EXPECT_NEAR(vg, vs, 1e-15 * vs);

    const double TK = T + 273.15;
    const double TSA = TK / 97.0;
    const double OMA = (1.188 - 0.051 * TSA) / TSA;
    const double VA = COVIS(TSA, 3.617, OMA, 28.96, 97.0);
    expect_rel(VA, 2.6693e-5 * std::sqrt(97.0 * TSA * 28.96) / (TSA * OMA * 3.617 * 3.617), 1e-15, "COVIS");
    VISCO(T, P, 1.0, dv, vg);
    EXPECT_NEAR(vg, VA / 10.0, 1e-15 * vg);
    // air at 20 degrees is near 1.8e-5 Pa s
    VISCO(20.0, 1.0e5, 1.0, 0.0, vg);
    EXPECT_NEAR(vg, 1.8e-5, 0.1e-5);
    // a mixture lies between its components here
    double vmix = 0;
    VISCO(T, P, 0.5, dv, vmix);
    EXPECT_GT(vmix, std::min(vs, VA / 10));
    EXPECT_LT(vmix, std::max(vs, VA / 10) * 1.2);
}

TEST_F(Mixture, GasViscosityAtZeroDegreesStopsTheRun) {
    double vg = 3.0;
    EXPECT_EQ(s.call([&] { VISCO(0.0, 1.0e5, 0.5, 0.01, vg); }), 1);
    EXPECT_EQ(vg, 3.0);
    EXPECT_NE(s.report.find(" ***** GAS VISCOSITY (VISCO) REQUESTED AT T = 0 DEG-C, WHERE THE KINETIC THEORY HAS NO VALUE"
                            " --- STOP EXECUTION *****\n"),
              std::string::npos)
        << s.report;
    EXPECT_EQ(s.call([&] { VISCO(1.0e-12, 1.0e5, 0.5, 0.01, vg); }), -1);
}

}  // namespace
