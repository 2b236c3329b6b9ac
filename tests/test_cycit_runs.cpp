// Whole runs of the time-step cycle on a small horizontal column of liquid
// water: every end condition (TIMAX, MCYC, MSEC, ten one-iteration steps,
// the stop after a failure that follows one-iteration steps), printout
// times, the stop after 25 reductions, interruption by SIGTERM and SIGINT,
// printouts after every iteration with KDATA >= 10, time series after every
// step, a restart from SAVE that continues the run seamlessly, and the
// progress shown on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

struct Deck {
    int noite = 0, kdata = 0, mcyc = 100, mcypr = 0;
    std::string mop = std::string(24, '0');
    std::string timax, delten = "10.", deltmx, re1, re2;
    std::string compr = "1.e-8";  // pore compressibility, 1/Pa
    int nel = 5;
    // element 1 starts at a higher pressure than the others; false: all equal
    bool transient = true;
    std::string times;   // TIMES block, records after the keyword
    std::string gener;   // GENER block, records after the keyword
    std::string extra;   // further blocks
    bool incon = true;   // initial conditions in the deck (else from the INCON file)

    void set_mop(int i, char v) { mop[std::size_t(i - 1)] = v; }

    std::string text() const {
        std::string d = "HORIZONTAL COLUMN OF LIQUID WATER\n";
        d += "ROCKS\n";
        d += "SAND     1     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n";
        d += rj(compr, 10) + "\n\n";
        // radionuclide constants (half-lives and molar masses) the equation of state needs
        d += "SELEC\n    6\n\n\n\n\n    1.e10     237.\n     5.e9     233.\n";
        d += "PARAM\n" + rj(num(noite), 2) + rj(num(kdata), 2) + rj(num(mcyc), 4) + rj("0", 4) + rj(num(mcypr), 4) + mop + "\n";
        d += rj("0.", 10) + rj(timax, 10) + rj(delten, 10) + rj(deltmx, 10) + "A11 1" + std::string(5, ' ') + rj("", 10) + "\n";
        d += rj(re1, 10) + rj(re2, 10) + "\n";
        d += "            1.0e5                  0.0                  0.0                  0.0\n";
        d += "              0.0                 20.0\n";
        if (!times.empty()) d += "TIMES\n" + times;
        d += "ELEME\nA11 1" + rj(num(nel - 1), 5) + "    1SAND        10.\n\n";
        d += "CONNE\nA11 1A11 2" + rj(num(nel - 2), 5) + "    1    1    1       0.5       0.5        1.        0.\n\n";
        if (!gener.empty()) d += "GENER\n" + gener + "\n";
        if (incon) {
            d += "INCON\n";
            d += "A11 1    0    1           0.35\n";
            d += std::string(transient ? "            2.0e5" : "            1.0e5") +
                 "                  0.0                  0.0                  0.0\n              0.0                 20.0\n";
            d += "A11 2" + rj(num(nel - 2), 5) + "    1           0.35\n";
            d += "            1.0e5                  0.0                  0.0                  0.0\n              0.0                 20.0\n";
            d += "\n";
        }
        d += extra;
        return d + "ENDCY\n";
    }
    static std::string num(int v) { return v == 0 ? "" : std::to_string(v); }
};

// A water source in the first element: table points GTABN, rate.
std::string source(const std::string& gtabn, const std::string& rate) {
    return "A11 1SRC 1" + std::string(15, ' ') + rj(gtabn, 5) + std::string(5, ' ') + "MASS " + rj(rate, 10) + rj("1.e5", 10) + "\n";
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The parts of SAVE: the restart record and the primary variables.
struct Save {
    bool valid = false;
    int nel = 0;
    long kcyc = -1, iterc = -1;
    double time = -1;
    std::vector<double> x;  // six per element
};

Save parse_save(const std::string& text) {
    Save s;
    auto v = lines_of(text);
    if (v.empty() || v[0].rfind("INCON -- INITIAL CONDITIONS FOR", 0) != 0) return s;
    s.nel = std::atoi(v[0].substr(31, 5).c_str());
    if (v.size() != std::size_t(1 + 3 * s.nel + 2)) return s;
    for (int n = 0; n < s.nel; ++n)
        for (int r = 1; r <= 2; ++r) {
            const std::string& l = v[std::size_t(1 + 3 * n + r)];
            for (std::size_t c = 0; c + 20 <= l.size(); c += 20) s.x.push_back(std::strtod(l.substr(c, 20).c_str(), nullptr));
        }
    if (v[std::size_t(1 + 3 * s.nel)] != "+++  ") return s;
    const std::string& r = v.back();
    if (r.size() < 45) return s;
    s.kcyc = std::atol(r.substr(0, 5).c_str());
    s.iterc = std::atol(r.substr(5, 5).c_str());
    s.time = std::strtod(r.substr(30, 15).c_str(), nullptr);
    s.valid = s.x.size() == std::size_t(6 * s.nel);
    return s;
}

// " ST = 0.250000E+02": the time of a step line.
std::string step_time(double t) {
    char buf[32];
    const double e = t == 0 ? 0 : std::floor(std::log10(std::fabs(t))) + 1;
    std::snprintf(buf, sizeof buf, " ST = %.6fE%+03d", t / std::pow(10.0, e), int(e));
    return buf;
}

// ------------------------------------------------------------ end conditions

TEST(CycleRuns, EndConditions) {
    struct Case {
        const char* name;
        Deck deck;
        long steps;
        double time;
        const char* message;
        int status;
        const char* closing;  // the one line on standard error
    };
    std::vector<Case> cases;
    {
        Deck d;
        d.timax = "100.";
        d.delten = "30.";
        cases.push_back({"TIMAX: the last step lands on it", d, 4, 100.0, " ST = 0.100000E+03 DT = 0.100000E+02", 0,
                         "quorax: reached TIMAX at t = 1.000000E+02 s after time step 4; SAVE written\n"});
    }
    {
        Deck d;
        d.mcyc = 3;
        cases.push_back({"MCYC without TIMAX", d, 3, 30.0, " ST = 0.300000E+02 DT = 0.100000E+02", 0,
                         "quorax: MCYC = 3 steps done at t = 3.000000E+01 s after time step 3; SAVE written\n"});
    }
    {
        Deck d;
        d.transient = false;
        d.mcyc = 50;
        cases.push_back({"ten steps converging on the first iteration", d, 10, 100.0,
                         " +++++++++ FOR 10 CONSECUTIVE TIME STEPS HAVE CONVERGENCE ON ITER = 1\n"
                         "           WRITE OUT CURRENT DATA, THEN STOP EXECUTION\n",
                         0,
                         "quorax: ten steps in a row converged on their first iteration (steady state assumed) at t = "
                         "1.000000E+02 s after time step 10 (no TIMAX); SAVE written\n"});
    }
    {
        // the same stop long before the end time: the line says how far
        // the run got, as steps too small to change anything end it too
        Deck d;
        d.transient = false;
        d.mcyc = 50;
        d.timax = "1.E6";
        cases.push_back({"the steady-state stop far from TIMAX", d, 10, 100.0, " +++++++++ FOR 10 CONSECUTIVE TIME STEPS", 0,
                         "quorax: ten steps in a row converged on their first iteration (steady state assumed) at t = "
                         "1.000000E+02 s after time step 10 (0.01 % of TIMAX = 1.000000E+06 s); SAVE written\n"});
    }
    {
        // one-iteration steps double until a step passes the end of the
        // source's time table: the failure stops the run after the next step
        Deck d;
        d.transient = false;
        d.set_mop(16, '1');
        d.gener = source("2", "") + rj("0.", 14) + rj("35.", 14) + "\n" + rj("0.", 14) + rj("0.", 14) + "\n";
        cases.push_back({"a failure after one-iteration steps with MOP(16)", d, 3, 32.5,
                         "\n +++++++++ CONVERGENCE FAILURE ON TIME STEP #   3 WITH DT = 0.400000E+02 SECONDS, FOLLOWING TWO STEPS"
                         " THAT CONVERGED ON ITER = 1\n           STOP EXECUTION AFTER NEXT TIME STEP\n",
                         1,
                         "quorax: failed: convergence failure after two steps that converged on their first iteration, "
                         "stopped after the next step at t = 3.250000E+01 s after time step 3; SAVE written\n"});
    }
    for (const Case& c : cases) {
        auto r = run_deck(c.deck.text(), scratch_dir("cycle-end"));
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.report << r.errors;
        EXPECT_EQ(r.errors, c.closing) << c.name;
        EXPECT_TRUE(has(r.report, c.message)) << c.name << "\n" << r.report;
        const Save s = parse_save(read_file(r.dir + "/SAVE"));
        ASSERT_TRUE(s.valid) << c.name;
        EXPECT_EQ(s.kcyc, c.steps) << c.name;
        EXPECT_DOUBLE_EQ(s.time, c.time) << c.name;
        char line[96];
        std::snprintf(line, sizeof line, " WRITE FILE *SAVE* AFTER%5ld TIME STEPS", c.steps);
        EXPECT_TRUE(has(r.report, line)) << c.name;
        EXPECT_EQ(count(r.report, " ST = "), c.steps) << c.name;
        EXPECT_TRUE(has(r.report, "SUMMARY OF PROGRAM UNITS")) << c.name;
        EXPECT_FALSE(has(r.report, "NOT AVAILABLE")) << c.name;
        const std::string vers = read_file(r.dir + "/VERS");
        for (const char* rec : {"      CYCIT    1.01     28 May       1998      EXECUTIVE ROUTINE FOR MARCHING IN TIME",
                                "      CONVER   1.0       4 MARCH     1991      UPDATE PRIMARY VARIABLES AFTER CONVERGENCE"})
            EXPECT_TRUE(has(vers, rec)) << c.name;
    }
}

TEST(CycleRuns, HeatExchangeTableWhenNoStepRan) {
    // the heat-loss routine switches MOP(15) off when the assembly first
    // calls it; a run that ends before any step still writes the table
    Deck d;
    d.mcyc = 0;
    d.set_mop(15, '1');
    const std::string dir = scratch_dir("cycle-table");
    write_file(dir + "/TABLE", "OLDER\nLONGER\nTABLE\nCONTENT\n");
    auto r = run_deck(d.text(), dir);
    ASSERT_EQ(r.status, 0) << r.report;
    EXPECT_TRUE(has(r.report, "\n WRITE COEFFICIENTS FOR SEMI-ANALYTICAL HEAT LOSS CALCULATION ONTO FILE *TABLE*\n"));
    EXPECT_TRUE(has(r.report, " WRITE FILE *SAVE* AFTER    0 TIME STEPS"));
    const std::string zero = " 0.0000000000000E+00";
    EXPECT_EQ(read_file(dir + "/TABLE"), zero + zero + zero + zero + "\n" + zero + "\n") << "five elements, four per record";
}

TEST(CycleRuns, PrintoutTimesAreHitExactly) {
    Deck d;
    d.mcyc = 9;
    d.mcypr = 100;  // printed at the printout times only
    d.set_mop(16, '9');  // every step doubles the next
    d.times = rj("2", 5) + rj("", 5) + rj("3.", 10) + "\n" + rj("25.", 10) + rj("50.", 10) + "\n";
    auto r = run_deck(d.text(), scratch_dir("cycle-times"));
    ASSERT_EQ(r.status, 0) << r.report;
    // steps end at 10, 25 (shortened onto the printout time), 28 (DTAFTER),
    // 34, 46, 50 (shortened), then doubling again: after the last printout
    // time DTAFTER no longer applies
    for (double t : {10.0, 25.0, 28.0, 34.0, 46.0, 50.0, 58.0, 74.0, 106.0})
        EXPECT_TRUE(has(r.report, step_time(t))) << t << "\n" << r.report;
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   2,  ")) << r.report;
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   6,  "));
    EXPECT_EQ(count(r.report, "OUTPUT DATA AFTER"), 2);
    EXPECT_EQ(count(r.report, "VOLUME- AND MASS-BALANCES"), 3) << "the initial balances and one per printout";
}

TEST(CycleRuns, AStepEndingWithinRoundingOfAPrintoutTimePrintsThere) {
    // steps of 0.7 s that are never enlarged: the third ends at
    // 0.7 + 0.7 + 0.7, a rounding below 2.1, without being shortened
    Deck d;
    d.mcyc = 6;
    d.mcypr = 100;
    d.delten = "0.7";
    d.times = rj("2", 5) + "\n" + rj("2.1", 10) + rj("3.5", 10) + "\n";
    auto r = run_deck(d.text(), scratch_dir("cycle-snap"));
    ASSERT_EQ(r.status, 0) << r.report;
    for (double t : {0.7, 1.4, 2.1, 2.8, 3.5, 4.2}) EXPECT_TRUE(has(r.report, step_time(t))) << t << "\n" << r.report;
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   3,  ")) << r.report;
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   5,  ")) << r.report;
    EXPECT_EQ(count(r.report, "OUTPUT DATA AFTER"), 2) << r.report;
    const Save s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.kcyc, 6);
    EXPECT_NEAR(s.time, 4.2, 1e-12);
}

TEST(CycleRuns, NegativeRe2ConvergesWithAbsentComponents) {
    // RE2 < 0 measures every residual against its accumulation; brine,
    // radionuclides and air are absent, their residuals zero over zero
    Deck d;
    d.mcyc = 4;
    d.re2 = "-1.";
    auto r = run_deck(d.text(), scratch_dir("cycle-re2"));
    ASSERT_EQ(r.status, 0) << r.report << r.errors;
    EXPECT_FALSE(has(r.report, "REDUCE TIME STEP")) << r.report;
    const Save s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.kcyc, 4);
    EXPECT_DOUBLE_EQ(s.time, 40.0);
}

// ------------------------------------------------------------- failures

TEST(CycleRuns, TwentyFiveReductionsLeaveSaveAndStop) {
    // no iterate can meet this tolerance
    Deck d;
    d.noite = 1;
    d.re1 = "1.e-300";
    auto r = run_deck(d.text(), scratch_dir("cycle-reductions"));
    EXPECT_EQ(r.status, 1) << r.report;
    EXPECT_EQ(count(r.report, " +++++++++ REDUCE TIME STEP AT (   1,  2)"), 26);
    EXPECT_TRUE(has(r.report, "\n\n NO CONVERGENCE AFTER 25 REDUCTIONS OF TIME STEP SIZE\n LAST TIME STEP WAS 0.888178E-14 SECONDS \n\n"
                              " !!!!!!!!!! STOP EXECUTION !!!!!!!!!!\n"))
        << r.report;
    EXPECT_TRUE(has(r.errors, "NO CONVERGENCE AFTER 25 REDUCTIONS OF TIME STEP SIZE"));
    EXPECT_TRUE(has(r.errors, "\nquorax: failed: stopped after 25 reductions of one time step at t = 0.000000E+00 s after "
                              "time step 0; SAVE holds the last converged state\n"))
        << r.errors;
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   1,  2)"));
    EXPECT_TRUE(has(r.report, " WRITE FILE *SAVE* AFTER    0 TIME STEPS  ---  THE TIME IS 0.000000E+00 SECONDS"));
    EXPECT_FALSE(has(r.report, "SUMMARY OF PROGRAM UNITS")) << "the run stops";
    const Save s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.kcyc, 0);
    EXPECT_EQ(s.x[0], 2.0e5) << "the start-of-step state, untouched by the failed attempts";
    EXPECT_EQ(s.x[6], 1.0e5);
}

// A run long enough to be stopped by hand: a source keeps every step of
// 10 s iterating, nothing is printed until step 9999.
Deck long_run() {
    Deck d;
    d.mcyc = 9999;
    d.mcypr = 9999;
    d.nel = 50;
    d.gener = source("", "1.e-2");
    d.re1 = "1.e-10";
    return d;
}

// SAVE holds a completed step: its time agrees with its step count, the
// report says so, and no temporary file is left.
void expect_completed_step_in_save(const std::string& dir, const std::string& report) {
    const Save s = parse_save(read_file(dir + "/SAVE"));
    ASSERT_TRUE(s.valid) << read_file(dir + "/SAVE");
    EXPECT_DOUBLE_EQ(s.time, 10.0 * double(s.kcyc));
    char line[96];
    std::snprintf(line, sizeof line, " WRITE FILE *SAVE* AFTER%5ld TIME STEPS", s.kcyc);
    EXPECT_TRUE(has(report, line));
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("SAVE.", 0), std::string::npos) << "no temporary file is left";
}

TEST(CycleRuns, InterruptionLeavesTheLastConvergedStateInSave) {
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string dir = scratch_dir("cycle-signal-" + std::to_string(sig));
        write_file(dir + "/deck.in", long_run().text());
        // standard error on a terminal: once the progress line shows a few
        // completed steps, the cycle runs (the signal is caught from the
        // start of the run, before the cycle too)
        bool sent = false;
        const std::string line = "\r QUORAX  step";
        const TerminalRun run = run_on_terminal(dir, [&](int pid, const std::string& tty) {
            const auto at = tty.rfind(line);
            if (sent || at == std::string::npos || std::atol(tty.c_str() + at + line.size()) < 3) return;
            ::kill(pid, sig);
            sent = true;
        });
        ASSERT_TRUE(sent) << run.tty;
        ASSERT_TRUE(WIFEXITED(run.status)) << sig << ": the run ends through its stop path, not by the signal";
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + sig);
        const std::string report = read_file(dir + "/report.out");
        const std::string msg = " +++++++++ RUN INTERRUPTED BY SIGNAL" + rj(std::to_string(sig), 3) + " AT (";
        EXPECT_TRUE(has(report, msg)) << report;
        EXPECT_TRUE(has(run.tty, msg.substr(1))) << run.tty;
        // the closing line names the signal and the time SAVE holds
        const std::string name = sig == SIGINT ? " (SIGINT) at t = " : " (SIGTERM) at t = ";
        EXPECT_TRUE(has(run.tty, "\nquorax: interrupted by signal " + std::to_string(sig) + name)) << run.tty;
        EXPECT_TRUE(has(run.tty, "; SAVE holds the last converged state\r\n")) << run.tty;
        EXPECT_FALSE(has(report, "SUMMARY OF PROGRAM UNITS"));
        expect_completed_step_in_save(dir, report);
        EXPECT_GE(parse_save(read_file(dir + "/SAVE")).kcyc, 2);
    }
}

TEST(CycleRuns, ASignalWhileTheFinalFilesAreWrittenIsHonouredOnceSaveIsComplete) {
    // one step of a column of 99 elements; the signal is sent as soon as
    // the new version of SAVE appears beside the old one
    Deck d;
    d.nel = 99;
    d.mcyc = 1;
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        const std::string dir = scratch_dir("cycle-signal-final");
        write_file(dir + "/deck.in", d.text());
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
        const pid_t pid = start_program(dir);
        ASSERT_GE(pid, 0);
        bool sent = false;
        alignas(struct inotify_event) char buf[4096];
        while (!sent) {
            struct pollfd pf {watch, POLLIN, 0};
            if (::poll(&pf, 1, 5000) <= 0) break;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
                if (e->len > 0 && std::string(e->name).rfind("SAVE.", 0) == 0) {
                    ::kill(pid, SIGTERM);
                    sent = true;
                    break;
                }
                at += ssize_t(sizeof(struct inotify_event) + e->len);
            }
        }
        ::close(watch);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << read_file(dir + "/errors.out");
        // the run had ended before the signal arrived: try again
        if (!sent || WEXITSTATUS(status) == 0) continue;
        caught = true;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        const std::string errors = read_file(dir + "/errors.out");
        // after the message of the final writes, or alone when the signal
        // came after them
        EXPECT_TRUE(has(errors, "quorax: interrupted by signal 15 (SIGTERM) at t = 1.000000E+01 s after time step 1;")) << errors;
        // SAVE is the complete restart file of the step, and nothing is left beside it
        const Save save = parse_save(read_file(dir + "/SAVE"));
        ASSERT_TRUE(save.valid) << read_file(dir + "/SAVE");
        EXPECT_EQ(save.kcyc, 1);
        EXPECT_DOUBLE_EQ(save.time, 10.0);
        expect_completed_step_in_save(dir, read_file(dir + "/report.out"));
    }
    EXPECT_TRUE(caught) << "the signal never arrived before the run had ended";
}

TEST(CycleRuns, CpuSecondLimitEndsTheRun) {
    Deck d = long_run();
    std::string text = d.text();
    // MSEC = 1 in columns 9-12 of the first PARAM record
    const std::size_t p = text.find("PARAM\n") + 6;
    text.replace(p + 8, 4, "   1");
    auto r = run_deck(text, scratch_dir("cycle-msec"));
    ASSERT_EQ(r.status, 0) << r.report;
    const Save s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_TRUE(s.valid);
    EXPECT_LT(s.kcyc, 9999);
    EXPECT_GT(s.kcyc, 0);
    expect_completed_step_in_save(r.dir, r.report);
    EXPECT_TRUE(has(r.report, "SUMMARY OF PROGRAM UNITS"));
    EXPECT_EQ(r.errors.rfind("quorax: CPU limit MSEC = 1 s reached at t = ", 0), 0u) << r.errors;
}

// ------------------------------------------------------------- printouts

TEST(CycleRuns, KdataTenPrintsAfterEveryIteration) {
    Deck d;
    d.mcyc = 3;
    d.kdata = 10;
    auto r = run_deck(d.text(), scratch_dir("cycle-kdata"));
    ASSERT_EQ(r.status, 0) << r.report;
    const Save s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_TRUE(s.valid);
    ASSERT_GT(s.iterc, 3) << "the steps take more than one iteration";
    EXPECT_EQ(count(r.report, "OUTPUT DATA AFTER"), s.iterc);
    EXPECT_EQ(count(r.report, "VOLUME- AND MASS-BALANCES"), 1 + 3) << "balances only for converged steps";
    EXPECT_TRUE(has(r.report, "OUTPUT DATA AFTER (   1,  1)"));
}

TEST(CycleRuns, IterationLinesAndTimeSeries) {
    Deck d;
    d.mcyc = 4;
    d.set_mop(1, '2');
    d.set_mop(2, '1');
    d.extra = "FOFT\nA11 1\n\n";
    auto r = run_deck(d.text(), scratch_dir("cycle-lines"));
    ASSERT_EQ(r.status, 0) << r.report;
    EXPECT_TRUE(has(r.report, "\n CYCIT ..........  KC =   1  KCYC =   1  DELT = 0.100000E+02  SUMTIM = 0.000000E+00\n\n"));
    EXPECT_TRUE(has(r.report, " ...ITERATING...  AT [   1,  1] --- DELTEX = 0.100000E+02   MAX. RES. = "));
    EXPECT_TRUE(has(r.report, "                                    AT *A11 1* ...   DX1= 0.000000E+00 DX2= 0.000000E+00 T =  20.000 P =   200000. S = 0.000000E+00\n"))
        << r.report;
    EXPECT_TRUE(has(r.report, " A11 1(   1,  "));
    // one record per converged step
    EXPECT_EQ(lines_of(read_file(r.dir + "/FOFT")).size(), 4u);
}

// ------------------------------------------------------------- restart

TEST(CycleRuns, RestartFromSaveContinuesSeamlessly) {
    // porosities stay as they are (SAVE holds them to eight digits only)
    Deck whole;
    whole.compr = "0.";
    whole.timax = "200.";
    whole.delten = "20.";
    auto one = run_deck(whole.text(), scratch_dir("cycle-restart-one"));
    ASSERT_EQ(one.status, 0) << one.report;

    Deck half = whole;
    half.timax = "100.";
    const std::string dir = scratch_dir("cycle-restart-two");
    auto first = run_deck(half.text(), dir);
    ASSERT_EQ(first.status, 0) << first.report;
    const Save mid = parse_save(read_file(dir + "/SAVE"));
    ASSERT_TRUE(mid.valid);
    EXPECT_EQ(mid.kcyc, 5);
    write_file(dir + "/INCON", read_file(dir + "/SAVE"));
    Deck rest = whole;
    rest.incon = false;  // the INCON file, copied from SAVE
    auto second = run_deck(rest.text(), dir);
    ASSERT_EQ(second.status, 0) << second.report;

    const Save a = parse_save(read_file(one.dir + "/SAVE"));
    const Save b = parse_save(read_file(dir + "/SAVE"));
    ASSERT_TRUE(a.valid);
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(b.kcyc, a.kcyc) << "the step count goes on";
    EXPECT_EQ(b.kcyc, 10);
    EXPECT_DOUBLE_EQ(b.time, 200.0);
    EXPECT_TRUE(has(second.report, " A11 1(   6,  ")) << "the continued run starts with step 6";
    for (std::size_t i = 0; i < a.x.size(); ++i) EXPECT_NEAR(b.x[i], a.x[i], 1e-10 * std::fabs(a.x[i]) + 1e-300) << i;
    EXPECT_EQ(second.errors, "quorax: reached TIMAX at t = 2.000000E+02 s after time step 10; SAVE written\n");

    // the same deck once more: the restart time is TIMAX, the clock starts
    // again at zero while the step count goes on, and the run says so
    write_file(dir + "/INCON", read_file(dir + "/SAVE"));
    auto third = run_deck(rest.text(), dir);
    ASSERT_EQ(third.status, 0) << third.report;
    EXPECT_EQ(third.errors,
              "quorax: note: the restart time 2.000000E+02 s of file INCON is not below TIMAX = 2.000000E+02 s: the time"
              " starts again at 0 while the step count goes on; to continue the run, raise TIMAX or remove it\n"
              "quorax: reached TIMAX at t = 2.000000E+02 s after time step 20; SAVE written\n");
}

// ------------------------------------------------------------- progress

// The report without its timing figures, which differ from run to run.
std::string mask_times(std::string report) {
    for (const char* label : {"ELAPSED TIME =", "CALCULATION TIME =", "DATA INPUT TIME =", "WALL-CLOCK TIME OF THE RUN =",
                              "EOS =", "MULTI =", "LINEQ ="}) {
        const std::string l = label;
        for (std::size_t p = report.find(l); p != std::string::npos; p = report.find(l, p + 1)) {
            std::size_t e = p + l.size();
            while (e < report.size() && (report[e] == ' ' || report[e] == '.' || (report[e] >= '0' && report[e] <= '9'))) ++e;
            report.replace(p + l.size(), e - p - l.size(), " <t>");
        }
    }
    return report;
}

TEST(CycleRuns, ProgressOnATerminalLeavesTheReportAsItIs) {
    Deck d;
    d.timax = "100.";
    const std::string dir = scratch_dir("cycle-progress");
    write_file(dir + "/deck.in", d.text());
    const TerminalRun run = run_on_terminal(dir);
    const int status = run.status;
    const std::string& tty = run.tty;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(has(tty, "\r QUORAX  step      1  time  0.0000E+00 s (  0.00 % of TIMAX)  iterations  1")) << tty;
    EXPECT_TRUE(has(tty, "\r QUORAX  step     10  time  1.0000E+02 s (100.00 % of TIMAX)  iterations")) << tty;
    EXPECT_EQ(tty.back(), '\n') << "the progress line ends";
    auto plain = run_deck(d.text(), scratch_dir("cycle-progress-plain"));
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.errors, "quorax: reached TIMAX at t = 1.000000E+02 s after time step 10; SAVE written\n");
    EXPECT_EQ(mask_times(read_file(dir + "/report.out")), mask_times(plain.report));
}

}  // namespace
