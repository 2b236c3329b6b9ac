// Whole runs stopped by SIGINT or SIGTERM in the middle of a long linear
// solve: a stiff heated block whose first solve needs thousands of
// iterations (9001 with CGS, the iteration limit, and as many with GMRES)
// and runs for many seconds.  The standard error stream is a terminal, so
// the progress line shows the solve once it runs long; the signal is sent
// when it does.  The run ends at once, through its stop path: the exit
// status says which signal, SAVE holds the initial state (no step
// converged), the LINEQ file shows the first solve cut short, and the step
// was not reduced for it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string stiff_block(char matslv) {
    std::string d = read_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/stiff_block.in");
    const std::size_t p = d.find("SOLVR\n");
    if (p != std::string::npos) d[p + 6] = matslv;
    return d;
}

struct Stopped {
    int status = -1;
    std::string tty;        // what the terminal received (standard error)
    double seconds = -1;    // from the signal to the end of the run
    bool solve_seen = false;
};

// Runs `deck` in `dir` with standard error on a terminal; once the
// progress line shows a running linear solve, sends `sig`.  A run that
// never shows one is given up after two minutes (the solve takes far
// longer than the half second after which it is shown, so that would be
// a fault).
Stopped run_and_stop(const std::string& deck, const std::string& dir, int sig) {
    using Clock = std::chrono::steady_clock;
    Stopped r;
    write_file(dir + "/deck.in", deck);
    const auto start = Clock::now();
    Clock::time_point sent{};
    bool killed = false;
    const TerminalRun run = run_on_terminal(dir, [&](int pid, const std::string& tty) {
        if (!r.solve_seen && has(tty, "linear solve: iteration")) {
            r.solve_seen = true;
            sent = Clock::now();
            ::kill(pid, sig);
        } else if (!r.solve_seen && !killed && Clock::now() - start > std::chrono::minutes(2)) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    if (r.solve_seen) r.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    r.status = run.status;
    r.tty = run.tty;
    return r;
}

// The LINEQ-file records of the iterative solves.
std::vector<std::string> solve_records(const std::string& lineq) {
    std::vector<std::string> v;
    for (const auto& l : lines_of(lineq))
        if (has(l, " IERR=")) v.push_back(l);
    return v;
}

TEST(InterruptRuns, ALongLinearSolveIsCutShort) {
    struct Case {
        char matslv;
        int sig;
    };
    for (const Case c : {Case{'3', SIGINT}, Case{'4', SIGTERM}}) {
        SCOPED_TRACE(std::string("MATSLV = ") + c.matslv + ", signal " + std::to_string(c.sig));
        const std::string dir = scratch_dir(std::string("interrupt-solve-") + c.matslv);
        const Stopped r = run_and_stop(stiff_block(c.matslv), dir, c.sig);
        const std::string report = read_file(dir + "/report.out");
        ASSERT_TRUE(r.solve_seen) << "the progress line shows the long solve\n" << r.tty << report;
        ASSERT_TRUE(WIFEXITED(r.status)) << "the run ends through its stop path, not by the signal";
        EXPECT_EQ(WEXITSTATUS(r.status), 128 + c.sig);
        // the solve alone would have gone on for seconds more
        EXPECT_LT(r.seconds, 10.0);

        const std::string msg =
            " +++++++++ RUN INTERRUPTED BY SIGNAL" + rj(std::to_string(c.sig), 3) + " AT (   1,  1) --- WRITE THE LAST";
        EXPECT_TRUE(has(report, msg)) << report;
        EXPECT_TRUE(has(r.tty, msg)) << r.tty;
        // the progress line showed the solve's iteration and residual
        EXPECT_TRUE(std::regex_search(r.tty, std::regex("\r QUORAX  step      1  time  0\\.0000E\\+00 s  iterations  1 "
                                                        "\\(       1 in all\\)  reductions  0  linear solve: "
                                                        "iteration +[0-9]+  residual +-?[0-9]\\.[0-9]{3}E[-+][0-9]{2}")))
            << r.tty;
        EXPECT_TRUE(has(report, " WRITE FILE *SAVE* AFTER    0 TIME STEPS  ---  THE TIME IS 0.000000E+00 SECONDS"));
        EXPECT_FALSE(has(report, "REDUCE TIME STEP")) << "an interrupted solve is no failure";

        // the first solve, cut short: one record, before the iteration limit
        const auto recs = solve_records(read_file(dir + "/LINEQ"));
        ASSERT_EQ(recs.size(), 1u) << read_file(dir + "/LINEQ");
        EXPECT_TRUE(has(recs[0], "At [   1,  1] DELT=0.100000E+13 IERR=8&")) << recs[0];
        const long it = std::atol(recs[0].substr(recs[0].find(" IT=") + 4, 5).c_str());
        EXPECT_GT(it, 0);
        EXPECT_LT(it, 9001) << recs[0];

        // SAVE: the initial state of all 1500 elements, complete
        const auto save = lines_of(read_file(dir + "/SAVE"));
        ASSERT_EQ(save.size(), 1u + 3 * 1500 + 2);
        EXPECT_EQ(save[0], "INCON -- INITIAL CONDITIONS FOR 1500 ELEMENTS AT TIME  0.000000E+00");
        for (std::size_t n = 0; n < 1500; ++n) {
            ASSERT_EQ(save[1 + 3 * n].substr(15), " 0.10000000E+00") << n;
            ASSERT_EQ(save[2 + 3 * n],
                      " 0.1000000000000E+07 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00")
                << n;
            ASSERT_EQ(save[3 + 3 * n], " 0.0000000000000E+00 0.2000000000000E+02") << n;
        }
        EXPECT_EQ(save[1 + 3 * 1500], "+++  ");
        EXPECT_EQ(save.back().substr(0, 10), "    0    1");
    }
}

}  // namespace
