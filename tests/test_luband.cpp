// The banded direct solver (MATSLV = 6 through LINEQ): solutions against a
// dense solve, band widths of a column numbered in order and in reverse and
// of narrow grids, the band found once, the workspace box at its limit, the
// zero-pivot box of an all-zero column, repeated pairs, the timing lines of
// MOP(6), the size checks and the version record.
#include <gtest/gtest.h>

#include <regex>

#include "qxcg22/lineq.h"
#include "qxcg22/luband.h"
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

// Loads the system and selects the banded solver for one step. Each test builds its Scratch
// session before calling this. A later LINEQ in the same session needs only a fresh qxgrid::load,
// since the settings made here stay in prm.
void setup(const System& m, i64 mop6 = 0) {
    qxgrid::load(m);
    prm.MATSLV = 6;
    prm.ZPROCS.set("Z0");
    prm.OPROCS.set("O0");
    prm.MOP(6) = mop6;
    prm.WNR = 1.0;
    prm.KCYC = 4;
    prm.ITER = 1;
}

// The system with its elements numbered in reverse order.
System reversed(System m) {
    // Splits a 1-based unknown j into element e and position k, mirrors the element and keeps k.
    // With neq = 2 and nela = 5, j = 4 is e = 2, k = 2 and becomes (5 - 2) * 2 + 2 = 8. Applying
    // it twice gives j back.
    const auto flip = [&](i64 j) {
        const i64 e = (j - 1) / m.neq + 1, k = (j - 1) % m.neq + 1;
        return (m.nela - e) * m.neq + k;
    };
    for (auto& r : m.irn) r = flip(r);
    for (auto& c : m.icn) c = flip(c);
    // The permuted right-hand side goes to a separate vector, because moving entries in place
    // would overwrite values that are still to be read.
    std::vector<double> rhs(m.rhs.size());
    for (i64 j = 1; j <= m.n(); ++j) rhs[sz(flip(j) - 1)] = m.rhs[sz(j - 1)];
    m.rhs = rhs;
    // The connection lists hold element numbers, not unknowns, so they are mirrored without the
    // position within the element.
    for (auto& e : m.conel1) e = m.nela + 1 - e;
    for (auto& e : m.conel2) e = m.nela + 1 - e;
    return m;
}

// Valid only after a solve: lin.R then holds the solution in place of the right-hand side. The
// dense reference is computed from m itself, so m must be the system loaded last.
double solution_error(const System& m) { return qxgrid::rel_diff(lin.R.at(1), qxgrid::dense_solve(m)); }

TEST(Luband, BandWidthsAndSolutions) {
    struct Case {
        const char* what;
        System m;
        i64 ml, mu;
    };
    std::vector<Case> cases;
    for (int neq = 1; neq <= 6; ++neq) {
        const System chain = qxgrid::make_grid({.nx = 30, .neq = neq, .seed = unsigned(neq), .shuffle = false});
        // equation 1 of element n couples with variable NEQ of element n+1
        cases.push_back({"column in order", chain, 2 * neq - 1, 2 * neq - 1});
        // Reversal mirrors the element offset but not the order of equations within an element.
        // The farthest coupling is still one element plus NEQ - 1 places, so both widths stay
        // 2*NEQ - 1, for example 11 for NEQ = 6.
        cases.push_back({"column in reverse", reversed(chain), 2 * neq - 1, 2 * neq - 1});
    }
    // Shuffling the connections changes the order of the entries, not their positions, so the
    // widths remain 2*3 - 1 = 5.
    cases.push_back({"shuffled connections", qxgrid::make_grid({.nx = 40, .neq = 3, .seed = 7}), 5, 5});
    // Zeros on the diagonal make row interchanges necessary, while the band stays at 2*4 - 1 = 7.
    cases.push_back({"zero diagonals", qxgrid::make_grid({.nx = 40, .neq = 4, .zero_frac = 0.5, .seed = 8}), 7, 7});
    // a narrow 2-D grid, x fastest: the y neighbour is nx elements away
    cases.push_back({"4 x 25 grid", qxgrid::make_grid({.nx = 4, .ny = 25, .neq = 2, .seed = 9}), 9, 9});
    // The z neighbour is 3*3 = 9 elements away, which gives 9*6 + 5 = 59 on either side.
    cases.push_back({"3 x 3 x 8 grid, strong coupling",
                     qxgrid::make_grid({.nx = 3, .ny = 3, .nz = 8, .neq = 6, .seed = 10, .coupling = 1e3, .conserve = 1.0}),
                     59, 59});
    for (const Case& c : cases) {
        Scratch run("luband_widths");
        setup(c.m);
        // The call yields -1 when LINEQ runs through and 1 when it stops the run, as the later
        // tests expect.
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1) << c.what;
        EXPECT_EQ(lin.ML, c.ml) << c.what << " NEQ " << c.m.neq;
        EXPECT_EQ(lin.MU, c.mu) << c.what << " NEQ " << c.m.neq;
        // Beyond the ML + MU + 1 diagonals of the matrix, the storage has ML more rows for the
        // fill that row interchanges create during the factorisation.
        EXPECT_EQ(lin.LDAB, 2 * c.ml + c.mu + 1) << c.what;
        EXPECT_LT(solution_error(c.m), 1e-11) << c.what << " NEQ " << c.m.neq;
        // DX has NK1 places per element and R has NEQ, so the two need different strides. The
        // comparison is exact because the increments must be the solution itself, not a recomputed
        // value.
        for (i64 e = 1; e <= prm.NELA; ++e)
            for (i64 k = 1; k <= prm.NEQ; ++k)
                ASSERT_EQ(elm.DX((e - 1) * prm.NK1 + k), lin.R((e - 1) * prm.NEQ + k)) << c.what;
        EXPECT_EQ(prm.STEPFAIL, 0);
        EXPECT_TRUE(has(run.vers, "      LUBAND   1.0      12 January   1997      Direct banded matrix solver using LU decomposition\n"));
    }
}

TEST(Luband, BandFoundOnceAndReused) {
    Scratch run("luband_once");
    const System first = qxgrid::make_grid({.nx = 8, .ny = 3, .neq = 3, .seed = 11});
    setup(first);
    LINEQ();
    const i64 ml = lin.ML, mu = lin.MU;
    EXPECT_LT(solution_error(first), 1e-11);
    for (unsigned call = 2; call <= 3; ++call) {
        System m = first;
        std::mt19937_64 rng(call);
        // Each coefficient is scaled by a factor between 0.6 and 1.4. The positions stay the same,
        // so the band of the first call still holds while the old factors no longer fit. Seeding
        // with the call number keeps the run repeatable.
        for (auto& v : m.co) v *= 1.0 + 0.4 * std::uniform_real_distribution<double>(-1, 1)(rng);
        qxgrid::load(m);
        LINEQ();
        EXPECT_LT(solution_error(m), 1e-11) << call;
    }
    EXPECT_EQ(lin.ML, ml);
    EXPECT_EQ(lin.MU, mu);
    EXPECT_EQ(lin.ICALL, 3);
    // An entry outside the band of the first call stops the run instead of
    // being written outside the band storage.
    System wide = first;
    // Row 1, last column: with 8*3*3 = 72 unknowns the entry lies 71 places above the diagonal,
    // far outside the band.
    wide.irn.push_back(1);
    wide.icn.push_back(first.n());
    wide.co.push_back(0.5);
    qxgrid::load(wide);
    EXPECT_EQ(run.s.call([] { LINEQ(); }), 1);
    EXPECT_TRUE(has(run.s.report, "LIES OUTSIDE THE BAND FOUND ON THE FIRST CALL")) << run.s.report;
}

TEST(Luband, RepeatedPairsAreSummed) {
    Scratch run("luband_dup");
    System m = qxgrid::make_grid({.nx = 12, .neq = 2, .seed = 12, .shuffle = false});
    // elements 3 and 4 joined a second time
    const i64 neq = m.neq;
    // Adds full blocks in both directions, rows 5 and 6 against columns 7 and 8 and the reverse.
    // These neighbours are already coupled, so a solver that overwrote a repeated position instead
    // of adding to it would miss the dense solution.
    for (i64 K = 1; K <= neq; ++K)
        for (i64 L = 1; L <= neq; ++L) {
            m.irn.push_back(2 * neq + K);
            m.icn.push_back(3 * neq + L);
            m.co.push_back(-0.2 * double(K + L));
            m.irn.push_back(3 * neq + K);
            m.icn.push_back(2 * neq + L);
            m.co.push_back(-0.3 * double(K));
        }
    setup(m);
    LINEQ();
    EXPECT_LT(solution_error(m), 1e-12);
}

TEST(Luband, WorkspaceBoxAtItsLimit) {
    // 2-D grids with NEQ 2, x fastest: ML = MU = 2*nx + 1, LDAB = 3*ML + 1,
    // N = 2*nx*ny, room for NRWORK / N diagonals.
    struct Case {
        int nx, ny;
        bool fits;
        const char *numbers, *least;
    };
    // For nx = 43, ML is 87, LDAB is 3*87 + 1 = 262 and N is 2*43*34 = 2924. The least workspace
    // in the box is their product, 262 * 2924 = 766088.
    const Case cases[] = {
        {42, 35, true, nullptr, nullptr},  // LDAB 256, room for 257
        {43, 34, false, "THE NUMBER OF NEEDED DIAGONALS IS 262 WHILE THE AVAILABLE NUMBER IS  258", "    766088"},
    };
    for (const Case& c : cases) {
        Scratch run("luband_box");
        const System m = qxgrid::make_grid({.nx = c.nx, .ny = c.ny, .neq = 2, .seed = 13, .shuffle = false});
        setup(m);
        const int status = run.s.call([] { LINEQ(); });
        // LDAB is checked in both cases, as it must be set even when the workspace turns out too
        // small.
        EXPECT_EQ(lin.LDAB, 3 * (2 * c.nx + 1) + 1);
        if (c.fits) {
            EXPECT_EQ(status, -1);
            EXPECT_LT(solution_error(m), 1e-10);
            continue;
        }
        EXPECT_EQ(status, 1);
        std::string err;
        for (int i = 0; i < 20; ++i) err += "ERROR-";
        const std::string expect = "\n\n" + err + "\n\n" + std::string(32, ' ') + "       S I M U L A T I O N   A B O R T E D\n" +
                                   std::string(39, ' ') + "DECLARED BANDWIDTH SMALLER THAN NEEDED\n" + std::string(32, ' ') +
                                   "        PLEASE CORRECT AND TRY AGAIN\n\n" + std::string(19, ' ') + c.numbers + "\n\n" +
                                   std::string(26, ' ') + "THE PARAMETER nrwork MUST BE INCREASED TO AT LEAST " + c.least + "\n\n" + err +
                                   "\n";
        // Full equality also proves that nothing else was reported. The missing version record
        // below shows that the run stopped before LUBAND left one.
        EXPECT_EQ(run.s.report, expect);
        EXPECT_FALSE(has(run.vers, "LUBAND"));
    }
}

TEST(Luband, AllZeroColumnStopsWithTheZeroPivotBox) {
    // First, inner and last of the 20 columns, so the zero pivot is met at both ends of the
    // elimination and in between.
    for (i64 column : {1, 7, 20}) {
        Scratch run("luband_zero");
        System m = qxgrid::make_grid({.nx = 10, .neq = 2, .seed = 14, .shuffle = false});
        // The entries stay in the list with value zero, so the band is unchanged. Row operations
        // on a column of zeros leave exact zeros, which makes U(I,I) vanish at precisely this
        // column.
        for (size_t k = 0; k < m.co.size(); ++k)
            if (m.icn[k] == column) m.co[k] = 0.0;
        setup(m, 1);
        EXPECT_EQ(run.s.call([] { LINEQ(); }), 1);
        std::string err;
        for (int i = 0; i < 20; ++i) err += "ERROR-";
        char at[8];
        std::snprintf(at, sizeof at, "%5d", int(column));
        const std::string box = "\n\n" + err + "\n\n" + std::string(32, ' ') + "       S I M U L A T I O N   A B O R T E D\n" +
                                std::string(23, ' ') + "THE UPPER TRIANGULAR MATRIX ELEMENT U(I,I) IS EXACTLY ZERO AT I = " + at +
                                "\n" + std::string(37, ' ') + "THE FACTORIZATION IS COMPLETED BUT DIVISION\n" + std::string(37, ' ') +
                                "BY ZERO WILL OCCUR IF SOLUTION IS ATTEMPTED\n\n" + err + "\n";
        EXPECT_TRUE(has(run.s.report, box)) << run.s.report;
        // the time of the factorisation with its INFO comes first; no solve
        EXPECT_TRUE(std::regex_search(run.s.report, std::regex(" LU DECOMPOSITION TIME = +\\d\\.\\d{4}E[-+]\\d\\d  SECONDS   \\*{10}  INFO = +" +
                                                               std::to_string(column) + "\n")))
            << run.s.report;
        EXPECT_FALSE(has(run.s.report, "SOLUTION TIME"));
    }
}

TEST(Luband, TimingLinesOnlyWithMop6) {
    const System m = qxgrid::make_grid({.nx = 10, .neq = 2, .seed = 15, .shuffle = false});
    for (i64 mop6 : {0, 1}) {
        Scratch run("luband_mop6");
        setup(m, mop6);
        LINEQ();
        const std::string& rep = run.s.report;
        // Each expectation is compared with mop6 != 0, so the same lines must appear with the
        // option on and be absent with it off.
        EXPECT_EQ(std::regex_search(rep, std::regex("\n LU DECOMPOSITION TIME = +\\d\\.\\d{4}E[-+]\\d\\d  SECONDS   \\*{10}  INFO =   0\n"
                                                    "      SOLUTION TIME = +\\d\\.\\d{4}E[-+]\\d\\d  SECONDS\n")),
                  mop6 != 0)
            << rep;
        EXPECT_EQ(has(rep, "TIME"), mop6 != 0);
        EXPECT_LT(solution_error(m), 1e-12);
    }
}

TEST(Luband, SizesThatDoNotFitStop) {
    Scratch run("luband_sizes");
    const System m = qxgrid::make_grid({.nx = 5, .neq = 2, .seed = 16, .shuffle = false});
    qxgrid::load(m);
    // A starting value that the successful call below has to replace with 0.
    i64 info = -5;
    // LDAB below 2*ML + MU + 1
    EXPECT_EQ(run.s.call([&] { LUBAND(m.n(), m.nz(), 3, 3, 9, lin.RWORK.at(1), m.n(), lin.R.at(1), lin.IWORK.at(1), info); }), 1);
    EXPECT_TRUE(has(run.s.report, "BAND MATRIX SIZES OUT OF RANGE"));
    // a band width beyond 32-bit integers
    run.s.report.clear();
    // The low 32 bits of 2^33 are all zero, so a width narrowed before the check would pass as 0.
    // The report was emptied first, so the message must come from this call.
    EXPECT_EQ(run.s.call([&] {
                  LUBAND(m.n(), m.nz(), i64(1) << 33, 3, 10, lin.RWORK.at(1), m.n(), lin.R.at(1), lin.IWORK.at(1), info);
              }),
              1);
    EXPECT_TRUE(has(run.s.report, "BAND MATRIX SIZES OUT OF RANGE"));
    // the right sizes: solved, the pivots handed back
    LUBAND(m.n(), m.nz(), 3, 3, 10, lin.RWORK.at(1), m.n(), lin.R.at(1), lin.IWORK.at(1), info);
    // The system is not loaded again after the two rejected calls, so a correct solution also
    // shows that they left the matrix and right-hand side intact.
    EXPECT_EQ(info, 0);
    EXPECT_LT(solution_error(m), 1e-12);
    for (i64 i = 1; i <= m.n(); ++i) {
        // Pivots are 1-based row numbers. Step i can only exchange with itself or a row up to ML =
        // 3 below, cut off at the last row: for i = 9 of 10 the pivot is 9 or 10.
        EXPECT_GE(lin.IWORK(i), i);
        EXPECT_LE(lin.IWORK(i), std::min(m.n(), i + 3));
    }
}

}  // namespace
