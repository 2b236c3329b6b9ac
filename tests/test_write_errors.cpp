// Output that cannot be written stops the run: a file of the run that is a
// link to /dev/full, or a report sent to /dev/full, ends the program with a
// nonzero status and a diagnostic on the error stream that names the file
// and the system's reason; the run never reports itself complete.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

// Runs the program in `dir` with its report written to `report`.
RunResult run_to(const std::string& deck, const std::string& dir, const std::string& report) {
    RunResult r;
    r.dir = dir;
    write_file(dir + "/deck.in", deck);
    const std::string cmd = "cd '" + dir + "' && '" QX_BINARY "' < deck.in > '" + report + "' 2> errors.out";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (report[0] != '/') r.report = read_file(dir + "/" + report);
    r.errors = read_file(dir + "/errors.out");
    return r;
}

TEST(WriteErrors, TheDeckRunsToItsEndWhenEveryFileCanBeWritten) {
    const RunResult r = run_to(two_step_deck(), scratch_dir("write-ok"), "report.out");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("CANNOT"), std::string::npos) << r.errors;
    EXPECT_NE(r.report.find("WRITE FILE *SAVE* AFTER    2 TIME STEPS"), std::string::npos);
    EXPECT_NE(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
}

TEST(WriteErrors, AFileLinkedToAFullDeviceStopsTheRun) {
    // each file the run writes, in turn a link to /dev/full
    for (const char* name : {"VERS", "MESH", "INCON", "GENER", "SAVE"}) {
        const std::string dir = scratch_dir(std::string("write-full-") + name);
        ASSERT_EQ(::symlink("/dev/full", (dir + "/" + name).c_str()), 0) << name;
        const RunResult r = run_to(two_step_deck(), dir, "report.out");
        EXPECT_EQ(r.status, 1) << name << "\n" << r.errors;
        const std::string diagnostic = std::string(" ***** CANNOT WRITE FILE *") + name + "*: No space left on device";
        EXPECT_NE(r.errors.find(diagnostic), std::string::npos) << name << "\n" << r.errors;
        EXPECT_NE(r.report.find(diagnostic), std::string::npos) << name;
        EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos) << name;
        // the link is still the link: nothing was put in its place
        char target[64] = {};
        EXPECT_EQ(::readlink((dir + "/" + name).c_str(), target, sizeof target - 1), 9) << name;
    }
}

TEST(WriteErrors, AReportThatCannotBeWrittenStopsTheRun) {
    // the report of a bypassed run fills less than one buffer: the failure
    // shows when the output is flushed at the end
    for (const std::string& deck : {std::string("BYPASSED\nENDFI\n"), two_step_deck()}) {
        const RunResult r = run_to(deck, scratch_dir("write-report"), "/dev/full");
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_NE(r.errors.find(" ***** CANNOT WRITE FILE *STANDARD OUTPUT*: No space left on device"), std::string::npos)
            << r.errors;
    }
}

}  // namespace
