// The solver on PETSc (MATSLV = 7): Jacobians of real decks and of
// Jacobian-shaped grids solved to the tolerance by every variant of the
// preconditioner, the pattern built once and again only when it changes,
// failures returned (never an abort) and turned into a step reduction by
// the driver, the stop flag ending a solve, the PETSc session leaving the
// program's signal handlers alone.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "petscsolv/lineq7.h"
#include "petscsolv/session.h"
#include "qxcg22/lineq.h"
#include "qxcg22/quorax.h"
#include "qxf/multi.h"
#include "radeq/eos.h"
#include "solvers_grid.h"
#include "state/state.h"
#include "support/deck_jacobian.h"
#include "support/qxtest.h"

using namespace qx;
using qxgrid::GridShape;
using qxgrid::System;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

struct Solved {
    i64 code = -1, it = 0;
    double err = 0, residual = 0;
    std::vector<double> x;
};

// Mass balances of an element in a system of neq equations (the Jacobian
// grids: heat last when there are six).
i64 mass_equations(i64 neq) { return neq == MNEQ ? neq - 1 : neq; }

// The solve, and the true residual of its result (unless the entry list
// itself is out of range).
Solved solve(const System& s, double tol = 1e-6, i64 maxit = 500, bool residual = true) {
    Solved r;
    r.x.assign(std::size_t(s.n()), 0.0);
    r.code = LINEQ7(s.n(), s.neq, mass_equations(s.neq), s.nz(), s.irn.data(), s.icn.data(), s.co.data(),
                    s.rhs.data(), r.x.data(), tol, maxit, r.it, r.err);
    if (residual) r.residual = qxgrid::true_residual(s, r.x.data());
    return r;
}

struct Variant {
    const char* what;
    P7Choice choice;
};

std::vector<Variant> variants() {
    std::vector<Variant> v;
    v.push_back({"FGMRES, two-stage (the default)", P7Choice{}});
    P7Choice c;
    c.krylov = P7Krylov::bicgstab;
    v.push_back({"BiCGStab, two-stage", c});
    c = P7Choice{};
    c.cpr.decouple = false;
    v.push_back({"no decoupling", c});
    c = P7Choice{};
    c.cpr.temperature = false;
    v.push_back({"pressure alone", c});
    c = P7Choice{};
    c.cpr.multiplicative = false;
    v.push_back({"additive stages", c});
    c = P7Choice{};
    c.precond = P7Precond::ilu;
    v.push_back({"block ILU(0) alone", c});
    return v;
}

struct ChoiceGuard {
    P7Choice saved = lineq7_choice();
    ~ChoiceGuard() {
        lineq7_choose(saved);
        petsc_end();
    }
};

}  // namespace

TEST(Lineq7, JacobiansOfExampleDecksSolvedWithinTheTolerance) {
    ChoiceGuard guard;
    const char* decks[] = {"examples/heat1d.in", "examples/gas_injection.in", "examples/decay_chain.in",
                           "examples/well.in", "tests/fixtures/hotgas_heated.in"};
    for (const char* d : decks) {
        const System s = qxtest::deck_jacobian("lineq7-deck", std::string(QX_SOURCE_DIR "/") + d);
        ASSERT_GT(s.nz(), 0) << d;
        for (const Variant& v : variants()) {
            lineq7_choose(v.choice);
            const Solved r = solve(s);
            const std::string what = std::string(d) + ", " + v.what;
            EXPECT_EQ(r.code, P7_CONVERGED) << what;
            EXPECT_LE(r.residual, 1e-6) << what;
            EXPECT_NEAR(r.err, r.residual, 1e-3 * r.residual + 1e-12) << what << ": ERR is the true residual";
            EXPECT_GE(r.it, 1) << what;
        }
    }
}

TEST(Lineq7, GridsOfOneToSixEquationsPerElement) {
    ChoiceGuard guard;
    for (int neq : {1, 2, 4, 5, 6}) {
        const System s = qxgrid::make_grid({.nx = 7, .ny = 6, .nz = 4, .neq = neq, .inactive = 3,
                                            .seed = unsigned(neq), .conserve = 0.95});
        const auto exact = qxgrid::dense_solve(s);
        for (const Variant& v : variants()) {
            lineq7_choose(v.choice);
            const Solved r = solve(s, 1e-9);
            const std::string what = "NEQ " + std::to_string(neq) + ", " + v.what;
            EXPECT_EQ(r.code, P7_CONVERGED) << what;
            EXPECT_LE(r.residual, 1e-9) << what;
            EXPECT_LT(qxgrid::rel_diff(r.x.data(), exact), 1e-6) << what;
        }
    }
}

TEST(Lineq7, PatternBuiltOnceAndAgainWhenItChanges) {
    ChoiceGuard guard;
    lineq7_choose(P7Choice{});
    GridShape g{.nx = 8, .ny = 6, .nz = 4, .neq = 6, .inactive = 2, .seed = 7};
    System s = qxgrid::make_grid(g);
    ASSERT_EQ(solve(s).code, P7_CONVERGED);
    const i64 built = lineq7_stats().rebuilt;
    EXPECT_GE(built, 1);
    // new values on the same pattern: only gathered, and the solution is
    // that of the new values
    for (double& v : s.co) v *= 1.0 + 0.1 * std::sin(v);
    for (double& b : s.rhs) b = -2.0 * b + 1.0;
    Solved r = solve(s);
    EXPECT_EQ(lineq7_stats().rebuilt, built);
    EXPECT_EQ(r.code, P7_CONVERGED);
    EXPECT_LE(r.residual, 1e-6);
    // the preconditioner is made from the new values: the same iterations
    // and iterate as after a fresh build
    lineq7_release();
    const Solved fresh = solve(s);
    EXPECT_EQ(lineq7_stats().rebuilt, built + 1);
    EXPECT_EQ(fresh.it, r.it);
    EXPECT_LT(qxgrid::rel_diff(r.x.data(), fresh.x), 1e-12);
    const i64 rebuilt = lineq7_stats().rebuilt;
    // the same number of entries in another order: built again
    GridShape g2 = g;
    g2.seed = 8;
    const System s2 = qxgrid::make_grid(g2);
    ASSERT_EQ(s2.nz(), s.nz());
    r = solve(s2);
    EXPECT_EQ(lineq7_stats().rebuilt, rebuilt + 1);
    EXPECT_LE(r.residual, 1e-6);
    // fewer entries: built again
    g2.nz = 3;
    const System s3 = qxgrid::make_grid(g2);
    r = solve(s3);
    EXPECT_EQ(lineq7_stats().rebuilt, rebuilt + 2);
    EXPECT_LE(r.residual, 1e-6);
    // repeated pairs (two connections joining one pair of elements) add up
    System s4 = s3;
    const i64 first_off = s4.nela * s4.neq * s4.neq;  // first connection block entry (0-based)
    for (i64 k = first_off; k < first_off + s4.neq * s4.neq; ++k) {
        s4.irn.push_back(s4.irn[std::size_t(k)]);
        s4.icn.push_back(s4.icn[std::size_t(k)]);
        s4.co.push_back(0.25 * s4.co[std::size_t(k)]);
    }
    r = solve(s4);
    EXPECT_EQ(r.code, P7_CONVERGED);
    EXPECT_LE(r.residual, 1e-6) << "the residual of the entry list with its repeated pairs";
}

TEST(Lineq7, FailuresComeBackAsCodes) {
    ChoiceGuard guard;
    lineq7_choose(P7Choice{});
    const System good = qxgrid::make_grid({.nx = 10, .ny = 10, .nz = 5, .neq = 6, .seed = 11});
    // the iteration limit
    Solved r = solve(good, 1e-12, 1);
    EXPECT_EQ(r.code, P7_LIMIT);
    EXPECT_EQ(r.it, 1);
    EXPECT_GT(r.err, 1e-12);
    // a singular matrix: the rows of one element are zero
    System bad = good;
    for (std::size_t k = 0; k < bad.co.size(); ++k)
        if ((bad.irn[k] - 1) / bad.neq == 17) bad.co[k] = 0.0;
    r = solve(bad);
    EXPECT_NE(r.code, P7_CONVERGED);
    EXPECT_NE(r.code, P7_INTERRUPTED);
    // and the next solve of a sound matrix on the same pattern factorizes
    // again (the failed factorization is not kept)
    r = solve(good);
    EXPECT_EQ(r.code, P7_CONVERGED);
    EXPECT_LE(r.residual, 1e-6);
    // values that are not numbers
    bad = good;
    bad.co[5] = std::nan("");
    r = solve(bad);
    EXPECT_NE(r.code, P7_CONVERGED);
    // an entry outside the matrix: PETSc's error comes back with its text
    bad = good;
    bad.irn.back() = bad.n() + 7;
    r = solve(bad, 1e-6, 500, false);
    EXPECT_EQ(r.code, P7_ERROR);
    EXPECT_NE(lineq7_stats().petsc_error, 0);
    EXPECT_TRUE(has(petsc_last_error(), "outside")) << petsc_last_error();
    // and the next solve is sound
    r = solve(good);
    EXPECT_EQ(r.code, P7_CONVERGED);
    EXPECT_LE(r.residual, 1e-6);
}

namespace {
extern "C" void on_alarm(int) { cyc.SIGNAL = SIGTERM; }
}  // namespace

TEST(Lineq7, StopFlagEndsTheSolvePromptly) {
    ChoiceGuard guard;
    // block ILU(0) with FGMRES on a system it cannot solve to 1e-12 in the
    // limit: the solve would run for a long time
    P7Choice c;
    c.precond = P7Precond::ilu;
    lineq7_choose(c);
    const System s = qxgrid::grinding_grid(30, 30, 10);
    // a flag already raised: nothing is solved
    cyc.SIGNAL = SIGINT;
    Solved r = solve(s, 1e-12, 100000);
    cyc.SIGNAL = 0;
    EXPECT_EQ(r.code, P7_INTERRUPTED);
    EXPECT_EQ(r.code, IERR_INTERRUPTED);
    EXPECT_EQ(r.it, 0);
    EXPECT_EQ(r.err, 1.0) << "the residual of x = 0";
    EXPECT_EQ(r.residual, 1.0);
    // raised by a signal during the iterations; the solve shows them
    static i64 shown = 0;
    set_solve_show([](i64 iter, double) { shown = iter; });
    struct sigaction sa {}, old {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &old);
    itimerval t{};
    t.it_value.tv_usec = 300000;
    setitimer(ITIMER_REAL, &t, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    r = solve(s, 1e-12, 1000000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    set_solve_show(nullptr);
    const int raised = cyc.SIGNAL;
    cyc.SIGNAL = 0;
    ASSERT_NE(raised, 0) << "the solve ended before the alarm (" << r.it << " iterations, code " << r.code
                         << "): make the system harder";
    EXPECT_EQ(r.code, P7_INTERRUPTED);
    EXPECT_GT(r.it, 0);
    EXPECT_LT(r.it, 1000000);
    EXPECT_EQ(shown, r.it) << "every iteration is shown, the last one too";
    EXPECT_TRUE(std::isfinite(r.residual)) << "the last iterate";
    EXPECT_LT(seconds, 5.0);
}

TEST(Lineq7, SessionLeavesTheSignalHandlersAlone) {
    ChoiceGuard guard;
    petsc_end();
    struct sigaction before[4];
    const int sigs[4] = {SIGINT, SIGTERM, SIGSEGV, SIGFPE};
    for (int i = 0; i < 4; ++i) sigaction(sigs[i], nullptr, &before[i]);
    ASSERT_EQ(petsc_start(), 0);
    EXPECT_TRUE(petsc_running());
    for (int i = 0; i < 4; ++i) {
        struct sigaction now {};
        sigaction(sigs[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << "signal " << sigs[i];
    }
    petsc_end();
    EXPECT_FALSE(petsc_running());
    // a new session in the same process
    ASSERT_EQ(petsc_start(), 0);
    const System s = qxgrid::make_grid({.nx = 5, .ny = 4, .neq = 6, .seed = 3});
    EXPECT_EQ(solve(s).code, P7_CONVERGED);
}

// ------------------------------------------------------------- the driver

namespace {
const std::regex kRecord(R"(     At \[   3,  2\] DELT=0\.100000E\+03 IERR=(\d)& ERR=(\d\.\d{6}E[-+]\d\d) IT= *(\d+) ITC= *(\d+))");

void configure() {
    prm.MATSLV = 7;
    prm.ZPROCS.set("Z0");
    prm.OPROCS.set("O0");
    prm.CLOSUR = 1e-8;
    lin.NMAXIT = 300;
    prm.WNR = 1.0;
    prm.KCYC = 3;
    prm.ITER = 2;
    prm.DELTEX = 100.0;
}
}  // namespace

TEST(Lineq7, DriverRecordsSolvesAndReducesTheStepOnFailure) {
    ChoiceGuard guard;
    lineq7_choose(P7Choice{});
    const System s = qxgrid::make_grid({.nx = 6, .ny = 5, .nz = 3, .neq = 6, .inactive = 2, .seed = 4});
    const auto exact = qxgrid::dense_solve(s);
    {
        qxtest::LineqSession run("lineq7-driver");
        qxgrid::load(s);
        configure();
        prm.MOP(6) = 1;
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.0;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(prm.STEPFAIL, SF_NONE);
        EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), exact), 1e-6);
        EXPECT_EQ(elm.DX(ix_prim(2, 3)), lin.R(ix_eq(2, 3)));
        std::smatch m;
        const std::string rec = run.lineq_file();
        const std::string last = rec.substr(rec.rfind("     At"), rec.size() - rec.rfind("     At") - 1);
        ASSERT_TRUE(std::regex_match(last, m, kRecord)) << rec;
        EXPECT_EQ(m[1], "0");
        EXPECT_LE(std::stod(m[2]), 1e-8);
        EXPECT_TRUE(has(run.s.report, " !!!!! L I N E Q !!!!!  at [KCYC, ITER] = [    3,  2]")) << run.s.report;
        EXPECT_TRUE(has(run.s.report, "      SOLUTION TIME = "));
        EXPECT_TRUE(has(run.vers, "LINEQ7   1.00"));
    }
    {
        // one element's rows all zero: the step is reduced
        qxtest::LineqSession run("lineq7-driver-fail");
        System bad = s;
        for (std::size_t k = 0; k < bad.co.size(); ++k)
            if ((bad.irn[k] - 1) / bad.neq == 4) bad.co[k] = 0.0;
        qxgrid::load(bad);
        configure();
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.5;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(prm.STEPFAIL, SF_LINEAR);
        EXPECT_TRUE(has(run.s.report, " LINEQ7 FAILS AT (   3,  2)      IERR =")) << run.s.report;
        EXPECT_TRUE(has(run.s.report, "; WILL REDUCE DELT"));
        const std::string rec = run.lineq_file();
        EXPECT_TRUE(has(rec, "At [   3,  2]") && !has(rec, "IERR=0")) << rec;
        EXPECT_EQ(elm.DX(ix_prim(1, 1)), 0.5) << "a failed solve leaves DX alone";
    }
    {
        // the stop flag raised: the solve is recorded as interrupted, DX
        // stays, and the cycle is told to end the run
        qxtest::LineqSession run("lineq7-driver-stop");
        qxgrid::load(s);
        configure();
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.5;
        cyc.SIGNAL = SIGINT;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        cyc.SIGNAL = 0;
        EXPECT_EQ(prm.STEPFAIL, SF_INTERRUPTED);
        EXPECT_FALSE(has(run.s.report, "FAILS"));
        EXPECT_TRUE(has(run.lineq_file(), "IERR=8")) << run.lineq_file();
        EXPECT_EQ(elm.DX(ix_prim(1, 1)), 0.5);
    }
}


// ------------------------------------------------------- whole runs

namespace {

// The deck with MOP(21) (PARAM record 1, column 37) set to m.
std::string with_solver(std::string deck, char m) {
    const auto at = deck.find("\nPARAM");
    const auto rec1 = deck.find('\n', at + 1) + 1;
    const auto end = deck.find('\n', rec1);
    std::string line = deck.substr(rec1, end - rec1);
    if (line.size() < 37) line.resize(37, ' ');
    line[36] = m;
    return deck.replace(rec1, end - rec1, line);
}

// The numbers of a SAVE file, and its text with every number blanked.
struct SaveFile {
    std::vector<double> values;
    std::string text;
};
SaveFile save_file(const std::string& text) {
    static const std::regex number(R"([-+]?\d\.\d+E[-+]\d\d)");
    SaveFile f;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        f.values.push_back(std::stod(it->str()));
    f.text = std::regex_replace(text, number, "#");
    return f;
}

}  // namespace

TEST(Lineq7, SaveAgreesWithTheDefaultSolverWithinTheTolerance) {
    for (const char* d : {"heat1d", "gas_injection"}) {
        const std::string deck = qxtest::read_file(std::string(QX_SOURCE_DIR "/examples/") + d + ".in");
        const auto ref = qxtest::run_deck(with_solver(deck, '3'), qxtest::scratch_dir(std::string("lineq7-") + d + "-3"));
        // PETSc options in the environment change nothing
        setenv("PETSC_OPTIONS", "-info -log_view -options_left", 1);
        const auto p7 = qxtest::run_deck(with_solver(deck, '7'), qxtest::scratch_dir(std::string("lineq7-") + d + "-7"));
        unsetenv("PETSC_OPTIONS");
        EXPECT_FALSE(has(p7.report, "[0] <") || has(p7.report, "Performance Summary") ||
                     has(p7.report, "WARNING! There are options"))
            << d << p7.report.substr(p7.report.size() > 3000 ? p7.report.size() - 3000 : 0) << p7.errors;
        // standard error holds only the closing line of the run
        EXPECT_EQ(p7.errors.rfind("quorax: reached TIMAX at t = ", 0), 0u) << d << p7.errors;
        EXPECT_EQ(p7.errors.find('\n'), p7.errors.size() - 1) << d << p7.errors;
        ASSERT_EQ(ref.status, 0) << d << ref.errors;
        ASSERT_EQ(p7.status, 0) << d << p7.errors;
        EXPECT_TRUE(has(p7.report, "The solution method indicator MATSLV =  7\n")) << d;
        EXPECT_FALSE(has(p7.report, "LINEQ7 FAILS")) << d;
        EXPECT_FALSE(has(p7.report, "REDUCE TIME STEP")) << d;
        const std::string lineq = qxtest::read_file(p7.dir + "/LINEQ");
        EXPECT_TRUE(has(lineq, "IERR=0")) << d;
        EXPECT_FALSE(std::regex_search(lineq, std::regex("IERR=[1-9]"))) << d << ": every solve converged";
        const SaveFile a = save_file(qxtest::read_file(ref.dir + "/SAVE"));
        const SaveFile b = save_file(qxtest::read_file(p7.dir + "/SAVE"));
        ASSERT_EQ(a.text, b.text) << d;
        ASSERT_EQ(a.values.size(), b.values.size()) << d;
        ASSERT_GT(a.values.size(), 50u) << d;
        for (std::size_t i = 0; i < a.values.size(); ++i)
            EXPECT_NEAR(a.values[i], b.values[i], 1e-6 * std::max(std::fabs(a.values[i]), std::fabs(b.values[i])) + 1e-12)
                << d << ", value " << i;
    }
}
