// Air injected into the vertical section of examples/section.in: liquid
// elements near their bubble point, where the gas phase evolved and
// disappeared again on every Newton iteration with the same values until
// the step was cut; the run then stopped early (a failure after steps that
// converged on their first iteration).  It now runs its 60 steps.
#include <gtest/gtest.h>

#include <string>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(PhaseSwitching, AirIntoTheSectionSettlesInsteadOfSwitchingOnEveryIteration) {
    std::string deck = read_file(std::string(QX_SOURCE_DIR) + "/examples/section.in");
    const std::string rn = "A11 1rn1 1    0    0    0    0     COM3      1.e-7      1.e5\n";
    const auto at = deck.find(rn);
    ASSERT_NE(at, std::string::npos);
    deck.insert(at + rn.size(), "A11 1air 1    0    0    0    0     COM5      1.e-4      1.e5\n");
    auto r = run_deck(deck, scratch_dir("phase-switching"));
    ASSERT_EQ(r.status, 0) << r.report << r.errors;
    EXPECT_EQ(count(r.report, "STOP EXECUTION AFTER NEXT TIME STEP"), 0) << r.report;
    EXPECT_EQ(count(r.report, " ST = "), 60);
    EXPECT_LE(count(r.report, "REDUCE TIME STEP"), 3) << r.report;
    EXPECT_TRUE(r.report.find(" WRITE FILE *SAVE* AFTER   60 TIME STEPS") != std::string::npos) << r.report;
}

}  // namespace
