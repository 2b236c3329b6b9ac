// Generation-rate time tables: the search of a time in the table, the three
// rules of MOP(12) for the rate over a time step, the enthalpy of flagged
// tables and the failure of a step that leaves the table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qxf/ttab.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

class Ttab : public ::testing::Test {
protected:
    qxtest::Session s{"ttab"};
    std::string vers;
    // the item's points start after this offset (a table of an earlier item
    // lies before them)
    static constexpr i64 kOff = 3;

    void SetUp() override { attach_memory_output(U_VERS, &vers); }

    // Item 1 with its times, rates and (flagged tables) enthalpies.
    void table(const std::vector<double>& t, const std::vector<double>& q, const std::vector<double>& h = {}) {
        prm.NOGN = 1;
        gen.GNAME(1).set("A11 1");
        gen.SOURCE(1).set("WEL 1");
        gen.GTABN(1) = i64(t.size());
        gen.GTABOFF(1) = kOff;
        for (i64 i = 1; i <= kOff; ++i) gen.GTIME(i) = 1.0e9;  // not this item's
        for (std::size_t i = 0; i < t.size(); ++i) {
            gen.GTIME(kOff + i64(i) + 1) = t[i];
            gen.GRATE(kOff + i64(i) + 1) = q[i];
            if (!h.empty()) gen.GENTH(kOff + i64(i) + 1) = h[i];
        }
    }
    struct Result {
        double gx, ex;
        i64 stepfail;
    };
    // TTAB over [t0, t0 + dt] with rule `mop12`; EX starts at 777.
    Result over(double t0, double dt, i64 mop12, char flag) {
        prm.SUMTIM = t0;
        prm.DELTEX = dt;
        prm.MOP(12) = mop12;
        prm.STEPFAIL = 0;
        Result r{-1.0, 777.0, 0};
        EXPECT_EQ(s.call([&] { TTAB(1, gen.GTABN(1), flag, r.gx, r.ex, 1); }), -1);
        r.stepfail = prm.STEPFAIL;
        return r;
    }
};

TEST_F(Ttab, FindlLocatesTheIntervalOfATime) {
    table({0, 10, 20, 30}, {0, 0, 0, 0});
    struct Case {
        double t;
        i64 ilook;
    };
    // a table time gives its own point, the last time the point before it
    const Case cases[] = {{0, 1}, {5, 1}, {10, 2}, {15, 2}, {20, 3}, {25, 3}, {30, 3}};
    for (const Case& c : cases) {
        gen.TLOOK = c.t;
        gen.NLOOK = 4;
        gen.FOUND = 16;
        FINDL(kOff);
        EXPECT_EQ(gen.FOUND, 16) << c.t;
        EXPECT_EQ(gen.ILOOK, c.ilook) << c.t;
    }
    gen.TLOOK = 30.5;
    FINDL(kOff);
    EXPECT_EQ(gen.FOUND, 0);
    EXPECT_EQ(s.report, " 0.305000E+02 IS OUTSIDE THE RANGE  ( 0.0000E+00, 0.3000E+02)\n");
}

TEST_F(Ttab, LinearRuleAveragesTheInterpolationsAtBothEnds) {
    table({0, 10, 20}, {0, 10, 30}, {1000, 2000, 4000});
    // rate 5 at t = 5 and 20 at t = 15; enthalpy 1500 and 3000
    Result r = over(5, 10, 0, 'E');
    EXPECT_EQ(r.stepfail, 0);
    EXPECT_DOUBLE_EQ(r.gx, 12.5);
    EXPECT_DOUBLE_EQ(r.ex, 2250.0);
    // blank flag: the enthalpy is not touched
    r = over(5, 10, 0, ' ');
    EXPECT_DOUBLE_EQ(r.gx, 12.5);
    EXPECT_EQ(r.ex, 777.0);
}

TEST_F(Ttab, StepRuleAcrossAJumpAppliesTheMeanOfBothSteps) {
    table({0, 10, 20}, {1, 3, 3}, {100, 300, 300});
    Result r = over(5, 10, 1, 'E');
    EXPECT_EQ(r.gx, 2.0);
    EXPECT_EQ(r.ex, 200.0);
    r = over(5, 10, 1, ' ');
    EXPECT_EQ(r.gx, 2.0);
    EXPECT_EQ(r.ex, 777.0);
    // within one interval the step value itself
    r = over(11, 2, 1, 'E');
    EXPECT_EQ(r.gx, 3.0);
    EXPECT_EQ(r.ex, 300.0);
}

TEST_F(Ttab, IntegralRuleOverThreeIntervals) {
    table({0, 10, 20, 30, 40}, {1, 2, 3, 4, 5}, {100, 200, 300, 400, 500});
    // [5,25]: 5 s at rate 1, the full interval [10,20] at rate 2, 5 s at rate 3
    Result r = over(5, 20, 2, 'E');
    EXPECT_EQ(r.stepfail, 0);
    EXPECT_DOUBLE_EQ(r.gx, (5 * 1 + 10 * 2 + 5 * 3) / 20.0);
    EXPECT_DOUBLE_EQ(r.ex, (5 * 1 * 100 + 10 * 2 * 200 + 5 * 3 * 300) / 40.0);  // rate-weighted
    // blank flag: no enthalpy of the table
    r = over(5, 20, 2, ' ');
    EXPECT_DOUBLE_EQ(r.gx, 2.0);
    EXPECT_EQ(r.ex, 0.0);
    // a step within one interval takes its step value
    r = over(21, 5, 2, 'E');
    EXPECT_EQ(r.gx, 3.0);
    EXPECT_EQ(r.ex, 300.0);
    r = over(21, 5, 2, ' ');
    EXPECT_EQ(r.ex, 777.0);
    // a step ending on an inner table time has no part in the next interval
    r = over(15, 15, 2, 'E');
    EXPECT_DOUBLE_EQ(r.gx, (5 * 2 + 10 * 3) / 15.0);
}

TEST_F(Ttab, IntegralRuleWithZeroRatesKeepsTheEnthalpyZero) {
    table({0, 10, 20}, {0, 0, 0}, {100, 200, 300});
    const Result r = over(5, 10, 2, 'E');
    EXPECT_EQ(r.gx, 0.0);
    EXPECT_EQ(r.ex, 0.0);
}

TEST_F(Ttab, StepEndingOnTheLastTableTimeIsInside) {
    table({0, 10, 20}, {0, 10, 30}, {1000, 2000, 4000});
    for (i64 rule : {0, 1, 2}) {
        const Result r = over(15, 5, rule, 'E');
        EXPECT_EQ(r.stepfail, 0) << rule;
        EXPECT_TRUE(std::isfinite(r.gx)) << rule;
    }
    EXPECT_DOUBLE_EQ(over(15, 5, 0, 'E').gx, 0.5 * (20 + 30));
    EXPECT_EQ(s.report, "");
}

TEST_F(Ttab, JumpAtOneTimeGivesAFiniteRate) {
    // two points at t = 10 describe a jump from 1 to 3
    table({0, 10, 10, 20}, {1, 1, 3, 3});
    const Result r = over(5, 5, 0, ' ');
    ASSERT_TRUE(std::isfinite(r.gx));
    EXPECT_EQ(r.gx, 1.0);
}

TEST_F(Ttab, StepLeavingTheTableFails) {
    table({0, 10, 20}, {0, 10, 30}, {1000, 2000, 4000});
    prm.KCYC = 7;
    struct Case {
        double t0, dt;
        const char* findl;
    };
    const Case cases[] = {
        {15, 10, " 0.250000E+02 IS OUTSIDE THE RANGE  ( 0.0000E+00, 0.2000E+02)\n"},  // end beyond the table
        {-5, 10, " -.500000E+01 IS OUTSIDE THE RANGE  ( 0.0000E+00, 0.2000E+02)\n"},  // start before it
    };
    for (const Case& c : cases)
        for (i64 rule : {0, 1, 2}) {
            s.report.clear();
            const Result r = over(c.t0, c.dt, rule, 'E');
            EXPECT_EQ(r.stepfail, 3);
            EXPECT_EQ(s.report, std::string(c.findl) +
                                    " AT KCYC =    7 EXCEED GENERATION TIME TABLE AT ELEMENT A11 1 (SOURCE WEL 1) -- WILL"
                                    " REDUCE DELTE\n")
                << c.t0 << " rule " << rule;
        }
}

TEST_F(Ttab, VersionRecordsInOrderOfFirstCall) {
    table({0, 10, 20}, {0, 10, 30}, {1000, 2000, 4000});
    over(5, 10, 0, 'E');
    over(5, 10, 0, 'E');
    const std::string want =
        "      TTAB     1.0       5 November  1997      Interpolate sink/source rates and enthalpies from tables.\n"
        "      FINDL    1.0      22 JANUARY   1990      INTERPOLATE FROM A TABLE OF TIME-DEPENDENT DATA\n"
        "      QINTER   1.0      22 JANUARY   1990      PERFORM LINEAR INTERPOLATION\n"
        "      HINTER   1.0      22 JANUARY   1990      PERFORM LINEAR INTERPOLATION\n";
    EXPECT_EQ(vers, want);
    EXPECT_EQ(reg.calls[int(Routine::TTAB)], 2);
    EXPECT_EQ(reg.calls[int(Routine::FINDL)], 4);
}

}  // namespace
