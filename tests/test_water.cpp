// Water and steam properties: the check values of the 1967 formulation,
// the range tests with their messages, and the closed-form correlations.
#include <gtest/gtest.h>

#include <cmath>

#include "qxf/water.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

// Checks the water and steam routines against fixed reference numbers, against correlations
// written out again in the tests, and against the messages they give for input outside their
// range. The fixture opens a session and then ties the VERS and SAVE units to strings, so that
// version records and stray writes to SAVE can be read as text. The routines hand results back
// through reference arguments and signal failure through prm.STEPFAIL and a line in s.report. The
// tests therefore look at all three: outputs, flag and report.
class Water : public ::testing::Test {
protected:
    qxtest::Session s{"water"};
    std::string vers, save;
    void SetUp() override {
        attach_memory_output(U_VERS, &vers);
        attach_memory_output(U_SAVE, &save);
    }
};

// The tolerance scales with `want`, so a wanted value of zero would demand exact equality. A NaN
// in `got` fails too, because no comparison with NaN is true.
void expect_rel(double got, double want, double tol, const char* what) {
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": got " << got << " want " << want;
}

TEST_F(Water, SaturationLineReproducesCheckValues) {
    const struct {
        double T, ps;
    } cases[] = {{1, 6.5661912769e+02},   {25, 3.1659900046e+03},  {100, 1.0132526197e+05}, {200, 1.5548802447e+06},
                 {300, 8.5926919979e+06}, {374, 2.2080522796e+07}, {500, 1.0884382513e+08}};
    for (const auto& c : cases) {
        // No saturation pressure is negative, so a call that leaves ps unwritten fails the
        // comparison.
        double ps = -1;
        SAT(c.T, ps);
        expect_rel(ps, c.ps, 1e-9, "SAT");
    }
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(s.report, "");
}

TEST_F(Water, LiquidReproducesCheckValues) {
    const struct {
        double T, P, d, u;
    } cases[] = {{25, 1.0e5, 9.9715969669e+02, 1.0475610355e+05},
                 {100, 1.0e6, 9.5855591213e+02, 4.1869540534e+05},
                 {200, 5.0e6, 8.6733503806e+02, 8.4802573363e+05},
                 {300, 2.0e7, 7.3496675545e+02, 1.3070513857e+06},
                 {350, 2.0e7, 6.0018255005e+02, 1.6138537923e+06}};
    for (const auto& c : cases) {
        double d = 0, u = 0;
        COWAT(c.T, c.P, d, u);
        expect_rel(d, c.d, 1e-9, "COWAT density");
        expect_rel(u, c.u, 1e-9, "COWAT energy");
    }
    EXPECT_EQ(prm.STEPFAIL, 0);
}

TEST_F(Water, VapourReproducesCheckValues) {
    const struct {
        double T, P, d, u;
    } cases[] = {{25, 1.0e3, 7.2706452139e-03, 2.4103528900e+06}, {100, 5.0e4, 2.9256168017e-01, 2.5116532064e+06},
                 {100, 5.0, 2.9033926116e-05, 2.5165346505e+06},  {200, 1.0e6, 4.8563071959e+00, 2.6208698720e+06},
                 {300, 5.0e6, 2.2074632790e+01, 2.6990046395e+06}, {400, 1.0e7, 3.7867084093e+01, 2.8358443764e+06}};
    for (const auto& c : cases) {
        double d = 0, u = 0;
        SUPST(c.T, c.P, d, u);
        expect_rel(d, c.d, 1e-9, "SUPST density");
        expect_rel(u, c.u, 1e-9, "SUPST energy");
    }
}

TEST_F(Water, VapourStaysFiniteAtTinyPartialPressures) {
    for (double p : {1.0, 1.0e-2, 1.0e-4}) {
        for (double T : {1.0, 25.0, 150.0, 400.0}) {
            double d = 0, u = 0;
            SUPST(T, p, d, u);
            ASSERT_TRUE(std::isfinite(d) && std::isfinite(u)) << T << " " << p;
            // ideal gas in the limit of low pressure
            expect_rel(d, p * 18.016 / (8314.56 * (T + 273.15)), 2e-3, "ideal-gas limit");
            EXPECT_GT(u, 2.3e6);
        }
    }
    EXPECT_EQ(prm.STEPFAIL, 0);
}

TEST_F(Water, SaturationRangeLimitsAndFailureMessage) {
    double ps = -7;
    SAT(1.0, ps);
    EXPECT_GT(ps, 0);
    SAT(500.0, ps);
    EXPECT_GT(ps, 1e8);
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(s.report, "");

    // The first two values miss the limits 1 and 500 by 0.001. NaN needs a range test that rejects
    // whatever is not inside, since T < 1 and T > 500 are both false for it.
    for (double T : {0.999, 500.001, -20.0, std::nan("")}) {
        // Cleared on each pass, so that the flag seen below comes from this call and not from the
        // one before.
        prm.STEPFAIL = 0;
        ps = -7;
        SAT(T, ps);
        EXPECT_EQ(prm.STEPFAIL, 2) << T;
        EXPECT_EQ(ps, -7) << "PS must stay untouched";
    }
    const std::string first_two =
        " TEMPERATURE = 0.999000E+00  OUT OF RANGE IN SAT \n"
        " TEMPERATURE = 0.500001E+03  OUT OF RANGE IN SAT \n";
    // The report gathers the messages of all four calls; only the first two are compared, which
    // leaves the text printed for NaN open.
    EXPECT_EQ(s.report.substr(0, first_two.size()), first_two);
}

TEST_F(Water, LiquidFailureGoesToTheReportButNeverIntoSave) {
    // at high temperature and low pressure the square-root argument of the
    // liquid equations turns negative
    double d = 11, u = 12;
    COWAT(400.0, 1.0e5, d, u);
    EXPECT_EQ(prm.STEPFAIL, 2);
    // The different starting values 11 and 12 show that neither output is written when the call
    // fails.
    EXPECT_EQ(d, 11);
    EXPECT_EQ(u, 12);
    EXPECT_EQ(s.report, " TEMPERATURE = 0.400000E+03  OUT OF RANGE IN COWAT\n");
    // SAVE only ever receives a complete restart file
    EXPECT_EQ(save, "");
}

TEST_F(Water, LiquidAtReferenceConditionsAndBoilingPoint) {
    double ps = 0;
    SAT(100.0, ps);
    // The check value 101325.26 lies about 5 Pa below this rounded figure, hence the margin of 10
    // Pa.
    EXPECT_NEAR(ps, 1.0133e5, 10.0);
    double d = 0, u = 0;
    COWAT(25.0, 1.0e5, d, u);
    EXPECT_NEAR(d, 997.0, 0.5);
}

TEST_F(Water, ViscosityCorrelations) {
    double vw = 0;
    VISW(20.0, 1.0e5, 2337.0, vw);
    EXPECT_NEAR(vw, 1.0e-3, 0.03e-3);
    // the pressure correction is measured from the given saturation pressure
    double vw0 = 0, vw1 = 0;
    VISW(80.0, 5.0e6, 5.0e6, vw0);
    VISW(80.0, 6.0e6, 5.0e6, vw1);
    // Dividing by the viscosity at P = PS cancels the temperature factor and leaves the correction
    // alone: 1e6 Pa above saturation at 80 degrees gives about 1.000504.
    expect_rel(vw1 / vw0, 1.0 + 1.0e-11 * 1.0467 * (80.0 - 31.85) * 1.0e6, 1e-14, "VISW pressure factor");
    const double base = 1.0e-7 * 241.4 * std::pow(10.0, 247.8 / (80.0 + 133.15));
    expect_rel(vw0, base, 1e-13, "VISW at P = PS");

    // the vapour formula switches above 350 degrees; the first branch includes 350
    double lo = 0, hi = 0, at = 0;
    const double D = 100.0;
    VISS(350.0, 0.0, D, at);
    VISS(350.000001, 0.0, D, hi);
    VISS(349.999999, 0.0, D, lo);
    // At D = 100 this branch gives 243.55e-7 and the upper one about 265.02e-7, so the result at
    // exactly 350 tells which branch was taken.
    expect_rel(at, 1.0e-7 * (80.4 + 0.407 * 350.0 - D * 1.0e-3 * (1858.0 - 5.9 * 350.0)), 1e-14, "VISS at 350");
    const double v1 = 80.4 + 0.407 * 350.000001;
    expect_rel(hi, 1.0e-7 * (v1 + 0.353 * D + 6.765e-4 * D * D + 1.021e-7 * D * D * D), 1e-14, "VISS above 350");
    // The jump between the branches is about 2.1e-6, far more than this tolerance, so `lo` and
    // `at` must come from the same formula.
    EXPECT_NEAR(lo, at, 1e-12);
    // the pressure argument is ignored
    double a = 0, b = 0;
    VISS(150.0, 1.0, 2.5, a);
    VISS(150.0, 1.0e7, 2.5, b);
    EXPECT_EQ(a, b);
}

TEST_F(Water, SurfaceTension) {
    double st = -1;
    SIGMA(374.15, st);
    EXPECT_EQ(st, 0.0);
    SIGMA(400.0, st);
    EXPECT_EQ(st, 0.0);
    SIGMA(374.14, st);
    EXPECT_GT(st, 0.0);
    SIGMA(25.0, st);
    EXPECT_NEAR(st, 0.0720, 0.0005);
    // Distance from the critical temperature divided by 647.3 K: at 100 degrees tau is about
    // 0.4235 and the tension about 0.0589 N/m.
    const double tau = (374.15 - 100.0) / 647.3;
    SIGMA(100.0, st);
    expect_rel(st, 0.2358 * std::pow(tau, 1.256) * (1.0 - 0.625 * tau), 1e-15, "SIGMA");
}

TEST_F(Water, EachRoutineRegistersOnce) {
    double a, b;
    for (int i = 0; i < 3; ++i) {
        SAT(50.0, a);
        COWAT(50.0, 1e5, a, b);
        SUPST(150.0, 1e5, a, b);
        VISW(50.0, 1e5, 1e4, a);
        VISS(150.0, 1e5, 0.5, a);
        SIGMA(50.0, a);
    }
    // The counter rises with each call, while the version record is written at the first call
    // only: three rounds give a count of 3 but six lines in all.
    EXPECT_EQ(reg.calls[int(Routine::SAT)], 3);
    EXPECT_EQ(reg.calls[int(Routine::SUPST)], 3);
    int lines = 0;
    for (char c : vers) lines += c == '\n';
    EXPECT_EQ(lines, 6);
    // The blanks around each name are part of the match, so a name inside a longer word of a
    // description does not count.
    for (const char* name : {"      SAT      ", "      COWAT    ", "      SUPST    ", "      VISW     ", "      VISS     ", "      SIGMA    "})
        EXPECT_NE(vers.find(name), std::string::npos) << name;
}

}  // namespace
