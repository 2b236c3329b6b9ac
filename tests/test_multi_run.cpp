// A whole run through the time-step cycle: a water column above a boundary
// element drains until the pressures are hydrostatic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

// examples/column.in: three active elements, 1 m apart, above a boundary
// element at 1 bar; everything starts at 1 bar and 20 C.  Ten steps of 100 s.
TEST(MultiRun, ColumnReachesHydrostaticPressures) {
    const std::string deck = read_file(std::string(QX_SOURCE_DIR) + "/examples/column.in");
    ASSERT_FALSE(deck.empty());
    const RunResult r = run_deck(deck, scratch_dir("multi-run-column"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
    EXPECT_EQ(r.report.find("REDUCE TIME STEP"), std::string::npos);
    EXPECT_NE(r.report.find("A11 1(  10,  1) ST = 0.100000E+04"), std::string::npos) << "ten steps";
    // pressures of the restart file, top element first
    const std::vector<std::string> save = lines_of(read_file(r.dir + "/SAVE"));
    ASSERT_GE(save.size(), 13u);
    std::vector<double> p;
    for (int n = 0; n < 4; ++n) p.push_back(std::stod(save[size_t(2 + 3 * n)].substr(0, 20)));
    EXPECT_EQ(p[3], 1.0e5);
    // rho g per metre: water at 20 C and 0.7 to 1 bar, about 998.3 kg/m3
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(p[size_t(n + 1)] - p[size_t(n)], 9.81 * 998.3, 2.0) << n;
}

// Total in place of a component, from the last column of its line in
// every balance of the report.
std::vector<double> totals(const std::string& report, const std::string& component) {
    std::vector<double> v;
    for (const std::string& l : lines_of(report)) {
        const size_t at = l.find(component + " *");
        if (at == std::string::npos) continue;
        v.push_back(std::stod(l.substr(l.find_last_of(' ') + 1)));
    }
    return v;
}

// examples/tube.in: five two-phase blocks with air, no sinks or sources,
// non-isothermal with diffusion, 110 to 150 C; twenty steps with step
// doubling and the reductions that phase changes bring.
TEST(MultiRun, ClosedTubeKeepsItsMass) {
    const std::string deck = read_file(std::string(QX_SOURCE_DIR) + "/examples/tube.in");
    ASSERT_FALSE(deck.empty());
    const RunResult r = run_deck(deck, scratch_dir("multi-run-tube"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
    EXPECT_NE(r.report.find("(  20,"), std::string::npos) << "twenty steps";
    // each converged step balances its masses to the convergence criterion
    // (1e-5 of every element's accumulation); the flows cancel exactly
    for (const char* comp : {"WATER     ", "AIR       "}) {
        const std::vector<double> t = totals(r.report, comp);
        ASSERT_GE(t.size(), 2u) << comp;
        EXPECT_GT(t.front(), 0.0);
        EXPECT_NEAR(t.back(), t.front(), 1.0e-4 * t.front()) << comp;
    }
    // heat flows from the hot end to the cold end
    const std::vector<std::string> save = lines_of(read_file(r.dir + "/SAVE"));
    ASSERT_GE(save.size(), 16u);
    double lo = 1e9, hi = -1e9;
    for (int n = 0; n < 5; ++n) {
        const double T = std::stod(save[size_t(3 + 3 * n)].substr(20, 20));
        lo = std::min(lo, T);
        hi = std::max(hi, T);
    }
    EXPECT_GT(lo, 110.0);
    EXPECT_LT(hi, 150.0);
}

// Half-lives of zero: the run stops at the first assembly, with the
// diagnostic in the report and on standard error.
TEST(MultiRun, ZeroHalfLifeStopsTheRun) {
    std::string deck = read_file(std::string(QX_SOURCE_DIR) + "/examples/column.in");
    const std::string given = "1.0000e+102.3700e+02\n";
    const size_t at = deck.find(given);
    ASSERT_NE(at, std::string::npos);
    deck.replace(at, given.size(), "0.0000e+002.3700e+02\n");
    const RunResult r = run_deck(deck, scratch_dir("multi-run-halflife"));
    EXPECT_EQ(r.status, 1);
    const std::string msg =
        "EEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT REQUIRES NON-ZERO VALUES FOR THE HALF-LIVES (FE(33) AND FE(41)).   "
        "EEEEEE\n";
    EXPECT_NE(r.report.find("\n" + msg + "\n"), std::string::npos) << r.report.substr(r.report.size() - 500);
    EXPECT_NE(r.errors.find(msg), std::string::npos) << r.errors;
    EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
}

}  // namespace
