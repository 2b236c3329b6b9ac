// A whole run through the time-step cycle: a water column above a boundary
// element drains until the pressures are hydrostatic.
#include <gtest/gtest.h>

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

}  // namespace
