// The time-step cycle: step control of TSTEP and CONVER (printout times,
// DTAFTER, doubling, DELTMX, TIMAX, the step list), the update of the
// primary variables and porosities, and the start of a retried attempt
// after a step reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "qxf/cycit.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

// ------------------------------------------------------------------ TSTEP

struct TstepCase {
    const char* name;
    // Copied to PRTIME, whose index starts at 1. The order is kept as given, since one case
    // depends on an unsorted list.
    std::vector<double> times;
    // A dtafter of 0 sets no limit on the step that follows a printout time.
    double dtafter, sumtim, delt;
    double want_delt;
    i64 want_flag;
};

// TSTEP cuts a step that would reach or pass the next printout time and raises PRTFLAG when the
// step ends on one. From 8 with a step of 5 and a printout at 10, the step becomes 2 and the flag
// 1. DTAFTER applies first: at 10, a step of 15 is limited to 12, which still passes 20, so it
// ends as 10 with the flag set. In the unsorted list the entry 5 lies behind time 10 and is passed
// over in favour of 20.
TEST(Tstep, ShortensStepsOntoPrintoutTimes) {
    const TstepCase cases[] = {
        {"no printout time within the step", {10, 20}, 0, 0, 5, 5, 0},
        {"a printout time inside the step", {10, 20}, 0, 8, 5, 2, 1},
        {"a printout time exactly at the end of the step", {10, 20}, 0, 5, 5, 5, 1},
        {"between two printout times", {10, 20}, 0, 15, 10, 5, 1},
        {"after the last printout time", {10, 20}, 0, 25, 100, 100, 0},
        {"on the last printout time", {10, 20}, 0, 20, 100, 100, 0},
        {"on a printout time: DTAFTER limits the step", {10, 20}, 1, 10, 8, 1, 0},
        {"on a printout time: DTAFTER above the step leaves it", {10, 20}, 3, 10, 2, 2, 0},
        {"on a printout time: DTAFTER still reaching the next one", {10, 20}, 12, 10, 15, 10, 1},
        {"on a printout time without DTAFTER: up to the next one", {10, 20}, 0, 10, 15, 10, 1},
        {"on a printout time: ending exactly on the next one", {10, 20}, 0, 10, 10, 10, 1},
        {"a list out of order never gives a negative step", {10, 5, 20}, 0, 10, 50, 10, 1},
    };
    for (const TstepCase& c : cases) {
        qxtest::Session s("tstep");
        prm.NPRTIM = i64(c.times.size());
        for (std::size_t i = 0; i < c.times.size(); ++i) prm.PRTIME(i64(i) + 1) = c.times[i];
        prm.DTAFTER = c.dtafter;
        prm.SUMTIM = c.sumtim;
        prm.DELT = c.delt;
        // Cleared before the call, so a 1 found afterwards was set by TSTEP itself.
        cyc.PRTFLAG = 0;
        ASSERT_EQ(s.call([] { TSTEP(); }), -1) << c.name;
        // Exact comparison works because these times and steps are whole numbers, which doubles
        // hold without rounding.
        EXPECT_EQ(prm.DELT, c.want_delt) << c.name;
        EXPECT_EQ(cyc.PRTFLAG, c.want_flag) << c.name;
    }
}

TEST(Tstep, StepAfterAPrintoutTimeStartsThereLimitedToDtafter) {
    // a step shortened onto a printout time, accepted by CONVER: the next
    // attempt starts exactly on that time and TSTEP applies DTAFTER
    qxtest::Session s("tstep-dtafter");
    prm.NPRTIM = 2;
    prm.PRTIME(1) = 6.288225455292035;  // SUMTIM + (PRTIME - SUMTIM) rounds past it
    prm.PRTIME(2) = 100.0;
    prm.DTAFTER = 0.5;
    // With one iteration this makes CONVER double the step of about 5.98 to about 11.97. The 0.5
    // expected at the end can therefore only come from DTAFTER.
    prm.MOP(16) = 2;
    prm.SUMTIM = 0.3033685109329176;
    prm.DELT = 50.0;
    prm.KC = 1;
    ASSERT_EQ(s.call([] { TSTEP(); }), -1);
    EXPECT_EQ(cyc.PRTFLAG, 1);
    // CONVER advances the time by DELTEX, not DELT, so the shortened step has to be handed over
    // between the two calls.
    prm.DELTEX = prm.DELT;
    prm.ITER = 1;
    ASSERT_EQ(s.call([] { CONVER(); }), -1);
    // Adding the step to SUMTIM rounds past the printout time. CONVER has to store the printout
    // time itself, or TSTEP would not find the run standing on it and would not apply DTAFTER.
    EXPECT_EQ(prm.SUMTIM, prm.PRTIME(1)) << "the step ends on the printout time exactly";
    cyc.PRTFLAG = 0;
    ASSERT_EQ(s.call([] { TSTEP(); }), -1);
    EXPECT_EQ(prm.DELT, 0.5);
    EXPECT_EQ(cyc.PRTFLAG, 0);
    EXPECT_NE(qxtest::flushed_file("VERS").find("      TSTEP    1.0       4 MARCH     1991      ADJUST TIME STEPS"),
              std::string::npos);
}

// ----------------------------------------------------------------- CONVER

struct ConverCase {
    const char* name;
    i64 mop16, iter;
    // A timax or deltmx of 0 means that this cap is absent.
    double sumtim, deltex, timax, deltmx;
    double want_delt;
};

// One active element, isothermal (NEQ = 5): enough state for CONVER.
void one_element() {
    // With NEQ equal to NK there is no equation for temperature, so the sixth primary variable is
    // not an unknown.
    prm.NK = 5;
    prm.NEQ = 5;
    derive_sizes();
    prm.NEL = prm.NELA = 1;
    prm.NM = 1;
    elm.MATERIAL(1) = 1;
    elm.POROSITY(1) = 0.3;
}

TEST(Conver, ProposesTheNextStep) {
    // The proposal is the smallest of the kept or doubled step, DELTMX and the time left, which is
    // counted from the end of the accepted step. From 80 with a step of 10 the time becomes 90, so
    // TIMAX = 95 leaves 5: that beats the doubled 20 and a DELTMX of 8, but not a DELTMX of 3.
    const ConverCase cases[] = {
        {"MOP(16) = 2: one iteration doubles", 2, 1, 0, 10, 0, 0, 20},
        {"MOP(16) = 2: two iterations double", 2, 2, 0, 10, 0, 0, 20},
        {"MOP(16) = 2: three iterations keep the step", 2, 3, 0, 10, 0, 0, 10},
        {"MOP(16) = 0 never enlarges the step", 0, 1, 0, 10, 0, 0, 10},
        {"DELTMX caps the doubled step", 2, 1, 0, 10, 0, 15, 15},
        {"DELTMX equal to the doubled step", 2, 1, 0, 10, 0, 20, 20},
        {"TIMAX - SUMTIM caps the doubled step", 2, 1, 80, 10, 95, 0, 5},
        {"TIMAX - SUMTIM caps before DELTMX", 2, 1, 80, 10, 95, 8, 5},
        {"DELTMX below the time left", 2, 1, 80, 10, 95, 3, 3},
        {"the time left equal to the step", 0, 4, 80, 10, 100, 0, 10},
    };
    for (const ConverCase& c : cases) {
        qxtest::Session s("conver-step");
        one_element();
        prm.MOP(16) = c.mop16;
        prm.ITER = c.iter;
        prm.SUMTIM = c.sumtim;
        prm.DELTEX = c.deltex;
        prm.TIMAX = c.timax;
        prm.DELTMX = c.deltmx;
        prm.KC = 1;
        ASSERT_EQ(s.call([] { CONVER(); }), -1) << c.name;
        EXPECT_EQ(prm.SUMTIM, c.sumtim + c.deltex) << c.name;
        EXPECT_EQ(prm.DELT, c.want_delt) << c.name;
    }
}

TEST(Conver, StepListEntriesAndTheirZeroFallback) {
    struct Case {
        const char* name;
        i64 kc, mop16, iter;
        double want;
    };
    // After step KC the entry KC + 1 is taken, so kc = 1 gives 2.0. With kc = 2 the entry is zero,
    // and the usual rule turns the step of 20 into 40, or keeps it when MOP(16) is 0.
    const Case cases[] = {
        {"entry KC+1 of the list", 1, 2, 1, 2.0},
        {"a zero entry falls back to doubling", 2, 2, 1, 40.0},
        {"a zero entry falls back to keeping the step", 2, 0, 1, 20.0},
        {"a later entry", 3, 2, 1, 4.0},
        {"beyond the records of the list", 8, 2, 1, 40.0},
    };
    for (const Case& c : cases) {
        qxtest::Session s("conver-list");
        one_element();
        prm.NSTEPREC = 1;
        const double list[8] = {1.0, 2.0, 0.0, 4.0, 5.0, 6.0, 7.0, 8.0};
        for (i64 i = 1; i <= 8; ++i) prm.STEPLIST(i) = list[i - 1];
        // One record holds eight entries. For kc = 8 the ninth lies outside it, so the step must
        // be the doubled 40 and not this 99.
        prm.STEPLIST(9) = 99.0;  // not part of the one record
        prm.KC = c.kc;
        prm.MOP(16) = c.mop16;
        prm.ITER = c.iter;
        prm.DELTEX = 20.0;
        ASSERT_EQ(s.call([] { CONVER(); }), -1) << c.name;
        EXPECT_EQ(prm.DELT, c.want) << c.name;
    }
}

TEST(Conver, UpdatesPrimaryVariablesAndPorosity) {
    qxtest::Session s("conver-update");
    one_element();
    // NELA stays 1, which makes the second element inactive. It gets the same variables and
    // increments as the first, so a wrong update would show.
    prm.NEL = 2;  // an inactive element is left alone
    mat.EXPAN(1) = 1.0e-4;
    mat.COMPR(1) = 1.0e-8;
    const double x[6] = {1.0e5, 0.1, 1e-6, 1e-7, 1e-5, 20.0};
    const double dx[6] = {1.0e5, 0.01, 1e-7, 1e-8, 1e-6, 7.0};
    for (i64 k = 1; k <= 6; ++k) {
        elm.X(ix_prim(1, k)) = x[k - 1];
        elm.DX(ix_prim(1, k)) = dx[k - 1];
        elm.X(ix_prim(2, k)) = x[k - 1];
        elm.DX(ix_prim(2, k)) = dx[k - 1];
    }
    elm.TLAST(1) = 20.0;
    elm.SECPAR(sp_temp(1, 1)) = 50.0;
    elm.POROSITY(2) = 0.25;
    prm.DELTEX = 3.0;
    prm.ITER = 3;
    ASSERT_EQ(s.call([] { CONVER(); }), -1);
    // The porosity is scaled by 1 + EXPAN x temperature change + COMPR x pressure change. The
    // temperature goes from TLAST = 20 to 50 and the pressure rises by its increment of 1.0e5, so
    // the factor is 1 + 0.003 + 0.001 = 1.004.
    EXPECT_DOUBLE_EQ(elm.POROSITY(1), 0.3 * (1.0 + 30.0 * 1.0e-4 + 1.0e5 * 1.0e-8));
    // PLAST and TLAST move on to the new state, so that the next step measures its changes from
    // here.
    EXPECT_EQ(elm.PLAST(1), 2.0e5);
    EXPECT_EQ(elm.TLAST(1), 50.0);
    for (i64 k = 1; k <= 5; ++k) EXPECT_EQ(elm.X(ix_prim(1, k)), x[k - 1] + dx[k - 1]) << k;
    // The increment of 7 in the sixth place must not be added.
    EXPECT_EQ(elm.X(ix_prim(1, 6)), 20.0) << "isothermal: the temperature is not an unknown";
    EXPECT_EQ(elm.DX(ix_prim(1, 1)), 1.0e5) << "the increments stay for the step line";
    EXPECT_EQ(elm.X(ix_prim(2, 1)), 1.0e5);
    EXPECT_EQ(elm.POROSITY(2), 0.25);
    EXPECT_EQ(prm.SUMTIM, 3.0);
}

TEST(Conver, LastStepLandsOnTimax) {
    struct Case {
        const char* name;
        double sumtim, deltex, timax;
        i64 want_flag;
    };
    // In the second case the step is the rounded difference of TIMAX and SUMTIM, so adding it back
    // need not give TIMAX to the last digit. CONVER must still recognise the end, store TIMAX
    // exactly and propose a step of zero.
    const Case cases[] = {
        {"an exact landing", 80.0, 20.0, 100.0, 1},
        {"a landing one rounding away", 0.5699993338763802, 2.7985547815942877 - 0.5699993338763802, 2.7985547815942877,
         1},
        {"short of TIMAX", 80.0, 10.0, 100.0, 0},
    };
    for (const Case& c : cases) {
        qxtest::Session s("conver-timax");
        one_element();
        prm.SUMTIM = c.sumtim;
        prm.DELTEX = c.deltex;
        prm.TIMAX = c.timax;
        prm.ITER = 2;
        cyc.PRTFLAG = 0;
        ASSERT_EQ(s.call([] { CONVER(); }), -1) << c.name;
        EXPECT_EQ(cyc.PRTFLAG, c.want_flag) << c.name;
        if (c.want_flag == 1) {
            EXPECT_EQ(prm.SUMTIM, c.timax) << c.name;
            EXPECT_EQ(prm.DELT, 0.0) << c.name;
        } else {
            // 80 + 10 leaves 10 up to TIMAX, the same as the step just taken.
            EXPECT_EQ(prm.DELT, 10.0) << c.name;
        }
    }
}

// -------------------------------------------- the start of a retried attempt

class Retry : public ::testing::Test {
protected:
    qxtest::Session s{"cycit-retry"};
    std::string vers;

    void SetUp() override {
        // Version lines go to a string in memory instead of the VERS file.
        attach_memory_output(U_VERS, &vers);
        qxfix::radeq_defaults();
        qxfix::one_rock(0.3);
        qxfix::radeq_sizes();
    }
    // The values fill the primary variables in order, starting with the pressure. The element also
    // becomes the last one and active, so several elements would have to be added in ascending
    // order.
    void element(i64 n, std::initializer_list<double> v) {
        elm.ELEM(n).set("ELM " + std::to_string(n));
        elm.MATERIAL(n) = 1;
        elm.POROSITY(n) = 0.3;
        i64 k = 1;
        for (double x : v) elm.X(ix_prim(n, k++)) = x;
        prm.NEL = prm.NELA = n;
    }
    // Reads from set 1 of the secondary parameters, the unincremented state. Index 1 is the gas
    // saturation.
    double sp(i64 n, i64 j) const { return elm.SECPAR(sp_at(n, 1, j)); }
    int eos_call() {
        return s.call([] { EOS(); });
    }
};

TEST_F(Retry, PhaseChangeOfTheReevaluationStaysInTheRetriedAttempt) {
    // a liquid element whose pressure equals its bubble pressure: the
    // re-evaluation after a reduction counts it as gas, and the gas
    // evaluation then condenses liquid, rewriting its primary variables
    element(1, {1.0e5, 0.0, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    // This first evaluation is there to fill the partial pressures, whose sum is the bubble
    // pressure used next.
    prm.KC = 0;
    ASSERT_EQ(eos_call(), -1) << s.report;
    const double bubble = eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2;
    // Equality puts the element right on the boundary, where the converged evaluation keeps it
    // liquid but the re-evaluation takes it as gas.
    elm.X(ix_prim(1, 1)) = bubble;
    prm.KC = 1;
    prm.KCYC = 1;
    prm.ITER = 1;
    ASSERT_EQ(eos_call(), -1);
    ASSERT_EQ(sp(1, 1), 0.0) << "liquid at the converged state";

    // a failed attempt left increments behind
    for (i64 k = 1; k <= 6; ++k) elm.DX(ix_prim(1, k)) = 1.0e-3 * k;
    std::vector<double> x0(6);
    for (i64 k = 1; k <= 6; ++k) x0[k - 1] = elm.X(ix_prim(1, k));
    ASSERT_EQ(s.call([] { restore_step_start(); }), -1) << s.report;
    ASSERT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(prm.REEVAL, 0);
    EXPECT_EQ(prm.ITER, 0);
    for (i64 k = 1; k <= 6; ++k) EXPECT_EQ(elm.X(ix_prim(1, k)), x0[k - 1]) << "X is never changed by a failed attempt";
    const double sg = sp(1, 1);
    ASSERT_GT(sg, 0.5) << "the re-evaluation found the phase change";
    std::vector<double> xx(6);
    for (i64 k = 1; k <= 6; ++k) xx[k - 1] = eos.XX(k);
    // In a two-phase state the fifth variable is the gas saturation plus 10, so 11 - 1.0e-6 means
    // a saturation of 0.999999. In the liquid state the same place held the air mass fraction.
    EXPECT_EQ(xx[4], 11.0 - 1.0e-6);
    // the retried attempt iterates from X + DX, which carries the new state
    EXPECT_EQ(cyc.KEEPDX, 1);
    // (DX = XX - X, so X + DX is XX to the rounding of X)
    auto near = [&](double got, i64 k) {
        // The tolerance scales with the larger of X and XX because forming XX - X and adding X
        // back loses digits on that scale. For the fifth variable X is 1.0e-6 while XX is about
        // 11.
        EXPECT_NEAR(got, xx[k - 1], 4.0e-16 * std::fmax(std::fabs(x0[k - 1]), std::fabs(xx[k - 1]))) << k;
    };
    for (i64 k = 1; k <= 6; ++k) near(elm.X(ix_prim(1, k)) + elm.DX(ix_prim(1, k)), k);
    EXPECT_EQ(elm.DX(ix_prim(1, 6)), 0.0) << "the stale increments of the failed attempt are gone";

    // an equation-of-state call at that iterate keeps the two-phase state
    prm.ITER = 1;
    ASSERT_EQ(eos_call(), -1) << s.report;
    EXPECT_EQ(prm.STEPFAIL, 0);
    // The saturation is recovered by taking 10 off a number near 11, which costs the last digits,
    // so the match is close but not exact.
    EXPECT_NEAR(sp(1, 1), sg, 1e-14);
    for (i64 k = 1; k <= 6; ++k) near(eos.XX(k), k);

    // zeroing DX instead would leave the liquid variables of X against the
    // two-phase state kept in set 1: the air mass fraction read as S+10
    ASSERT_EQ(s.call([] { restore_step_start(); }), -1);
    for (i64 k = 1; k <= 6; ++k) elm.DX(ix_prim(1, k)) = 0.0;
    prm.ITER = 1;
    prm.MOP(5) = 3;
    s.report.clear();
    ASSERT_EQ(eos_call(), -1);
    // The fraction 1.0e-6 minus 10 gives a saturation of about -10, which EOS reports as a
    // vanished gas phase. This is why the increments must be kept after a phase change.
    EXPECT_NE(s.report.find("GAS PHASE DISAPPEARS AT ELEMENT *ELM 1*  $$$$$      SG = -.100000E+02"), std::string::npos)
        << s.report;
}

TEST_F(Retry, ReevaluationWithoutPhaseChangeStartsFromX) {
    // The fifth value 10.4 describes a two-phase element with a gas saturation of 0.4.
    element(1, {2.0e5, 0.0, 1.0e-6, 1.0e-7, 10.4, 90.0});
    prm.KC = 0;
    ASSERT_EQ(eos_call(), -1) << s.report;
    prm.KC = 1;
    // These stale increments must be overwritten. With no phase change the re-evaluated variables
    // equal X, so the difference is exactly zero.
    for (i64 k = 1; k <= 6; ++k) elm.DX(ix_prim(1, k)) = 0.05;
    ASSERT_EQ(s.call([] { restore_step_start(); }), -1) << s.report;
    for (i64 k = 1; k <= 6; ++k) EXPECT_EQ(elm.DX(ix_prim(1, k)), 0.0) << k;
    EXPECT_NEAR(sp(1, 1), 0.4, 1e-12);
    // KEEPDX is set here as well. Keeping zero increments makes the retried attempt start from X
    // itself.
    EXPECT_EQ(cyc.KEEPDX, 1);
}

}  // namespace
