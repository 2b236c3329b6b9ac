// Stop requests inside the routines that can run long: every iterative
// solver stops after the iteration at which the request arrives and says
// so; the solver driver turns that into its own outcome, which is neither a
// converged nor a failed solve; the direct solvers, which cannot be
// interrupted, say so when the signal arrives; the equation of state and
// the assembly give up their loops, and the cycle ends the run with SAVE
// of the last converged state (the initial one before the first step); the
// deck reader, the mesh maker and the loader end the run at once, leaving
// SAVE and MESH as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "qxcg22/lineq.h"
#include "qxcg22/quorax.h"
#include "qxf/cycit.h"
#include "qxf/multi.h"
#include "radeq/eos.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/units.h"
#include "state/state.h"
#include "state/stop.h"
#include "support/qxtest.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::sz;
using qxgrid::System;

namespace {

// The iterative solvers by their MATSLV number.
enum Method { BCG = 2, CGS = 3, GMRES = 4, STB = 5 };
const Method kMethods[] = {BCG, CGS, GMRES, STB};
const char* const kNames[] = {"", "", "DSLUBC", "DSLUCS", "DSLUGM", "DLUSTB"};

// What the solvers showed, and the iteration after which the stop flag is
// raised (0: never).
struct Shown {
    std::vector<i64> iters;
    std::vector<double> errs;
    i64 raise_at = 0;
};
Shown g_shown;

void record_and_raise(i64 iter, double err) {
    g_shown.iters.push_back(iter);
    g_shown.errs.push_back(err);
    if (g_shown.raise_at != 0 && iter == g_shown.raise_at) cyc.SIGNAL = SIGINT;
}

// Every test starts with no stop request and the recording hook.
class Interrupt : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        g_shown = Shown{};
        set_solve_show(record_and_raise);
    }
    void TearDown() override {
        set_solve_show(nullptr);
        reset_state();
    }
};

struct Result {
    i64 it = -1, ierr = -1;
    double err = -1;
    std::vector<double> x;
};

Result solve(Method m, const System& s, double tol, i64 itmax) {
    qxgrid::SolverArrays w(s.n(), s.nz());
    w.load(s);
    const i64 lenw = i64(w.rwork.size()), leniw = i64(w.iwork.size());
    Result r;
    const i64 n = s.n(), nz = s.nz();
    switch (m) {
        case BCG:
            DSLUBC(n, s.rhs.data(), w.x.data(), nz, w.ia.data(), w.ja.data(), w.a.data(), tol, itmax, r.it, r.err, r.ierr,
                   0, w.rwork.data(), lenw, w.iwork.data(), leniw);
            break;
        case CGS:
            DSLUCS(n, s.rhs.data(), w.x.data(), nz, w.ia.data(), w.ja.data(), w.a.data(), tol, itmax, r.it, r.err, r.ierr,
                   0, w.rwork.data(), lenw, w.iwork.data(), leniw);
            break;
        case GMRES:
            DSLUGM(n, s.rhs.data(), w.x.data(), nz, w.ia.data(), w.ja.data(), w.a.data(), 30, tol, itmax, r.it, r.err,
                   r.ierr, 0, w.rwork.data(), lenw, w.iwork.data(), leniw);
            break;
        case STB:
            DLUSTB(n, s.rhs.data(), w.x.data(), nz, w.ia.data(), w.ja.data(), w.a.data(), tol, itmax, r.it, r.err, r.ierr,
                   0, w.rwork.data(), lenw, w.iwork.data(), leniw);
            break;
    }
    r.x = w.x;
    return r;
}

// A strongly coupled block system that takes each method dozens of
// iterations to 1e-12.
System hard_system() { return qxgrid::make_grid({.nx = 8, .ny = 8, .neq = 3, .seed = 13, .coupling = 8.0}); }

// ------------------------------------------------------------ the solvers

TEST_F(Interrupt, EverySolverStopsAfterTheIterationOfTheRequest) {
    const System s = hard_system();
    for (Method m : kMethods) {
        SCOPED_TRACE(kNames[m]);
        // undisturbed, the solve shows every iteration and goes far beyond 3
        g_shown = Shown{};
        const Result full = solve(m, s, 1e-12, 1000);
        ASSERT_EQ(full.ierr, 0);
        ASSERT_GT(full.it, 6);
        EXPECT_EQ(cyc.SIGNAL, 0);
        ASSERT_EQ(g_shown.iters.size(), std::size_t(full.it - 1)) << "each iteration before the converged one";
        for (std::size_t k = 0; k < g_shown.iters.size(); ++k) ASSERT_EQ(g_shown.iters[k], i64(k) + 1);

        // a request after iteration 3: that is the last one
        g_shown = Shown{};
        g_shown.raise_at = 3;
        const Result cut = solve(m, s, 1e-12, 1000);
        EXPECT_EQ(cut.ierr, IERR_INTERRUPTED);
        EXPECT_EQ(cut.it, 3);
        ASSERT_EQ(g_shown.iters, (std::vector<i64>{1, 2, 3}));
        EXPECT_EQ(cut.err, g_shown.errs.back()) << "ERR is the estimate of the last iteration";
        EXPECT_GT(cut.err, 1e-12);
        for (double v : cut.x) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LT(qxgrid::true_residual(s, cut.x.data()), 1.0) << "x is the iterate, not the initial guess";
        if (m != GMRES) {
            // the same iterate as a solve limited to three iterations
            cyc.SIGNAL = 0;
            g_shown = Shown{};
            const Result limited = solve(m, s, 1e-12, 3);
            EXPECT_EQ(limited.ierr, 2);
            EXPECT_EQ(limited.x, cut.x);
        }

        // a request standing before the solve starts: one iteration
        cyc.SIGNAL = SIGTERM;
        g_shown = Shown{};
        const Result early = solve(m, s, 1e-12, 1000);
        EXPECT_EQ(early.ierr, IERR_INTERRUPTED);
        EXPECT_EQ(early.it, 1);
        cyc.SIGNAL = 0;
    }
}

// ------------------------------------------------------------ the driver

void configure(i64 matslv, i64 nmaxit) {
    prm.MATSLV = matslv;
    prm.ZPROCS.set("Z0");
    prm.OPROCS.set("O0");
    prm.CLOSUR = 1e-12;
    lin.NMAXIT = nmaxit;
    prm.WNR = 1.0;
    prm.KCYC = 3;
    prm.ITER = 2;
    prm.DELTEX = 100.0;
}

const std::regex kSolveRecord(R"(     At \[   3,  2\] DELT=0\.100000E\+03 IERR=(\d)& ERR=(\d\.\d{6}E[-+]\d\d) IT= {0,4}(\d+) ITC= *(\d+))");

TEST_F(Interrupt, TheDriverLeavesTheIncrementsAloneAndSaysInterrupted) {
    const System s = hard_system();
    for (i64 matslv = 2; matslv <= 5; ++matslv) {
        SCOPED_TRACE(matslv);
        qxtest::LineqSession run("interrupt-lineq-" + std::to_string(matslv));
        set_solve_show(record_and_raise);
        g_shown = Shown{};
        g_shown.raise_at = 4;
        qxgrid::load(s);
        configure(matslv, 1000);
        lin.ITC = 10;
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.25;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(prm.STEPFAIL, SF_INTERRUPTED) << "neither converged (0) nor a failed solve (1)";
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) ASSERT_EQ(elm.DX(j), 0.25) << j;
        for (i64 j = 1; j <= s.n(); ++j) ASSERT_EQ(lin.R(j), s.rhs[sz(j - 1)]) << j;
        EXPECT_EQ(lin.ITC, 14);
        const auto rec = qxtest::lines_of(run.lineq_file());
        ASSERT_FALSE(rec.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rec.back(), m, kSolveRecord)) << rec.back();
        EXPECT_EQ(m[1], "8");
        EXPECT_EQ(m[3], "4");
        EXPECT_EQ(m[4], "14");
        EXPECT_EQ(run.s.report, "");
        cyc.SIGNAL = 0;
    }
}

// ------------------------------------------------- the uninterruptible calls

// Standard error while f runs.
template <class F>
std::string stderr_of(F f) {
    const std::string path = qxtest::scratch_dir("interrupt-stderr") + "/err";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return qxtest::read_file(path);
}

TEST_F(Interrupt, ASignalDuringAnUninterruptibleCallIsToldAtOnce) {
    const std::string told =
        " +++++++++ STOP REQUESTED DURING THE DIRECT SPARSE SOLUTION, WHICH CANNOT BE INTERRUPTED --- THE RUN STOPS "
        "WHEN IT ENDS\n";
    // outside such a call the handler only records the signal
    EXPECT_EQ(stderr_of([] { note_stop_signal(SIGTERM); }), "");
    EXPECT_EQ(cyc.SIGNAL, SIGTERM);
    cyc.SIGNAL = 0;
    // inside, it says so once, also when a second signal follows; after
    // the call nothing more is said
    EXPECT_EQ(stderr_of([] {
                  const UninterruptibleCall busy("THE DIRECT SPARSE SOLUTION");
                  note_stop_signal(SIGINT);
                  note_stop_signal(SIGINT);
              }),
              told);
    EXPECT_EQ(cyc.SIGNAL, SIGINT);
    cyc.SIGNAL = 0;
    EXPECT_EQ(stderr_of([] { note_stop_signal(SIGINT); }), "");
    cyc.SIGNAL = 0;
    // with the progress line open on the terminal, the message starts a
    // line of its own
    note_open_stderr_line(true);
    EXPECT_EQ(stderr_of([] {
                  const UninterruptibleCall busy("THE DIRECT SPARSE SOLUTION");
                  note_stop_signal(SIGINT);
              }),
              "\n" + told);
    note_open_stderr_line(false);
    cyc.SIGNAL = 0;
    // through the real handler of a signal
    struct sigaction sa {}, old {};
    sa.sa_handler = note_stop_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, &old);
    EXPECT_EQ(stderr_of([] {
                  const UninterruptibleCall busy("THE DIRECT SPARSE SOLUTION");
                  ::raise(SIGTERM);
              }),
              told);
    ::sigaction(SIGTERM, &old, nullptr);
    EXPECT_EQ(cyc.SIGNAL, SIGTERM);
}

TEST_F(Interrupt, DirectSolutionsOfARunThatIsToStopAreNotUsed) {
    // the request arrives while the direct solver works: its solution is
    // not taken as increments
    const System s = qxgrid::make_grid({.nx = 4, .ny = 3, .neq = 2, .seed = 3});
    for (i64 matslv : {1, 6}) {
        SCOPED_TRACE(matslv);
        qxtest::LineqSession run("interrupt-direct-" + std::to_string(matslv));
        qxgrid::load(s);
        configure(matslv, 1000);
        cyc.SIGNAL = SIGINT;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(prm.STEPFAIL, SF_INTERRUPTED);
        cyc.SIGNAL = 0;
    }
}

// ------------------------------------- the cycle, the assembly, the input

std::string example(const char* name) { return qxtest::read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name); }
std::string fixture(const char* name) {
    return qxtest::read_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + name);
}
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

const char* kBeforeCycle =
    " +++++++++ RUN INTERRUPTED BY SIGNAL  2 BEFORE THE FIRST TIME STEP --- NO FILE *SAVE* IS WRITTEN; STOP EXECUTION";

// The water column of examples/column.in read and loaded in this process,
// up to the time-step cycle.
void load_column(qxtest::Session& s) {
    s.deck(example("column.in"));
    qxtest::load_to_cycle();
}

TEST(InterruptInProcess, EquationOfStateAndAssemblyGiveUpTheirLoops) {
    qxtest::Session s("interrupt-eos-multi");
    ASSERT_EQ(s.call([&] { load_column(s); }), -1) << s.report;
    ASSERT_EQ(prm.NELA, 3);
    cyc.SIGNAL = SIGINT;
    ASSERT_EQ(s.call([] { EOS(); }), -1);
    EXPECT_EQ(prm.STEPFAIL, SF_INTERRUPTED);
    cyc.SIGNAL = 0;
    prm.STEPFAIL = SF_NONE;
    ASSERT_EQ(s.call([] { EOS(); }), -1);
    EXPECT_EQ(prm.STEPFAIL, SF_NONE);

    prm.KC = prm.KCYC = prm.ITER = 1;
    prm.DELTEX = 100.0;
    prm.DTFOR = prm.DELTEX * prm.FOR;
    cyc.SIGNAL = SIGTERM;
    ASSERT_EQ(s.call([] { MULTI(); }), -1);
    EXPECT_EQ(prm.STEPFAIL, SF_INTERRUPTED);
    EXPECT_EQ(lin.NZ, 0) << "nothing assembled";
    cyc.SIGNAL = 0;
    prm.STEPFAIL = SF_NONE;
    ASSERT_EQ(s.call([] { MULTI(); }), -1);
    EXPECT_EQ(prm.STEPFAIL, SF_NONE);
    EXPECT_GT(lin.NZ, 0);
}

TEST(InterruptInProcess, TheCycleWritesTheInitialStateWhenStoppedBeforeItsFirstStep) {
    // the request stands when the cycle's first equation-of-state call
    // starts: no step was counted, and SAVE says so
    qxtest::Session s("interrupt-cycle-start");
    ASSERT_EQ(s.call([&] { load_column(s); }), -1) << s.report;
    cyc.SIGNAL = SIGINT;
    EXPECT_EQ(s.call([] { CYCIT(); }), 128 + SIGINT);
    EXPECT_TRUE(has(s.report, " +++++++++ RUN INTERRUPTED BY SIGNAL  2 AT (   1,  0) --- WRITE THE LAST CONVERGED STATE"))
        << s.report;
    EXPECT_TRUE(has(s.report, " WRITE FILE *SAVE* AFTER    0 TIME STEPS"));
    EXPECT_EQ(prm.KCYC, 0);
    const auto save = qxtest::lines_of(qxtest::flushed_file(s.dir + "/SAVE"));
    ASSERT_EQ(save.size(), 1u + 3 * 4 + 2);
    EXPECT_EQ(save[0], "INCON -- INITIAL CONDITIONS FOR    4 ELEMENTS AT TIME  0.000000E+00");
    EXPECT_EQ(save.back().substr(0, 10), "    0    0");
}

TEST(InterruptInProcess, InputMeshMakerAndLoaderEndTheRunAtOnce) {
    // SAVE and MESH of an earlier run stay as they were
    const std::string old_save = "SAVE OF AN EARLIER RUN\n";
    struct Case {
        const char* what;
        std::string deck;
        bool mesh_given;  // MESH of an earlier run in the directory
    };
    // the column without its ELEME and CONNE blocks: the loader reads MESH
    std::string column = example("column.in");
    const std::string mesh_of_column = [&] {
        qxtest::Session s("interrupt-column-mesh");
        std::string d = column;
        d.replace(d.find("ENDCY"), 5, "ENDFI");
        s.deck(d);
        EXPECT_EQ(s.call([] { QUORAX(); }), -1);
        return qxtest::flushed_file(s.dir + "/MESH");
    }();
    ASSERT_TRUE(has(mesh_of_column, "A11 4")) << mesh_of_column;
    std::string from_file = column;
    from_file.erase(from_file.find("ELEME"), from_file.find("ENDCY") - from_file.find("ELEME"));
    const Case cases[] = {
        {"the deck's ELEME block", column, false},
        {"the mesh maker", fixture("stiff_block.in"), false},
        {"the loader", from_file, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::Session s("interrupt-input");
        qxtest::write_file(s.dir + "/SAVE", old_save);
        if (c.mesh_given) qxtest::write_file(s.dir + "/MESH", mesh_of_column);
        s.deck(c.deck);
        cyc.SIGNAL = SIGINT;
        EXPECT_EQ(s.call([] { QUORAX(); }), 128 + SIGINT);
        EXPECT_TRUE(has(s.report, kBeforeCycle)) << s.report;
        EXPECT_FALSE(has(s.report, " MESH HAS")) << "the loading never ended";
        EXPECT_EQ(qxtest::flushed_file(s.dir + "/SAVE"), old_save);
        const std::string mesh = qxtest::flushed_file(s.dir + "/MESH");
        if (c.mesh_given)
            EXPECT_EQ(mesh, mesh_of_column);
        else
            EXPECT_FALSE(has(mesh, "A11 1")) << mesh;
    }
}

}  // namespace
