// A whole run through the time-step cycle: a water column above a boundary
// element drains until the pressures are hydrostatic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

// Three active elements, 1 m apart, above a boundary element at 1 bar;
// everything starts at 1 bar and 20 C.  Ten steps of 100 s.
const char* const kColumn =
    "WATER COLUMN DRAINING TO HYDROSTATIC PRESSURES\n"
    "ROCKS\n"
    "SAND     02.6000e+033.5000e-011.0000e-121.0000e-121.0000e-122.0000e+001.0000e+03\n"
    "\n"
    "SELEC\n"
    "    6\n"
    "\n\n\n\n"
    "1.0000e+102.3700e+02\n"
    "5.0000e+092.3300e+02\n"
    "PARAM\n"
    " 8 1  10   0   0000000000000000000000000\n"
    "0.0000e+000.0000e+001.0000e+020.0000e+00          9.8100e+004.0000e+001.0000e+00\n"
    "\n"
    " 1.0000000000000e+05 0.0000000000000e+00 0.0000000000000e+00 0.0000000000000e+00\n"
    " 0.0000000000000e+00 2.0000000000000e+01\n"
    "START\n"
    "ELEME\n"
    "A11 1          SAND 1.0000e+010.0000e+00\n"
    "A11 2          SAND 1.0000e+010.0000e+00\n"
    "A11 3          SAND 1.0000e+010.0000e+00\n"
    "A11 4          SAND 0.0000e+000.0000e+00\n"
    "\n"
    "CONNE\n"
    "A11 1A11 2                   35.0000e-015.0000e-011.0000e+011.0000e+00\n"
    "A11 2A11 3                   35.0000e-015.0000e-011.0000e+011.0000e+00\n"
    "A11 3A11 4                   35.0000e-015.0000e-011.0000e+011.0000e+00\n"
    "\n"
    "ENDCY\n";

TEST(MultiRun, ColumnReachesHydrostaticPressures) {
    const RunResult r = run_deck(kColumn, scratch_dir("multi-run-column"));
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
