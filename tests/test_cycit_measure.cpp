// The measurement counters of the time-step cycle: CPU seconds of the
// property updates, assemblies and linear solves of the Newton iterations
// and the number of linear solves, checked against what the run itself
// records (the LINEQ file, the iteration counter, the CPU clock).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "loader_fixtures.h"
#include "qxcg22/flop.h"
#include "qxcg22/second.h"
#include "qxcg22/sinsub.h"
#include "qxf/cycit.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

// A 3 x 2 x 2 mesh of the mesh maker, air and water two-phase at 80 C,
// hot water injected in one block, three steps of 1e5 s.
std::string deck(int steps) {
    std::string d =
        "MESHM\nXYZ\n        0.\nNX       3       10.\nNY       2       10.\nNZ       2        5.\n\n\n"
        "MULTI\n    5    6    2    8\n"
        "ROCKS\nSAND     0     2600.       0.1    1.e-13    1.e-13    1.e-13       2.0     1000.\n\n"
        "SELEC\n    6\n\n\n\n                     2.13e-5\n    1.e10      100.\n    1.e10      100.\n"
        "PARAM\n";
    d += " 8 1" + qxtest::rj(std::to_string(steps), 4) + "   0" + qxtest::rj(std::to_string(steps), 4) +
         "000000000000000000000000\n";
    d += "        0.        0.     1.e5        0.                   -9.81        4.        1.\n\n"
         " 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
         " 1.0500000000000E+01 8.0000000000000E+01\n"
         "START\nGENER\nA11 2inj 1    0    0    0    1     COM1        1.     1.e6\n\nENDCY\n";
    return d;
}

TEST(CycleMeasurement, CountsTheSolvesAndSplitsTheCpuTime) {
    qxtest::Session s("cycit-measure");
    ASSERT_EQ(loader::load(s, deck(3)), -1) << s.report;
    double t0 = 0, t1 = 0;
    const int status = s.call([&] {
        FLOP();
        SINSUB();
        SECOND(t0);
        CYCIT();
        SECOND(t1);
    });
    ASSERT_EQ(status, -1) << s.report;
    ASSERT_EQ(prm.SUMTIM, 3.0e5) << s.report;

    // one record on the LINEQ file per iterative solve
    const std::string lineq = qxtest::flushed_file("LINEQ");
    const auto solves = i64(loader::count_of(lineq, " At ["));
    EXPECT_GT(cyc.NEWTON, 3) << "a Newton solve at least in every step";
    EXPECT_EQ(cyc.NEWTON, solves);
    // every assembly but the one that finds a step converged is followed
    // by a solve
    EXPECT_EQ(prm.ITERC - cyc.NEWTON, 3);

    EXPECT_GE(cyc.TEOS, 0.0);
    EXPECT_GE(cyc.TMULTI, 0.0);
    EXPECT_GE(cyc.TLINEQ, 0.0);
    // CPU clocks are read in ticks: the parts, each read separately, may
    // exceed the whole by a few ticks, and a short run may read none
    EXPECT_LE(cyc.TEOS + cyc.TMULTI + cyc.TLINEQ, t1 - t0 + 0.05) << "the parts lie within the cycle";

    // and never reach the report
    EXPECT_EQ(s.report.find("TEOS"), std::string::npos);
}

// The closing lines of a whole run give the three times, within the
// calculation time; a run that never reaches the time stepping has none.
TEST(CycleMeasurement, ClosingLinesGiveThePhasesOfTheNewtonIterations) {
    const auto r = qxtest::run_deck("MEASURED RUN\n" + deck(3), qxtest::scratch_dir("measure-closing"));
    ASSERT_EQ(r.status, 0) << r.errors;
    static const std::regex line(
        " CPU SECONDS OF THE NEWTON ITERATIONS --- EOS = +([0-9.]+) SEC-- MULTI = +([0-9.]+) SEC-- LINEQ = +([0-9.]+) SEC\n"
        "\f\n$");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.report, m, line)) << r.report.substr(r.report.size() - 400);
    static const std::regex calc("CALCULATION TIME = +([0-9.]+) SEC");
    std::smatch c;
    ASSERT_TRUE(std::regex_search(r.report, c, calc));
    EXPECT_LE(std::stod(m[1]) + std::stod(m[2]) + std::stod(m[3]), std::stod(c[1]) + 0.05);

    const auto bypassed = qxtest::run_deck("BYPASSED RUN\n" + deck(3).replace(deck(3).find("ENDCY"), 5, "ENDFI"),
                                           qxtest::scratch_dir("measure-endfi"));
    ASSERT_EQ(bypassed.status, 0) << bypassed.errors;
    EXPECT_EQ(bypassed.report.find("NEWTON ITERATIONS ---"), std::string::npos);
}

TEST(CycleMeasurement, ResetWithTheState) {
    cyc.TEOS = cyc.TMULTI = cyc.TLINEQ = 1.0;
    cyc.NEWTON = 7;
    reset_state();
    EXPECT_EQ(cyc.TEOS + cyc.TMULTI + cyc.TLINEQ, 0.0);
    EXPECT_EQ(cyc.NEWTON, 0);
}

}  // namespace
