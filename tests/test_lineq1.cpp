// The direct sparse solver LINEQ1: solutions against a dense solve on
// Jacobian-shaped systems, scaled and unscaled; the analysis once and the
// refactorisations after it with the columns in ICN2; repeated (row,
// column) pairs; the reactions to small pivots, numerical and structural
// singularity and argument errors, with their messages, the reassembly
// through the assembly handed in and its failure exit; the scaling options
// of MOP(17); the printout of MOP(6); the version record.
#include <gtest/gtest.h>

#include <umfpack.h>

#include <regex>

#include "qxcg22/lineq.h"
#include "qxcg22/lineq1.h"
#include "recordio/units.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::GridShape;
using qxgrid::sz;
using qxgrid::System;

namespace {

using Scratch = qxtest::LineqSession;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The assembly of the tests: each call hands out the next system of the
// queue (the last one again when the queue is used up), writing the
// columns where the assembly writes them: into ICN while IREUSE = 0, into
// ICN2 (IWORK) otherwise, ICN then being scribbled over.
struct Assembly {
    std::vector<System> queue;
    int calls = 0;
    bool fail = false;
};
Assembly g_asm;

void put(const System& m) {
    lin.NZ = m.nz();
    const bool reuse = lin.IREUSE == 1;
    for (i64 k = 1; k <= lin.NZ; ++k) {
        lin.IRN(k) = m.irn[sz(k - 1)];
        lin.CO(k) = m.co[sz(k - 1)];
        if (reuse) {
            lin.IWORK(k) = m.icn[sz(k - 1)];
            lin.ICN(k) = 1;
        } else {
            lin.ICN(k) = m.icn[sz(k - 1)];
        }
    }
    for (i64 j = 1; j <= m.n(); ++j) lin.R(j) = m.rhs[sz(j - 1)];
}

void test_assembly() {
    ++g_asm.calls;
    if (g_asm.fail) {
        prm.STEPFAIL = 3;
        return;
    }
    put(g_asm.queue[std::min(sz(g_asm.calls - 1), g_asm.queue.size() - 1)]);
}

struct Options {
    i64 mop6 = 0, mop14 = 0, mop17 = 0, iter = 2;
    double wnr = 1.0;
    double u = 0.1;  // pivot tolerance of the PARAM block
};

// Loads the system as the first assembly of a run leaves it and sets the
// solver options.
void setup(const System& m, const Options& o = {}) {
    qxgrid::load(m);
    prm.MATSLV = 1;
    prm.MOP(6) = o.mop6;
    prm.MOP(14) = o.mop14;
    prm.MOP(17) = o.mop17;
    prm.ITER = o.iter;
    prm.KCYC = 3;
    prm.WNR = o.wnr;
    prm.U = o.u;
    lin.ASSEMBLE = test_assembly;
    g_asm = Assembly{};
    g_asm.queue = {m};
}

double solution_error(const System& m) { return qxgrid::rel_diff(lin.R.at(1), qxgrid::dense_solve(m)); }

// A system with one more active element, joined to nothing, whose 2 x 2
// diagonal block is (a, b; c, d): it stays a block of its own, so its
// pivots are the block's own.
System with_isolated_block(System m, double a, double b, double c, double d) {
    const i64 r = m.n() + 1;
    const i64 rows[] = {r, r, r + 1, r + 1}, cols[] = {r, r + 1, r, r + 1};
    const double vals[] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
        m.irn.push_back(rows[k]);
        m.icn.push_back(cols[k]);
        m.co.push_back(vals[k]);
    }
    m.rhs.push_back(1.0);
    m.rhs.push_back(-2.0);
    m.nela += 1;
    m.nel += 1;
    return m;
}

// The same system with every value of column j set to zero (the entries
// stay in the list) or with the entries of column j removed.
System zero_column(System m, i64 j) {
    for (size_t k = 0; k < m.co.size(); ++k)
        if (m.icn[k] == j) m.co[k] = 0.0;
    return m;
}
System drop_column(System m, i64 j) {
    System out = m;
    out.irn.clear();
    out.icn.clear();
    out.co.clear();
    for (size_t k = 0; k < m.co.size(); ++k)
        if (m.icn[k] != j) {
            out.irn.push_back(m.irn[k]);
            out.icn.push_back(m.icn[k]);
            out.co.push_back(m.co[k]);
        }
    return out;
}

// ------------------------------------------------------------- solutions

TEST(Lineq1, AgreesWithDenseSolveScaledAndUnscaled) {
    struct Case {
        const char* what;
        GridShape shape;
    };
    const Case cases[] = {
        {"1-D, NEQ 1", {.nx = 60, .neq = 1, .seed = 1}},
        {"1-D, NEQ 2, in order", {.nx = 50, .neq = 2, .seed = 2, .shuffle = false}},
        {"2-D, NEQ 3, zero diagonals", {.nx = 9, .ny = 7, .neq = 3, .zero_frac = 0.3, .seed = 3}},
        {"2-D, NEQ 4, boundary elements", {.nx = 8, .ny = 8, .neq = 4, .inactive = 6, .seed = 4}},
        {"3-D, NEQ 6, strong coupling", {.nx = 5, .ny = 4, .nz = 4, .neq = 6, .seed = 5, .coupling = 1e4, .conserve = 1.0}},
        {"3-D, NEQ 5, zero diagonals", {.nx = 4, .ny = 4, .nz = 3, .neq = 5, .zero_frac = 0.5, .seed = 6}},
    };
    for (const Case& c : cases) {
        const System m = qxgrid::make_grid(c.shape);
        std::vector<double> unscaled;
        for (i64 mop17 : {0, 7}) {
            Scratch run("lineq1_dense");
            setup(m, {.mop17 = mop17, .wnr = 0.5});
            LINEQ1();
            ASSERT_EQ(prm.STEPFAIL, 0) << c.what;
            EXPECT_LT(solution_error(m), 1e-10) << c.what << " MOP(17) " << mop17;
            EXPECT_EQ(slu.scalings, mop17 == 7 ? 1 : 0);
            for (i64 e = 1; e <= prm.NELA; ++e)
                for (i64 k = 1; k <= prm.NEQ; ++k)
                    ASSERT_EQ(elm.DX((e - 1) * prm.NK1 + k), 0.5 * lin.R((e - 1) * prm.NEQ + k)) << c.what;
            std::vector<double> x(lin.R.at(1), lin.R.at(1) + m.n());
            if (mop17 == 0) {
                unscaled = x;
            } else {
                EXPECT_LT(qxgrid::rel_diff(x.data(), unscaled), 1e-10) << c.what;
            }
        }
    }
}

TEST(Lineq1, FirstCallAnalysesLaterCallsRefactoriseFromIcn2) {
    Scratch run("lineq1_reuse");
    const GridShape shape{.nx = 6, .ny = 5, .nz = 2, .neq = 3, .seed = 21};
    const System first = qxgrid::make_grid(shape);
    setup(first);
    LINEQ1();
    EXPECT_EQ(slu.analyses, 1);
    EXPECT_EQ(slu.refactors, 0);
    EXPECT_EQ(lin.IREUSE, 1);
    EXPECT_LT(solution_error(first), 1e-10);
    // Later Newton iterations: new values of the same pattern, the columns
    // in ICN2 and ICN overwritten.
    for (unsigned it = 2; it <= 4; ++it) {
        GridShape next = shape;
        System m = qxgrid::make_grid(next);
        std::mt19937_64 rng(it);
        for (auto& v : m.co) v *= 1.0 + 0.3 * std::uniform_real_distribution<double>(-1, 1)(rng);
        for (auto& v : m.rhs) v = std::uniform_real_distribution<double>(-1, 1)(rng);
        put(m);
        LINEQ1();
        ASSERT_EQ(prm.STEPFAIL, 0);
        EXPECT_LT(solution_error(m), 1e-10) << it;
    }
    EXPECT_EQ(slu.analyses, 1);
    EXPECT_EQ(slu.refactors, 3);
    EXPECT_EQ(lin.MA, 4);
    EXPECT_EQ(g_asm.calls, 0);
    EXPECT_EQ(run.vers, "      LINEQ1   1.0      22 JANUARY   1990      INTERFACE FOR THE LINEAR EQUATION SOLVER MA28\n");

    // A changed pattern under IREUSE = 1 is analysed afresh, not refactorised
    // with a map that no longer fits.
    const System other = qxgrid::make_grid({.nx = 6, .ny = 5, .nz = 2, .neq = 3, .seed = 22});
    put(other);
    LINEQ1();
    EXPECT_EQ(slu.analyses, 2);
    EXPECT_LT(solution_error(other), 1e-10);

    // Resetting the state releases the analysis; the next call analyses.
    reset_state();
    EXPECT_EQ(slu.symbolic, nullptr);
    EXPECT_EQ(slu.numeric, nullptr);
    open_new(U_VERS, "VERS");
    setup(first);
    LINEQ1();
    EXPECT_EQ(slu.analyses, 1);
    EXPECT_LT(solution_error(first), 1e-10);
}

TEST(Lineq1, RepeatedPairsAreSummedIntoOneSlot) {
    Scratch run("lineq1_dup");
    // Elements 1 and 2 joined twice, the corners 1 and 12 twice (in both
    // orientations): the later connections repeat the pairs of the first.
    System m = qxgrid::make_grid({.nx = 4, .ny = 3, .neq = 2, .seed = 31, .shuffle = false});
    const i64 distinct = m.nz();
    const i64 neq = m.neq;
    const std::pair<i64, i64> extra[] = {{1, 2}, {1, 12}, {12, 1}};
    for (auto [n1, n2] : extra) {
        m.conel1.push_back(n1);
        m.conel2.push_back(n2);
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                m.irn.push_back((n1 - 1) * neq + K);
                m.icn.push_back((n2 - 1) * neq + L);
                m.co.push_back(-0.1 * double(K + L));
                m.irn.push_back((n2 - 1) * neq + K);
                m.icn.push_back((n1 - 1) * neq + L);
                m.co.push_back(-0.05 * double(K * L));
            }
    }
    // (1,12) is not a grid neighbour pair of the 4 x 3 grid: its blocks are new.
    const i64 expected = distinct + 2 * neq * neq;
    setup(m);
    LINEQ1();
    ASSERT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(slu.nz, m.nz());
    EXPECT_EQ(slu.nnz, expected);
    EXPECT_LT(solution_error(m), 1e-12);
    // and through a refactorisation
    for (auto& v : m.co) v *= 1.5;
    put(m);
    LINEQ1();
    EXPECT_EQ(slu.refactors, 1);
    EXPECT_LT(solution_error(m), 1e-12);
}

// ------------------------------------------------------- small pivots

// A small pivot needs a pivot tolerance below 100 EPS (U = 1e-6 here, 1e-8
// for the diagonal): the block's diagonal, 1e-5 against 1 in its column,
// then passes the threshold test and leaves a multiplier of 1e5 in L, a
// pivot ratio of 1e-5.  With the default U = 0.1 the library pivots off
// the diagonal instead, and there is nothing to report.
TEST(Lineq1, SmallPivotOfARefactorisation) {
    const System grid = qxgrid::make_grid({.nx = 5, .ny = 4, .neq = 2, .seed = 41});
    const System good = with_isolated_block(grid, 2.0, 0.5, 0.5, 2.0);
    const System tiny = with_isolated_block(grid, 1e-5, 1.0, 1.0, 1e-5);
    const std::regex row_new(R"( VERY SMALL PIVOT IN ROW  4[12]  ---  PERFORM NEW DECOMPOSITION  === IPIV =    1\n)");
    const std::regex row_go(R"( VERY SMALL PIVOT IN ROW  4[12]  ===  IPIV =    ([12])\n)");
    const std::regex rescale(R"( PIVOT FAILURE IN ROW  4[12] --- RESCALE MATRIX   === IPIV =    1\n)");
    struct Case {
        const char* what;
        i64 mop14, mop17;
        double u;
        // expected
        int assemblies, analyses, scalings;
        i64 ipiv;
        bool new_line, go_line, rescale_line;
    };
    const Case cases[] = {
        {"MOP(14) 0: new decomposition after reassembly", 0, 0, 1e-6, 1, 2, 0, 1, true, false, false},
        {"MOP(14) 1: goes on with the factors", 1, 0, 1e-6, 0, 1, 0, 1, false, true, false},
        {"MOP(17) 2: rescale, then the small pivot again", 1, 2, 1e-6, 0, 1, 1, 2, false, true, true},
        {"MOP(17) 3, MOP(14) 0: rescale, then new decomposition", 0, 3, 1e-6, 1, 2, 1, 2, false, false, true},
        {"U 0.1: pivots off the diagonal, nothing to report", 0, 3, 0.1, 0, 1, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        Scratch run("lineq1_pivot");
        setup(good, {.mop6 = 1, .mop14 = c.mop14, .mop17 = c.mop17, .u = c.u});
        LINEQ1();
        ASSERT_EQ(prm.STEPFAIL, 0);
        EXPECT_EQ(lin.IPIV, 0);
        run.s.report.clear();
        g_asm.queue = {tiny};
        put(tiny);
        LINEQ1();
        const std::string& rep = run.s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << c.what << "\n" << rep;
        EXPECT_EQ(lin.IPIV, c.ipiv) << c.what;
        EXPECT_EQ(g_asm.calls, c.assemblies) << c.what;
        EXPECT_EQ(slu.analyses, c.analyses) << c.what;
        EXPECT_EQ(slu.scalings, c.scalings) << c.what;
        EXPECT_LT(solution_error(tiny), 1e-9) << c.what;
        EXPECT_EQ(std::regex_search(rep, row_new), c.new_line) << c.what << "\n" << rep;
        std::smatch mt;
        EXPECT_EQ(std::regex_search(rep, mt, row_go), c.go_line) << c.what << "\n" << rep;
        if (c.go_line) {
            EXPECT_EQ(mt[1].str(), std::to_string(c.ipiv));
        }
        EXPECT_EQ(std::regex_search(rep, rescale), c.rescale_line) << c.what << "\n" << rep;
        // the decomposition that the solve uses is reported with its IFLAG
        EXPECT_TRUE(std::regex_search(rep, std::regex(c.go_line ? R"(   \*{10} IFLAG =  4[12]\n)" : R"(   \*{10} IFLAG =   0\n)")))
            << c.what << "\n" << rep;
        // the kit's record on the LINEQ file
        EXPECT_EQ(has(run.lineq_file(), " UMFPACK AT (   3,  2): IFLAG =  4"), c.ipiv > 0) << run.lineq_file();
    }
}

// RMIN, the smallest pivot ratio 1 / max(1, max|L(i,k)|), as the statistics
// line prints it.  With the default tolerance the threshold test keeps it
// at or above U/100, however the values are scaled and however many zero
// diagonals make the library pivot off the diagonal.  With U = 1e-6 the
// block (1e-5, 1; 1, 1e-5) keeps its diagonal pivots: the multiplier 1e5
// gives a ratio of 1e-5, reported by a factorisation with the stored
// analysis, shown but not reported by a fresh one.
TEST(Lineq1, PivotRatiosFromTheFactors) {
    const System grid = qxgrid::make_grid({.nx = 5, .ny = 4, .nz = 3, .neq = 2, .zero_frac = 0.5, .seed = 45});
    System scaled = grid;
    std::mt19937_64 rng(46);
    for (auto& v : scaled.co) v *= std::pow(10.0, std::uniform_real_distribution<double>(-2, 2)(rng));
    for (const System* m : std::vector<const System*>{&grid, &scaled}) {
        Scratch fresh("lineq1_ratios_default");
        setup(*m, {.mop6 = 2});
        LINEQ1();
        put(*m);
        LINEQ1();
        ASSERT_EQ(prm.STEPFAIL, 0);
        EXPECT_GE(slu.rmin, 0.1 / 100.0);
        EXPECT_LT(slu.rmin, 1.0);
        EXPECT_EQ(lin.IPIV, 0);
        EXPECT_LT(solution_error(*m), 1e-10);
    }
    Scratch run("lineq1_ratios");
    // (a grid whose diagonals carry its pivots, so that only the block's
    // ratio is small)
    const System sound = qxgrid::make_grid({.nx = 5, .ny = 4, .nz = 3, .neq = 2, .seed = 47});
    const System good = with_isolated_block(sound, 2.0, 0.5, 0.5, 2.0);
    const System tiny = with_isolated_block(sound, 1e-5, 1.0, 1.0, 1e-5);
    setup(good, {.mop6 = 2, .mop14 = 1, .u = 1e-6});
    LINEQ1();
    EXPECT_EQ(lin.IPIV, 0);
    EXPECT_GT(slu.rmin, 1e-4);
    put(tiny);
    LINEQ1();
    ASSERT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(lin.IPIV, 1);
    EXPECT_NEAR(slu.rmin, 1e-5, 1e-12);
    EXPECT_TRUE(std::regex_search(run.s.report, std::regex(R"( EPS = 0\.1000E-03  RMIN = 0\.1000E-04  RESID)")))
        << run.s.report;
    EXPECT_EQ(slu.analyses, 1);

    reset_state();
    open_new(U_VERS, "VERS");
    setup(tiny, {.mop6 = 2, .u = 1e-6});
    run.s.report.clear();
    LINEQ1();
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(lin.IPIV, 0);
    EXPECT_NEAR(slu.rmin, 1e-5, 1e-12);
    EXPECT_FALSE(has(run.s.report, "VERY SMALL PIVOT"));
    EXPECT_LT(solution_error(tiny), 1e-9);
}

// -------------------------------------------------------- singularity

TEST(Lineq1, NumericallySingular) {
    const System good = qxgrid::make_grid({.nx = 6, .ny = 3, .neq = 3, .seed = 51});
    const System singular = zero_column(good, 7);
    const std::string kNew = " MATRIX NUMERICALLY SINGULAR ---------------------------   PERFORM NEW DECOMPOSITION\n";
    const std::string kScale = " MATRIX NUMERICALLY SINGULAR ---------------------------   PERFORM SCALING\n";
    const std::string kFail = " LINEQ1 FAILS AT (   3,  2)      IFLAG =,  -2; WILL REDUCE DELT\n MATRIX IS NUMERICALLY SINGULAR\n";
    struct Case {
        const char* what;
        bool refactor;  // singular on a refactorisation (a good first call before)
        i64 mop17;
        std::vector<System> reassembled;
        // expected
        i64 stepfail;
        size_t new_lines, scale_lines;
        int assemblies;
    };
    const Case cases[] = {
        {"twice in a row, MOP(17) 0", false, 0, {singular}, 1, 2, 0, 1},
        {"twice on a refactorisation", true, 0, {singular}, 1, 2, 0, 1},
        {"the reassembled matrix is regular", false, 0, {good}, 0, 1, 0, 1},
        {"MOP(17) 1: scaled once, then two new decompositions", false, 1, {singular}, 1, 2, 1, 1},
        {"MOP(17) 3 on a refactorisation", true, 3, {singular}, 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        Scratch run("lineq1_singular");
        setup(c.refactor ? good : singular, {.mop6 = 1, .mop17 = c.mop17});
        if (c.refactor) {
            LINEQ1();
            ASSERT_EQ(prm.STEPFAIL, 0);
            put(singular);
        }
        run.s.report.clear();
        g_asm.queue = c.reassembled;
        for (i64 j = 1; j <= 5; ++j) elm.DX(j) = 0.0;
        LINEQ1();
        const std::string& rep = run.s.report;
        EXPECT_EQ(prm.STEPFAIL, c.stepfail) << c.what << "\n" << rep;
        EXPECT_EQ(count(rep, kNew), c.new_lines) << c.what << "\n" << rep;
        EXPECT_EQ(count(rep, kScale), c.scale_lines) << c.what << "\n" << rep;
        EXPECT_EQ(g_asm.calls, c.assemblies) << c.what;
        EXPECT_EQ(has(rep, kFail), c.stepfail == 1) << c.what << "\n" << rep;
        if (c.stepfail == 1) {
            // R and DX untouched; the next call analyses afresh
            EXPECT_EQ(lin.IREUSE, 0);
            for (i64 j = 1; j <= singular.n(); ++j) ASSERT_EQ(lin.R(j), singular.rhs[sz(j - 1)]) << c.what;
            for (i64 j = 1; j <= 5; ++j) EXPECT_EQ(elm.DX(j), 0.0);
            EXPECT_TRUE(has(run.lineq_file(), "IFLAG =  -2   STATUS =   1")) << run.lineq_file();
            const i64 before = slu.analyses;
            g_asm.queue = {good};
            put(good);
            LINEQ1();
            EXPECT_EQ(prm.STEPFAIL, 0);
            EXPECT_EQ(slu.analyses, before + 1);
            EXPECT_LT(solution_error(good), 1e-10);
        } else {
            EXPECT_LT(solution_error(good), 1e-10) << c.what;
        }
    }
}

TEST(Lineq1, FailedReassemblyReturnsItsCode) {
    Scratch run("lineq1_multi");
    const System singular = zero_column(qxgrid::make_grid({.nx = 5, .neq = 2, .seed = 61}), 3);
    setup(singular);
    g_asm.fail = true;
    LINEQ1();
    EXPECT_EQ(prm.STEPFAIL, 3);
    EXPECT_EQ(g_asm.calls, 1);
    EXPECT_TRUE(has(run.s.report, " MATRIX NUMERICALLY SINGULAR ---------------------------   PERFORM NEW DECOMPOSITION\n"
                                  " ++++++++++++++++++++ MULTI FAILS ++++++++++++++++++++\n"))
        << run.s.report;
    EXPECT_FALSE(has(run.s.report, "LINEQ1 FAILS"));
}

TEST(Lineq1, FailuresWithTheirLines) {
    const System grid = qxgrid::make_grid({.nx = 4, .ny = 3, .neq = 2, .seed = 71});
    struct Case {
        const char* what;
        System m;
        i64 nela;  // -1: as the system has it
        const char* line;
    };
    System out_of_range = grid;
    out_of_range.icn[7] = grid.n() + 1;
    // two columns whose only entries lie in the same row: no column is
    // empty, but no matching of rows to columns covers both
    System shared_row = drop_column(drop_column(grid, 5), 6);
    for (i64 j : {5, 6}) {
        shared_row.irn.push_back(1);
        shared_row.icn.push_back(j);
        shared_row.co.push_back(1.0);
    }
    System empty = grid;
    empty.irn.clear();
    empty.icn.clear();
    empty.co.clear();
    const Case cases[] = {
        {"a column without entries", drop_column(grid, 5), -1,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =,  -1; WILL REDUCE DELT\n MATRIX IS STRUCTURALLY SINGULAR\n"},
        {"two columns in one row only", shared_row, -1,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =,  -1; WILL REDUCE DELT\n MATRIX IS STRUCTURALLY SINGULAR\n"},
        {"no entries", empty, -1,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =, -10; WILL REDUCE DELT\n"
         " NUMBER OF NON-ZERO MATRIX ELEMENTS NZ =       0 MUST BE LARGER THAN ZERO\n"},
        {"a column index beyond N", out_of_range, -1,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =, -12; WILL REDUCE DELT\n"
         " ROW OR COLUMN INDEX IS OUT OF RANGE, INCREASE ARRAY DIMENSIONS\n"},
        {"no active elements", grid, 0,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =, -11; WILL REDUCE DELT\n ORDER OF MATRIX MUST BE BETWEEN 1 AND 32767\n"},
    };
    for (const Case& c : cases) {
        Scratch run("lineq1_fail");
        setup(c.m, {.mop6 = 1});
        if (c.nela >= 0) prm.NELA = c.nela;
        LINEQ1();
        EXPECT_EQ(prm.STEPFAIL, 1) << c.what;
        EXPECT_EQ(lin.IREUSE, 0) << c.what;
        EXPECT_EQ(g_asm.calls, 0) << c.what;
        EXPECT_TRUE(has(run.s.report, c.line)) << c.what << "\n" << run.s.report;
        EXPECT_TRUE(std::regex_search(run.s.report, std::regex(R"( DECOMPOSITION TIME = +\S+  SECONDS   \*{10} IFLAG = +-\d+\n)")))
            << c.what << "\n" << run.s.report;
    }
}

// Lack of memory in the sparse LU library: the allocations it makes through
// SuiteSparse's allocator are refused from a given one on.
long g_allocations_left = -1;  // -1: no limit
void* (*g_malloc)(size_t) = nullptr;
void* limited_malloc(size_t size) {
    if (g_allocations_left == 0) return nullptr;
    if (g_allocations_left > 0) --g_allocations_left;
    return g_malloc(size);
}
struct LimitedMemory {
    explicit LimitedMemory(long allowed) {
        g_malloc = SuiteSparse_config.malloc_func;
        g_allocations_left = allowed;
        SuiteSparse_config.malloc_func = limited_malloc;
    }
    ~LimitedMemory() { SuiteSparse_config.malloc_func = g_malloc; }
};

TEST(Lineq1, LackOfMemory) {
    const System m = qxgrid::make_grid({.nx = 6, .ny = 6, .neq = 3, .seed = 75});
    // The allocations of the analysis alone, counted on the same matrix.
    long analysis_allocations = 0;
    {
        Scratch run("lineq1_count");
        setup(m);
        LimitedMemory counting(1L << 40);
        const long before = g_allocations_left;
        LINEQ1();
        ASSERT_EQ(prm.STEPFAIL, 0);
        const long all = before - g_allocations_left;
        g_allocations_left = 1L << 40;
        // (the ordering that LINEQ1 asks for: nested dissection)
        double control[UMFPACK_CONTROL];
        umfpack_dl_defaults(control);
        control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
        void* sym = nullptr;
        ASSERT_EQ(umfpack_dl_symbolic(slu.n, slu.n, slu.ap.data(), slu.ai.data(), slu.ax.data(), &sym, control,
                                      nullptr),
                  UMFPACK_OK);
        analysis_allocations = (1L << 40) - g_allocations_left;
        umfpack_dl_free_symbolic(&sym);
        ASSERT_GT(all, analysis_allocations);
    }
    struct Case {
        const char* what;
        long allowed;
        std::string line;
    };
    const Case cases[] = {
        {"in the analysis", 0,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =,  -4; WILL REDUCE DELT\n DIMENSIONS OF ARRAYS ICN AND CO ARE MUCH TOO SMALL\n"},
        {"in the factorisation", analysis_allocations,
         " LINEQ1 FAILS AT (   3,  2)      IFLAG =,  -5; WILL REDUCE DELT\n"
         " INCREASE DIMENSION OF ARRAYS ICN AND CO TO AT LEAST "},
    };
    for (const Case& c : cases) {
        Scratch run("lineq1_memory");
        setup(m);
        {
            LimitedMemory limit(c.allowed);
            LINEQ1();
        }
        EXPECT_EQ(prm.STEPFAIL, 1) << c.what;
        EXPECT_EQ(lin.IREUSE, 0) << c.what;
        EXPECT_TRUE(has(run.s.report, c.line)) << c.what << "\n" << run.s.report;
        if (c.allowed > 0) {
            // the estimate of the factors' entries from the analysis
            std::smatch mt;
            ASSERT_TRUE(std::regex_search(run.s.report, mt, std::regex(R"(AT LEAST +(\d+) ELEMENTS\n)")));
            EXPECT_GT(std::stol(mt[1].str()), m.nz());
        }
        // memory back: the next call analyses and solves
        put(m);
        LINEQ1();
        EXPECT_EQ(prm.STEPFAIL, 0) << c.what;
        EXPECT_LT(solution_error(m), 1e-10) << c.what;
    }
}

// ------------------------------------------------------------ scaling

TEST(Lineq1, ScalingOptions) {
    // A badly scaled system: rows and columns multiplied by up to 1e6.
    System m = qxgrid::make_grid({.nx = 5, .ny = 5, .neq = 3, .seed = 81});
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> uni(-6, 6);
    std::vector<double> pr(sz(m.n())), pc(sz(m.n()));
    for (auto& v : pr) v = std::pow(10.0, uni(rng));
    for (auto& v : pc) v = std::pow(10.0, uni(rng));
    for (size_t k = 0; k < m.co.size(); ++k) m.co[k] *= pr[sz(m.irn[k] - 1)] * pc[sz(m.icn[k] - 1)];
    struct Case {
        i64 mop17, iter;
        bool scaled;
    };
    const Case cases[] = {{0, 1, false}, {1, 1, false}, {2, 1, false}, {3, 1, false}, {4, 1, false},
                          {5, 1, true},  {5, 2, false}, {6, 1, true},  {6, 3, false}, {7, 2, true}, {9, 5, true}};
    const std::vector<double> dense = qxgrid::dense_solve(m);
    for (const Case& c : cases) {
        Scratch run("lineq1_scaling");
        setup(m, {.mop17 = c.mop17, .iter = c.iter});
        for (int call = 1; call <= 2; ++call) {
            put(m);
            LINEQ1();
            ASSERT_EQ(prm.STEPFAIL, 0);
            EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), dense), 1e-8) << c.mop17 << " " << c.iter;
        }
        EXPECT_EQ(slu.scalings, c.scaled ? 2 : 0) << c.mop17 << " " << c.iter;
        // refactorising the same values reports no small pivot, however
        // badly the matrix is scaled
        EXPECT_EQ(lin.IPIV, 0) << c.mop17;
        EXPECT_EQ(slu.analyses, 1) << c.mop17;
        EXPECT_EQ(has(run.vers, "MC19A"), c.scaled);
        if (c.scaled) {
            // the factors are kept; the values handed to the kit are scaled
            // to magnitudes near one
            double lo = 1e300, hi = 0;
            for (i64 k = 1; k <= lin.NZ; ++k) {
                const double v = std::fabs(lin.CO(k));
                if (v == 0) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            EXPECT_LT(hi / lo, 1e5) << c.mop17;
        }
    }
}

TEST(Lineq1, ScalingOnFirstIterationOfEachStep) {
    Scratch run("lineq1_mop17_5");
    const System m = qxgrid::make_grid({.nx = 6, .ny = 4, .neq = 2, .seed = 91});
    setup(m, {.mop17 = 5});
    const i64 iters[] = {1, 2, 3, 1, 2};
    const i64 expected[] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i) {
        prm.ITER = iters[i];
        put(m);
        LINEQ1();
        ASSERT_EQ(prm.STEPFAIL, 0);
        EXPECT_EQ(slu.scalings, expected[i]) << i;
        EXPECT_LT(solution_error(m), 1e-10);
    }
    EXPECT_EQ(slu.analyses, 1);
}

// ------------------------------------------------------------ printout

TEST(Lineq1, PrintoutByLevel) {
    const System m = qxgrid::make_grid({.nx = 4, .neq = 2, .seed = 101});
    for (i64 level : {0, 1, 2, 5, 7}) {
        Scratch run("lineq1_print");
        setup(m, {.mop6 = level});
        LINEQ1();
        const std::string& rep = run.s.report;
        EXPECT_EQ(has(rep, "\n !!!! L I N E Q 1 !!!!     !!!!!     !!!!!     MA =   1   N =   8   NZ =    40\n"), level >= 1)
            << level << "\n" << rep;
        EXPECT_EQ(std::regex_search(rep, std::regex(R"(\n DECOMPOSITION TIME = +\d\.\d{4}E[-+]\d\d  SECONDS   \*{10} IFLAG =   0\n)")),
                  level >= 1)
            << rep;
        EXPECT_EQ(std::regex_search(rep, std::regex(R"(\n      SOLUTION TIME = +\d\.\d{4}E[-+]\d\d  SECONDS\n)")), level >= 1);
        EXPECT_EQ(std::regex_search(rep, std::regex(R"(\n EPS = 0\.1000E-03  RMIN = 0\.\d{4}E[-+]\d\d  RESID = 0\.\d{4}E[-+]\d\d  IRNCP =     0  ICNCP = +\d+  MINIRN =    40  MINICN = +\d+  IRANK =   8\n)")),
                  level >= 2)
            << rep;
        EXPECT_EQ(has(rep, "\n ===== INCREMENTS ====   MASS BALANCES FIRST, ENERGY BALANCE LAST\n\n       AT ELEMENT *E0001*    "),
                  level >= 5);
        EXPECT_EQ(has(rep, "\n MATRIX OF COEFFICIENTS\n\n     1    1"), level >= 7);
        if (level >= 2) {
            // the residual of the solve is round-off
            EXPECT_LT(slu.resid, 1e-12);
        }
        if (level >= 7) {
            // A refactorisation prints the columns from ICN2 (ICN is scribbled
            // over by the assembly of the tests).
            run.s.report.clear();
            put(m);
            LINEQ1();
            char second[32];
            std::snprintf(second, sizeof second, " %5li%5li", long(m.irn[1]), long(m.icn[1]));
            const std::string rep2 = run.s.report;
            const size_t at = rep2.find(" MATRIX OF COEFFICIENTS\n\n");
            ASSERT_NE(at, std::string::npos);
            const std::string first_line = rep2.substr(at + 25, 125);
            EXPECT_EQ(first_line.substr(0, 11), "     1    1") << rep2;
            EXPECT_EQ(first_line.substr(25, 11), second) << rep2;
            EXPECT_EQ(slu.refactors, 1);
        }
    }
}

// ------------------------------------------------------------ the driver

TEST(Lineq1, ThroughTheDriver) {
    Scratch run("lineq1_driver");
    const System m = qxgrid::make_grid({.nx = 7, .ny = 3, .neq = 4, .zero_frac = 0.3, .seed = 111});
    setup(m, {.wnr = 0.25});
    LINEQ();
    EXPECT_EQ(prm.STEPFAIL, 0);
    EXPECT_EQ(lin.ICALL, 0);  // LINEQ1 keeps its own count
    EXPECT_EQ(lin.MA, 1);
    EXPECT_LT(solution_error(m), 1e-10);
    EXPECT_EQ(elm.DX(1), 0.25 * lin.R(1));
    EXPECT_FALSE(has(run.vers, "LINEQ    2.00"));
}

}  // namespace

// A factorisation of more than a million entries (a 3-D grid of 11 x 11 x
// 11 elements, six equations each) shows their count on the statistics
// line, not a field of asterisks.
TEST(Lineq1, StatisticsLineShowsALargeFactorSize) {
    Scratch run("lineq1_large_factors");
    const System m = qxgrid::make_grid({.nx = 11, .ny = 11, .nz = 11, .neq = 6, .seed = 111});
    setup(m, {.mop6 = 2});
    LINEQ1();
    ASSERT_EQ(prm.STEPFAIL, 0);
    ASSERT_GT(slu.minicn, 1000000);
    std::smatch mt;
    ASSERT_TRUE(std::regex_search(run.s.report, mt, std::regex(R"(\n( EPS = [^\n]*  MINICN = +(\d+)  IRANK =[^\n]*)\n)")))
        << run.s.report;
    EXPECT_EQ(mt[2].str(), std::to_string(slu.minicn));
    EXPECT_FALSE(has(mt[1].str(), "*")) << mt[1].str();
}
