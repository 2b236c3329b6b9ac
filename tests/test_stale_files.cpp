// Files left in the working directory by an earlier run of another deck:
// a deck without a GENER block reads the GENER file of that run, whose
// index list points into the other mesh.  The list is built again from the
// names, so the run gives what it gives in a fresh directory.
#include <gtest/gtest.h>

#include <string>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string example(const std::string& name) { return read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name); }

TEST(StaleFiles, GenerListOfAnotherMeshIsBuiltAgainFromTheNames) {
    // heat1d.in has no GENER block; fractured.in leaves two wells whose
    // list points to elements 1 and 37, which heat1d's mesh also has
    const std::string fresh = scratch_dir("stale-fresh");
    auto alone = run_deck(example("heat1d.in"), fresh);
    ASSERT_EQ(alone.status, 0) << alone.report;

    const std::string dir = scratch_dir("stale-sequence");
    auto first = run_deck(example("fractured.in"), dir);
    ASSERT_EQ(first.status, 0) << first.report;
    auto second = run_deck(example("heat1d.in"), dir);
    ASSERT_EQ(second.status, 0) << second.report << second.errors;
    EXPECT_TRUE(has(second.report, " WWWWW WARNING WWWWW: THE INDEX LIST ON FILE *GENER* DOES NOT FIT THE NAMES OF THIS RUN"
                                   " (A FILE LEFT BY AN EARLIER RUN?):\n"))
        << second.report;
    EXPECT_TRUE(has(second.report, " REFERENCE TO UNKNOWN ELEMENT * 11 1* AT SOURCE #    1 --- WILL IGNORE SOURCE\n"));
    // the wells of the other mesh act nowhere: the same results as alone
    EXPECT_EQ(read_file(dir + "/SAVE"), read_file(fresh + "/SAVE"));
    EXPECT_EQ(read_file(dir + "/FOFT"), read_file(fresh + "/FOFT"));

    // the list now fits the names: a third run reads it without a word
    auto third = run_deck(example("heat1d.in"), dir);
    ASSERT_EQ(third.status, 0) << third.report;
    EXPECT_FALSE(has(third.report, "WWWWW WARNING WWWWW: THE INDEX LIST")) << third.report;
    EXPECT_EQ(read_file(dir + "/SAVE"), read_file(fresh + "/SAVE"));
}

}  // namespace
