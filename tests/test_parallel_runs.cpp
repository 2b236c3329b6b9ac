// Whole runs on several processes under mpiexec: the example decks on 1, 2
// and 4 ranks give the same report (but for timing lines and iteration
// counts) and the same SAVE within the tolerance of the linear solves; a
// signal to any one rank stops every rank with SAVE of the last converged
// step; a file that cannot be written stops every rank with its
// diagnostic.  The decks use the PETSc solver (MATSLV = 7), the one that
// runs on several processes, with a tight tolerance.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// mpiexec as root (CI) and on machines with fewer cores than ranks.
void allow_mpiexec() {
    ::setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    ::setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    ::setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 1);
    // a process waiting for the others gives up its core: on a loaded
    // machine the ranks then still make progress
    ::setenv("OMPI_MCA_mpi_yield_when_idle", "1", 1);
}

std::string mpiexec_command(int ranks) {
    return std::string("'" QX_MPIEXEC "' --oversubscribe -n ") + std::to_string(ranks) + " '" QX_BINARY "'";
}

// The deck with the PETSc solver at a tight tolerance.
std::string on_petsc(std::string deck) {
    const std::string solvr = "SOLVR----1----*----2----*----3\n7  Z0   O0       0.5    1.e-11\n";
    std::size_t at = deck.find("\nENDCY");
    if (at == std::string::npos) at = deck.find("\nENDFI");
    return deck.insert(at + 1, solvr);
}

std::string example(const std::string& name) { return read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name); }

// Runs `deck` on `ranks` processes (0: the program on its own, without
// mpiexec) in `dir`.
RunResult run_on(const std::string& deck, const std::string& dir, int ranks) {
    allow_mpiexec();
    RunResult r;
    r.dir = dir;
    write_file(dir + "/deck.in", deck);
    const std::string prog = ranks == 0 ? std::string("'" QX_BINARY "'") : mpiexec_command(ranks);
    const std::string cmd = "cd '" + dir + "' && timeout 300 " + prog + " < deck.in > report.out 2> errors.out";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.report = read_file(dir + "/report.out");
    r.errors = read_file(dir + "/errors.out");
    return r;
}

// --- comparing two runs

bool is_number(const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && end == t.c_str() + t.size();
}

std::vector<std::string> tokens(const std::string& line) {
    // numbers of an E format written without a blank between them
    // (an exponent of three digits takes the place of the letter E)
    static const std::regex glued(R"(([-+]?\d*\.\d+(E[-+]\d\d|[-+]\d\d\d))+)");
    static const std::regex one(R"(([-+]?\d*\.\d+)(E[-+]\d\d|[-+]\d\d\d))");
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) {
        if (!std::regex_match(w, glued)) {
            t.push_back(w);
            continue;
        }
        for (std::sregex_iterator m(w.begin(), w.end(), one), end; m != end; ++m) {
            const std::string e = (*m)[2].str();
            t.push_back((*m)[1].str() + (e[0] == 'E' ? e : "E" + e));
        }
    }
    return t;
}

bool near(double a, double b, double rel, double abs) {
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + abs;
}

// Lines that show the CPU time or the wall time.
bool timing_line(const std::string& l) {
    return has(l, "ELAPSED TIME") || has(l, "SECONDS") || has(l, "WALL-CLOCK");
}

// Whether line b of the other run says what line a says: the same words,
// the numbers within the tolerance; `skip` lists the tokens (0-based) that
// may differ (iteration counts and where the round-off residual peaks).
bool same_line(const std::string& a, const std::string& b, double rel, double abs, const std::vector<int>& skip = {}) {
    if (a == b) return true;
    const auto ta = tokens(a), tb = tokens(b);
    if (ta.size() != tb.size()) return false;
    for (std::size_t i = 0; i < ta.size(); ++i) {
        if (std::find(skip.begin(), skip.end(), int(i)) != skip.end()) continue;
        double x = 0, y = 0;
        if (ta[i] == tb[i]) continue;
        if (!is_number(ta[i], x) || !is_number(tb[i], y) || !near(x, y, rel, abs)) return false;
    }
    return true;
}

// The report of `run` against that of `ref`; the differences found, at
// most a few.
std::string report_differences(const std::string& ref, const std::string& run) {
    std::vector<std::string> a, b;
    for (const auto& l : lines_of(ref))
        if (!timing_line(l)) a.push_back(l);
    for (const auto& l : lines_of(run))
        if (!timing_line(l)) b.push_back(l);
    if (a.size() != b.size()) return "lines: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    // the step line "NAME(KCYC,ITER) ST = ...": the iteration may differ
    static const std::regex step(R"(^ .{5}\(\s*\d+,\s*\d+\) ST = )");
    std::string out;
    int bad = 0;
    bool after_head = false;
    // The residual and increment tables of the detailed printouts: a
    // residual is the small difference of large accumulation and flow
    // terms, so that increments that agree to six digits leave residuals
    // that agree to no digit near convergence.  In these tables the
    // element names and the count of the figures must agree, the figures
    // are masked.
    constexpr std::size_t kName = 28;  // "       AT ELEMENT *NAME*   "
    auto table_line = [](const std::string& l) { return l.rfind("       AT ELEMENT *", 0) == 0 && l.size() > kName; };
    bool in_table = false;
    for (std::size_t i = 0; i < a.size() && bad < 5; ++i) {
        bool same;
        if (has(a[i], "===== RESIDUALS =====") || has(a[i], "===== INCREMENTS ===="))
            in_table = true;
        else if (!a[i].empty() && !table_line(a[i]))
            in_table = false;
        if (in_table && table_line(a[i])) {
            same = b[i].size() > kName && a[i].substr(0, kName) == b[i].substr(0, kName) &&
                   tokens(a[i].substr(kName)).size() == tokens(b[i].substr(kName)).size();
        } else if (after_head) {
            // TOTAL TIME KCYC ITER ITERC KON DX1M DX2M DX3M MAX.RES. NER KER DELTEX
            same = same_line(a[i], b[i], 1e-3, 1e-9, {2, 3, 8, 9, 10});
        } else if (std::regex_search(a[i], step) && std::regex_search(b[i], step)) {
            const auto k = a[i].find(')');
            same = a[i].substr(0, a[i].find(',')) == b[i].substr(0, b[i].find(',')) &&
                   same_line(a[i].substr(k), b[i].substr(b[i].find(')')), 1e-3, 1e-9);
        } else {
            same = same_line(a[i], b[i], 1e-3, 1e-9);
        }
        after_head = has(a[i], "TOTAL TIME     KCYC   ITER  ITERC");
        if (!same) {
            ++bad;
            out += "\n< " + a[i] + "\n> " + b[i];
        }
    }
    return out;
}

// SAVE of `run` against that of `ref`: every value within the tolerance of
// the solves; in the restart record the iteration count may differ.
std::string save_differences(const std::string& ref, const std::string& run) {
    const auto a = lines_of(ref), b = lines_of(run);
    if (a.size() != b.size()) return "lines: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    std::string out;
    bool restart = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool same = restart ? same_line(a[i], b[i], 1e-6, 1e-12, {1}) : same_line(a[i], b[i], 1e-5, 1e-12);
        restart = restart || a[i].rfind("+++", 0) == 0;
        if (!same) out += "\n< " + a[i] + "\n> " + b[i];
    }
    return out;
}

TEST(ParallelRuns, ExampleDecksAgreeOnOneTwoAndFourRanks) {
    // 1-D heat conduction, a Theis well field, a section with several
    // sources and time series, a decay chain with boundary elements, a MINC
    // fracture mesh with its shells, and a gas phase that comes and goes,
    // whose phase changes the equation of state reports element by element
    for (const char* name : {"heat1d.in", "theis.in", "section.in", "decay_chain.in", "fractured.in", "gas_injection.in"}) {
        const std::string deck = on_petsc(example(name));
        const RunResult one = run_on(deck, scratch_dir(std::string("par-") + name + "-1"), 1);
        ASSERT_EQ(one.status, 0) << name << one.errors;
        ASSERT_TRUE(file_exists(one.dir + "/SAVE")) << name;
        for (int ranks : {2, 4}) {
            const RunResult r = run_on(deck, scratch_dir(std::string("par-") + name + "-" + std::to_string(ranks)), ranks);
            EXPECT_EQ(r.status, 0) << name << " on " << ranks << "\n" << r.errors;
            // standard error: the closing line of rank 0, once
            EXPECT_EQ(r.errors, one.errors) << name << " on " << ranks;
            EXPECT_EQ(report_differences(one.report, r.report), "") << name << " on " << ranks;
            EXPECT_EQ(save_differences(read_file(one.dir + "/SAVE"), read_file(r.dir + "/SAVE")), "")
                << name << " on " << ranks;
            // the time series of the deck, where it has them
            for (const char* series : {"FOFT", "COFT", "GOFT"}) {
                if (!file_exists(one.dir + "/" + series)) continue;
                const auto a = lines_of(read_file(one.dir + "/" + series));
                const auto b = lines_of(read_file(r.dir + "/" + series));
                ASSERT_EQ(a.size(), b.size()) << name << " " << series << " on " << ranks;
                for (std::size_t i = 0; i < a.size(); ++i)
                    EXPECT_TRUE(same_line(a[i], b[i], 1e-3, 1e-9)) << name << " " << series << "\n" << a[i] << "\n" << b[i];
            }
        }
    }
}

// The deck with `steps` time steps and the print options `mops`
// ("3=7 5=8": MOP(3) = 7, MOP(5) = 8), on the PETSc solver.
std::string with_printouts(std::string deck, int steps, const std::vector<std::pair<int, char>>& mops) {
    const std::size_t head = deck.find("PARAM----");
    const std::size_t at = deck.find('\n', head) + 1;
    std::string rec = deck.substr(at, deck.find('\n', at) - at);
    rec.resize(40, ' ');
    rec.replace(4, 4, rj(std::to_string(steps), 4));
    for (const auto& [i, v] : mops) rec[std::size_t(15 + i)] = v;
    deck.replace(at, deck.find('\n', at) - at, rec);
    return on_petsc(deck);
}

// The text of the first matrix printout of a report.
std::string first_matrix(const std::string& report) {
    const std::size_t from = report.find(" MATRIX OF COEFFICIENTS");
    if (from == std::string::npos) return "";
    // up to the solve's timing line that follows it
    const std::size_t to = report.rfind('\n', report.find("SOLUTION TIME", from));
    return to == std::string::npos || to < from ? "" : report.substr(from, to - from);
}

// The report up to the timing line of the first linear solve, without
// the lines that show times.
std::string before_first_solve(const std::string& report) {
    std::string out;
    for (const auto& l : lines_of(report.substr(0, report.find("SOLUTION TIME"))))
        if (!timing_line(l)) out += l + "\n";
    return out;
}

// The lines of the first table of increments.
std::string first_increments(const std::string& report) {
    const std::size_t from = report.find("===== INCREMENTS ====");
    if (from == std::string::npos) return "";
    std::string out;
    for (const auto& l : lines_of(report.substr(from))) {
        if (l.rfind("       AT ELEMENT *", 0) == 0)
            out += l + "\n";
        else if (!l.empty() && !has(l, "INCREMENTS"))
            break;
    }
    return out;
}

TEST(ParallelRuns, DetailedPrintoutsOnTwoRanksAreThoseOfOneProcess) {
    // the assembly's residuals, accumulation and connection terms, the
    // sources, the equation of state's variables and secondary
    // parameters, the linear solve's call line, matrix and increments:
    // each element and connection once, in the order of the whole mesh,
    // with the figures of the whole system
    struct Case {
        const char* deck;
        std::vector<std::pair<int, char>> mops;
        std::vector<const char*> shown;
    };
    const std::vector<Case> cases = {
        {"gas_injection.in",
         {{3, '7'}, {4, '2'}, {5, '8'}, {6, '7'}},
         {"===== RESIDUALS =====", "===== ACCUMULATION TERMS", "***** CONNECTION #", "SUBROUTINE QU", " * liq * ",
          "SECONDARY PARAMETERS", "L I N E Q", "MATRIX OF COEFFICIENTS", "===== INCREMENTS"}},
        {"decay_chain.in",
         {{3, '3'}, {5, '9'}, {6, '5'}},
         {"===== RESIDUALS =====", "===== ACCUMULATION TERMS", "SECONDARY PARAMETERS", "kcyc =", "L I N E Q",
          "===== INCREMENTS"}},
        {"fractured.in", {{3, '2'}, {6, '7'}}, {"===== RESIDUALS =====", "MATRIX OF COEFFICIENTS"}},
    };
    for (const Case& c : cases) {
        const std::string deck = with_printouts(example(c.deck), 2, c.mops);
        const RunResult one = run_on(deck, scratch_dir(std::string("par-print-") + c.deck + "-1"), 1);
        const RunResult two = run_on(deck, scratch_dir(std::string("par-print-") + c.deck + "-2"), 2);
        ASSERT_EQ(one.status, 0) << c.deck << one.errors;
        ASSERT_EQ(two.status, 0) << c.deck << two.errors;
        for (const char* what : c.shown) {
            EXPECT_GT(count(one.report, what), 0u) << c.deck << ": " << what;
            EXPECT_EQ(count(two.report, what), count(one.report, what)) << c.deck << ": " << what;
        }
        EXPECT_EQ(report_differences(one.report, two.report), "") << c.deck;
        // up to the first linear solve both runs work on the same state:
        // the same report but for the timing lines
        EXPECT_TRUE(before_first_solve(two.report) == before_first_solve(one.report))
            << c.deck << ": the reports differ before the first solve";
        // the increments of the first solve within its tolerance
        const auto inc1 = lines_of(first_increments(one.report)), inc2 = lines_of(first_increments(two.report));
        EXPECT_EQ(inc1.size(), inc2.size()) << c.deck;
        for (std::size_t i = 0; i < inc1.size() && i < inc2.size(); ++i)
            EXPECT_TRUE(same_line(inc1[i], inc2[i], 1e-4, 1e-9)) << c.deck << "\n" << inc1[i] << "\n" << inc2[i];
        // the first Jacobian comes from the same state on both: the same
        // entries, in the same order, to the last digit
        const std::string matrix = first_matrix(one.report);
        EXPECT_TRUE(first_matrix(two.report) == matrix) << c.deck << ": the first matrix differs";
        EXPECT_EQ(matrix.empty(), !has(one.report, "MATRIX OF COEFFICIENTS")) << c.deck;
        // the zero-diagonal lines of the solver's file, for the whole system
        auto zero_lines = [](const std::string& file) {
            std::string z;
            for (const auto& l : lines_of(file))
                if (has(l, "IZEROD=")) z += l + "\n";
            return z;
        };
        EXPECT_EQ(zero_lines(read_file(two.dir + "/LINEQ")), zero_lines(read_file(one.dir + "/LINEQ"))) << c.deck;
    }
}

TEST(ParallelRuns, OneProcessUnderMpiexecIsTheRunWithoutIt) {
    const std::string deck = on_petsc(example("gas_injection.in"));
    const RunResult alone = run_on(deck, scratch_dir("par-alone"), 0);
    const RunResult one = run_on(deck, scratch_dir("par-one"), 1);
    ASSERT_EQ(alone.status, 0) << alone.errors;
    ASSERT_EQ(one.status, 0) << one.errors;
    std::string a, b;
    for (const auto& l : lines_of(alone.report))
        if (!timing_line(l)) a += l + "\n";
    for (const auto& l : lines_of(one.report))
        if (!timing_line(l)) b += l + "\n";
    EXPECT_EQ(a, b);
    for (const char* f : {"SAVE", "FOFT", "COFT", "GOFT", "LINEQ", "VERS", "MESH", "INCON", "GENER"})
        EXPECT_EQ(read_file(alone.dir + "/" + f), read_file(one.dir + "/" + f)) << f;
}

TEST(ParallelRuns, ADeckForAnotherSolverIsSolvedOnPetscAndSaysSo) {
    // the deck has no SOLVR block: MATSLV 3 on one process
    const RunResult one = run_on(two_step_deck(), scratch_dir("par-solver-1"), 0);
    const RunResult two = run_on(two_step_deck(), scratch_dir("par-solver-2"), 2);
    ASSERT_EQ(one.status, 0) << one.errors;
    ASSERT_EQ(two.status, 0) << two.errors;
    const std::string line = " THE RUN ON   2 PROCESSES SOLVES THE LINEAR EQUATIONS WITH MATSLV = 7 (LINEQ7, PETSC) INSTEAD OF MATSLV = 3";
    EXPECT_EQ(count(two.report, line), 1u);
    EXPECT_FALSE(has(one.report, "INSTEAD OF MATSLV"));
    EXPECT_EQ(count(two.errors, "quorax: the run on 2 processes solves the linear equations with MATSLV = 7 (PETSc) "
                                "instead of MATSLV = 3\n"),
              1u)
        << two.errors;
    EXPECT_EQ(save_differences(read_file(one.dir + "/SAVE"), read_file(two.dir + "/SAVE")), "");
}

// A heated block that runs for many time steps.
std::string long_block() {
    std::string d = read_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/stiff_block.in");
    // the printout only every 50 steps: little for mpiexec to pass on
    d.replace(d.find(" 8 1   5   0   5"), 16, " 8 1 999   0  50");
    d.replace(d.find("1.e12"), 5, "1.e05");
    d.replace(d.find("3  Z1   O0       1.0    1.e-12"), 30, "7  Z0   O0       0.5     1.e-8");
    return d;
}

// The quorax processes that mpiexec `launcher` started, by rank.
std::vector<int> ranks_of(int launcher, int n) {
    std::vector<int> pids(std::size_t(n), 0);
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    while (const dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream in(stat.substr(close + 2));
        std::string state;
        int parent = 0;
        in >> state >> parent;
        if (parent != launcher) continue;
        const std::string env = read_file("/proc/" + std::to_string(pid) + "/environ");
        const std::string key = std::string("OMPI_COMM_WORLD_RANK=");
        const auto at = env.find(key);
        if (at == std::string::npos) continue;
        const int rank = std::atoi(env.c_str() + at + key.size());
        if (rank >= 0 && rank < n) pids[std::size_t(rank)] = pid;
    }
    ::closedir(proc);
    return pids;
}

struct Interrupted {
    int status = -1;
    std::string report, errors, save;
};

// Runs the long block on 2 ranks and, once a few steps are reported,
// sends `sig` to rank `to` alone.
Interrupted interrupt_rank(int to, int sig, const std::string& dir) {
    allow_mpiexec();
    write_file(dir + "/deck.in", long_block());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const std::string cmd = "exec " + mpiexec_command(2) + " < deck.in > report.out 2> errors.out";
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(122);
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool sent = false;
    int st = 0;
    for (;;) {
        if (::waitpid(child, &st, WNOHANG) == child) break;
        if (!sent && count(read_file(dir + "/report.out"), " A11 1(") >= 2) {
            const std::vector<int> pids = ranks_of(child, 2);
            if (pids[std::size_t(to)] > 0) {
                ::kill(pids[std::size_t(to)], sig);
                sent = true;
            }
        }
        // a run that never reaches its steps, or never stops, is a fault
        if (Clock::now() - start > std::chrono::minutes(3)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Interrupted r;
    r.status = sent && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.report = read_file(dir + "/report.out");
    r.errors = read_file(dir + "/errors.out");
    r.save = read_file(dir + "/SAVE");
    return r;
}

TEST(ParallelRuns, ASignalToAnyRankStopsEveryRankWithTheLastConvergedState) {
    struct Case {
        int rank, sig;
        const char* name;
    };
    for (const Case c : {Case{0, SIGTERM, "SIGTERM"}, Case{1, SIGINT, "SIGINT"}}) {
        const Interrupted r = interrupt_rank(c.rank, c.sig, scratch_dir(std::string("par-interrupt-") + c.name));
        ASSERT_EQ(r.status, 128 + c.sig) << c.name << "\n" << r.errors;
        EXPECT_EQ(count(r.report, "RUN INTERRUPTED BY SIGNAL"), 1u) << c.name;
        // the closing line once, from rank 0, and nothing from the others
        EXPECT_EQ(count(r.errors, "quorax: interrupted by signal " + std::to_string(c.sig) + " (" + c.name + ")"), 1u)
            << r.errors;
        EXPECT_EQ(count(r.errors, "RUN INTERRUPTED BY SIGNAL"), 1u) << r.errors;
        // SAVE: every element, then the restart record of the last
        // converged step, which the report names
        EXPECT_NE(r.save.find("INCON -- INITIAL CONDITIONS FOR 1500 ELEMENTS AT TIME"), std::string::npos) << c.name;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.report, m, std::regex(R"(WRITE FILE \*SAVE\* AFTER\s+(\d+) TIME STEPS)")))
            << c.name;
        const int steps = std::stoi(m[1]);
        EXPECT_GE(steps, 1) << c.name;
        EXPECT_NE(r.save.find("\n+++  \n" + rj(std::to_string(steps), 5)), std::string::npos) << c.name;
        EXPECT_EQ(count(r.save, "\n"), 1500u * 3 + 3) << c.name;
    }
}

TEST(ParallelRuns, AFileThatCannotBeWrittenStopsEveryRank) {
    const std::string dir = scratch_dir("par-write-full");
    ASSERT_EQ(::symlink("/dev/full", (dir + "/SAVE").c_str()), 0);
    const RunResult r = run_on(on_petsc(two_step_deck()), dir, 2);
    EXPECT_EQ(r.status, 1) << r.errors;
    const std::string diagnostic = " ***** CANNOT WRITE FILE *SAVE*: No space left on device";
    EXPECT_NE(r.errors.find(diagnostic), std::string::npos) << r.errors;
    EXPECT_NE(r.report.find(diagnostic), std::string::npos);
    EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
}

}  // namespace
