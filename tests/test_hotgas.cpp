// Hot single-phase gas: the stored values of the absent liquid where the
// compressed-liquid equations have no result (a dry gas at low pressure
// above about 324 degrees), and the same values as before wherever they
// have one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qxf/water.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

class HotGas : public ::testing::Test {
protected:
    qxtest::Session s{"hotgas"};
    std::string vers, save;

    void SetUp() override {
        attach_memory_output(U_VERS, &vers);
        attach_memory_output(U_SAVE, &save);
        qxfix::radeq_defaults();
        qxfix::one_rock(0.3);
        qxfix::radeq_sizes();
    }
    void restart() {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        vers.clear();
        save.clear();
        SetUp();
    }
    void gas_element(double P, double XAIR, double T) {
        elm.ELEM(1).set("GAS 1");
        elm.MATERIAL(1) = 1;
        elm.POROSITY(1) = 0.3;
        const double v[6] = {P, 0.0, 1.0e-8, 1.0e-9, XAIR, T};
        for (i64 k = 1; k <= 6; ++k) elm.X(k) = v[k - 1];
        prm.NEL = prm.NELA = 1;
    }
    int call_eos() {
        return s.call([] { EOS(); });
    }
    double sp(i64 set, i64 p, i64 i) const { return elm.SECPAR(sp_phase(1, set, p, i)); }
};

bool out_of_range_message(const std::string& text) { return text.find("OUT OF RANGE") != std::string::npos; }

// The liquid state that stands for (T, P) where COWAT has no result there.
void nearest_state(double T, double P, double& TL, double& PL) {
    TL = std::fmin(T, 350.0);
    double ps = 0.0;
    SAT(TL, ps);
    PL = std::fmax(P, ps);
}

// ------------------------------------------------------------ the routines

TEST_F(HotGas, RangeCheckAgreesWithTheLiquidRoutine) {
    // on both sides of the limit at low pressure, along the saturation line
    // and beyond the critical temperature
    const struct {
        double T, P;
    } cases[] = {{25, 1.0e5},      {300, 1.0e5},    {324.0, 1.0e5}, {324.6, 1.0e5}, {325, 1.0e5},  {350, 1.0e5},
                 {450, 1.0e5},     {325.5, 1.0e6},  {326.5, 1.0e6}, {330, 1.0e6},   {400, 1.0e6},  {340, 1.4605e7},
                 {350, 1.6535e7},  {370, 2.0e7},    {374.15, 2.212e7}, {400, 2.5e7}, {450, 1.0e8}, {1.0, -5.0e7}};
    for (const auto& c : cases) {
        restart();
        const bool has = cowat_has_result(c.T, c.P);
        EXPECT_EQ(prm.STEPFAIL, SF_NONE);
        EXPECT_EQ(s.report, "") << "the check is quiet";
        double d = -1, u = -1;
        COWAT(c.T, c.P, d, u);
        EXPECT_EQ(prm.STEPFAIL == SF_NONE, has) << "T=" << c.T << " P=" << c.P;
        EXPECT_EQ(out_of_range_message(s.report), !has) << "T=" << c.T << " P=" << c.P;
    }
}

TEST_F(HotGas, LimitOfTheLiquidEquationsAtLowPressure) {
    // the first temperature without a result, to 0.01 degree
    const struct {
        double P, from;
    } cases[] = {{1.0e5, 324.31}, {1.0e6, 325.91}};
    for (const auto& c : cases) {
        EXPECT_TRUE(cowat_has_result(c.from - 0.01, c.P)) << c.P;
        EXPECT_FALSE(cowat_has_result(c.from, c.P)) << c.P;
    }
}

TEST_F(HotGas, NearestValidLiquidState) {
    const struct {
        double T, P;
        bool has;  // COWAT has a result at (T, P)
    } cases[] = {{100, 1.0e5, true},    {300, 1.0e5, true},   {324.3, 1.0e5, true},  {324.4, 1.0e5, false},
                 {340, 1.0e5, false},   {350, 1.0e5, false},  {400, 1.0e5, false},   {450, 1.0e5, false},
                 {500, 1.0e5, false},   {320, 1.0e6, true},   {330, 1.0e6, false},   {450, 1.0e6, false},
                 {360, 1.9e7, true},    {400, 2.0e7, false},  {450, 1.0e8, true}};
    for (const auto& c : cases) {
        restart();
        ASSERT_EQ(cowat_has_result(c.T, c.P), c.has) << "case table: T=" << c.T << " P=" << c.P;
        double d = -1, u = -1;
        liquid_nearest_valid(c.T, c.P, d, u);
        EXPECT_EQ(prm.STEPFAIL, SF_NONE) << c.T;
        EXPECT_EQ(s.report, "") << c.T;
        EXPECT_EQ(save, "") << c.T;
        double TL = c.T, PL = c.P;
        if (!c.has) nearest_state(c.T, c.P, TL, PL);
        double dw = -2, uw = -2;
        COWAT(TL, PL, dw, uw);
        ASSERT_EQ(prm.STEPFAIL, SF_NONE);
        EXPECT_EQ(d, dw) << "T=" << c.T << " P=" << c.P;  // the same bits
        EXPECT_EQ(u, uw) << "T=" << c.T << " P=" << c.P;
        EXPECT_TRUE(std::isfinite(d) && d > 0.0) << c.T;
        if (!c.has) {
            EXPECT_LE(TL, 350.0);
            EXPECT_GE(PL, c.P);
            EXPECT_GT(d, 500.0) << "a compressed liquid";
            EXPECT_LT(d, 700.0);
        }
    }
    // a temperature that is not a number still fails as the liquid routine does
    restart();
    double d = 1, u = 1;
    liquid_nearest_valid(std::nan(""), 1.0e5, d, u);
    EXPECT_EQ(prm.STEPFAIL, SF_PROPERTY);
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(out_of_range_message(s.report));
}

TEST_F(HotGas, NearestStateAboveTheLiquidRegionIsHeldAtItsEdge) {
    // above 350 degrees the values no longer change with temperature, and
    // they change with pressure only where it exceeds the saturation pressure
    double d1, u1, d2, u2, d3, u3;
    liquid_nearest_valid(360.0, 1.0e5, d1, u1);
    liquid_nearest_valid(480.0, 2.0e6, d2, u2);
    liquid_nearest_valid(400.0, 2.0e7, d3, u3);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(u1, u2);
    double dw, uw;
    COWAT(350.0, 2.0e7, dw, uw);
    EXPECT_EQ(d3, dw);
    EXPECT_GT(d3, d1) << "more compressed";
    EXPECT_EQ(prm.STEPFAIL, SF_NONE);
}

// --------------------------------------------------- the gas state of EOS

struct GasCase {
    double P, XAIR, T;
};

TEST_F(HotGas, GasElementIsEvaluatedThroughTheLimit) {
    const GasCase cases[] = {
        {1.0e5, 0.0, 300},   {1.0e5, 0.0, 320},   {1.0e5, 0.0, 325},   {1.0e5, 0.0, 350},   {1.0e5, 0.0, 400},
        {1.0e5, 0.0, 450},   {1.0e6, 0.0, 300},   {1.0e6, 0.0, 325},   {1.0e6, 0.0, 330},   {1.0e6, 0.0, 350},
        {1.0e6, 0.0, 400},   {1.0e6, 0.0, 450},   {1.0e5, 0.3, 325},   {1.0e5, 0.3, 400},   {1.0e6, 0.3, 450},
    };
    for (const auto& c : cases) {
        restart();
        const std::string what = "P=" + std::to_string(c.P) + " XAIR=" + std::to_string(c.XAIR) + " T=" + std::to_string(c.T);
        gas_element(c.P, c.XAIR, c.T);
        prm.KC = 0;
        ASSERT_EQ(call_eos(), -1) << what << "\n" << s.report;
        ASSERT_EQ(prm.STEPFAIL, SF_NONE) << what << "\n" << s.report;
        EXPECT_FALSE(out_of_range_message(s.report)) << what;
        EXPECT_EQ(save, "") << what;
        ASSERT_EQ(sp(1, PH_GAS, PB_S), 1.0) << what;
        // every set: the liquid density is the liquid routine's at the set's
        // own state, or at the nearest state where that has a result
        for (i64 set = 1; set <= prm.NEQ1; ++set) {
            const double T = elm.SECPAR(sp_temp(1, set));
            const double P = c.P + (set == 2 ? elm.XINC(1) : 0.0);
            const double rho = sp(set, PH_LIQ, PB_RHO);
            EXPECT_TRUE(std::isfinite(rho) && rho > 0.0) << what << " set " << set;
            double TL = T, PL = P;
            if (!cowat_has_result(T, P)) nearest_state(T, P, TL, PL);
            double dw, uw;
            COWAT(TL, PL, dw, uw);
            EXPECT_EQ(rho, dw) << what << " set " << set;
            EXPECT_EQ(sp(set, PH_LIQ, PB_S), 0.0);
            EXPECT_TRUE(std::isfinite(sp(set, PH_GAS, PB_RHO)) && sp(set, PH_GAS, PB_RHO) > 0.0) << what;
            EXPECT_TRUE(std::isfinite(sp(set, PH_GAS, PB_H))) << what;
            EXPECT_TRUE(std::isfinite(sp(set, PH_GAS, PB_VIS)) && sp(set, PH_GAS, PB_VIS) > 0.0) << what;
        }
        // and the next iteration at a slightly hotter state evaluates too
        elm.DX(6) = 5.0;
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = 1;
        s.report.clear();
        ASSERT_EQ(call_eos(), -1) << what;
        EXPECT_EQ(prm.STEPFAIL, SF_NONE) << what << "\n" << s.report;
        EXPECT_EQ(sp(1, PH_GAS, PB_S), 1.0) << what;
        EXPECT_EQ(elm.SECPAR(sp_temp(1, 1)), c.T + 5.0);
    }
}

TEST_F(HotGas, BelowTheLimitTheAbsentLiquidIsAsBefore) {
    // where the liquid routine has a result at the gas element's state, the
    // stored density is that result, for every set
    const GasCase cases[] = {{1.0e5, 0.0, 150}, {1.0e5, 0.0, 324}, {1.0e6, 0.0, 325.5}, {1.0e6, 0.5, 250}};
    for (const auto& c : cases) {
        restart();
        gas_element(c.P, c.XAIR, c.T);
        prm.KC = 0;
        ASSERT_EQ(call_eos(), -1);
        ASSERT_EQ(prm.STEPFAIL, SF_NONE);
        ASSERT_EQ(sp(1, PH_GAS, PB_S), 1.0);
        for (i64 set = 1; set <= prm.NEQ1; ++set) {
            const double T = elm.SECPAR(sp_temp(1, set));
            const double P = c.P + (set == 2 ? elm.XINC(1) : 0.0);
            ASSERT_TRUE(cowat_has_result(T, P)) << "case table: T=" << T;
            double dw, uw;
            COWAT(T, P, dw, uw);
            EXPECT_EQ(sp(set, PH_LIQ, PB_RHO), dw) << "T=" << c.T << " set " << set;
        }
    }
}

TEST_F(HotGas, LiquidStatesStillFailWhereTheLiquidIsPresent) {
    // only the absent liquid of a gas is taken elsewhere: a liquid element
    // whose iterate leaves the liquid equations' range still fails the step
    elm.ELEM(1).set("LIQ 1");
    elm.MATERIAL(1) = 1;
    elm.POROSITY(1) = 0.3;
    const double v[6] = {2.15e7, 0.0, 0.0, 0.0, 0.0, 300.0};
    for (i64 k = 1; k <= 6; ++k) elm.X(k) = v[k - 1];
    prm.NEL = prm.NELA = 1;
    prm.KC = 0;
    ASSERT_EQ(call_eos(), -1);
    ASSERT_EQ(prm.STEPFAIL, SF_NONE);
    ASSERT_EQ(sp(1, PH_GAS, PB_S), 0.0);
    elm.DX(6) = 70.0;  // 370 degrees at 21.5 MPa: above the saturation pressure
    ASSERT_FALSE(cowat_has_result(370.0, 2.15e7));
    prm.KC = 1;
    prm.KCYC = 1;
    prm.ITER = 1;
    s.report.clear();
    ASSERT_EQ(call_eos(), -1);
    EXPECT_EQ(prm.STEPFAIL, SF_PROPERTY);
    EXPECT_TRUE(s.report.find(" TEMPERATURE = 0.370000E+03  OUT OF RANGE IN COWAT\n") != std::string::npos) << s.report;
}

}  // namespace
