// The solver parameters (SINSUB) and the linear solver driver (LINEQ): the
// solver page, defaults, resets and warnings; solutions with every
// iterative solver and preprocessing, the LINEQ-file records, the 20 % rule,
// the neighbour tables built once, the printout and the direct-solver paths.
#include <gtest/gtest.h>

#include <regex>

#include "qxcg22/lineq.h"
#include "qxcg22/sinsub.h"
#include "qxsolv/solvers.h"
#include "recordio/units.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::GridShape;
using qxgrid::sz;
using qxgrid::System;
using qxtest::Session;

namespace {

using Scratch = qxtest::LineqSession;

// Splits at line feeds and keeps empty lines inside the text, which the matrix printout check
// counts on. A final line feed adds no empty entry, so back() is the last record written; an empty
// text gives an empty vector, on which back() must not be called.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return out;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The text padded with blanks up to (not including) the 1-based column.
std::string tab(std::string text, size_t column) {
    // resize pads but also cuts: a text longer than column - 1 characters would lose its end. With
    // column 95 the result has 94 characters, so what is appended next starts in column 95.
    text.resize(column - 1, ' ');
    return text;
}

// ------------------------------------------------------------------ SINSUB

struct SinCase {
    // The rows of the case table fill these fields by position, inputs first and expected values
    // after them, so a field added or moved here shifts the meaning of each row.
    const char* what;
    i64 solvrset, mop21, matslv;
    const char *z, *o;
    double ritmax, closur;
    i64 nela, neq;
    // expected
    i64 e_matslv;
    const char *e_z, *e_o;
    double e_ritmax, e_closur;
    i64 e_nmaxit;  // -1: not set
    std::vector<const char*> present, absent;
};

TEST(Sinsub, DefaultsResetsAndWarnings) {
    // The line shows MATSLV = 0 even in the first case, which sets MATSLV to 9: without a SOLVR
    // block the number comes from MOP(21), which is 0 there.
    const char* kReset = "The solution method indicator MATSLV =  0     - reset internally to the default, MATSLV = 3";
    const char* kRitmax = "RITMAX: Maximum # of CG iterations";
    // NMAXIT follows from RITMAX * NELA * NEQ with a floor of 20: 0.1 * 100 * 3 gives 30, 0.1 * 50
    // * 3 = 15 is raised to 20, and a negative RITMAX also ends at 20. RITMAX 1.5 falls back to
    // 0.1, so 1000 elements give 300. CLOSUR is brought into 1e-12 to 1e-6 by magnitude: 0 and
    // 1e-15 become 1e-12, 5e-5 becomes 1e-6, and -1e-8 stays.
    const SinCase cases[] = {
        {"no SOLVR, MOP(21) 0, 100 elements", 0, 0, 9, "Z4", "O4", 0.7, 1e-9, 100, 3, 3, "Z1", "O0", 0.1, 1e-6, 30,
         {kReset, "The solver is determined from MOP(21)", kRitmax}, {"WARNING"}},
        {"no SOLVR, MOP(21) 0, 50 elements", 0, 0, 0, "  ", "  ", 0, 0, 50, 3, 3, "Z1", "O0", 0.1, 1e-6, 20, {kReset}, {}},
        {"no SOLVR, MOP(21) 6", 0, 6, 0, "  ", "  ", 0, 0, 50, 3, 6, "Z0", "O0", 0, 0, -1, {}, {"WARNING", kRitmax, "reset"}},
        {"SOLVR 1 with Z2 and O3", 1, 3, 1, "Z2", "O3", 0.5, 1e-8, 50, 3, 1, "Z0", "O0", 0.5, 1e-8, -1,
         {"The solver is determined from the SOLVR data block - MOP(21) IS OVERRIDEN !!!",
          "For MATSLV = 1, no Z-preprocessing can be used.", "Action taken: reset ZPROCS = Z2 to *Z0*; continue execution",
          "For MATSLV = 1, no O-preprocessing can be used.", "Action taken: reset OPROCS = O3 to *O0*; continue execution"},
         {kRitmax}},
        {"SOLVR with blank RITMAX and CLOSUR", 1, 0, 4, "Z1", "O0", 0.0, 0.0, 100, 3, 4, "Z1", "O0", 0.1, 1e-12, 30, {}, {"WARNING"}},
        {"CLOSUR too large", 1, 0, 2, "Z1", "O0", 0.2, 5e-5, 100, 3, 2, "Z1", "O0", 0.2, 1e-6, 60, {}, {}},
        {"CLOSUR too small", 1, 0, 5, "Z1", "O0", 0.2, 1e-15, 100, 3, 5, "Z1", "O0", 0.2, 1e-12, 60, {}, {}},
        {"negative CLOSUR in range keeps its sign", 1, 0, 3, "Z1", "O0", 0.1, -1e-8, 100, 3, 3, "Z1", "O0", 0.1, -1e-8, 30, {}, {}},
        {"negative RITMAX passes", 1, 0, 3, "Z1", "O0", -0.5, 1e-6, 100, 3, 3, "Z1", "O0", -0.5, 1e-6, 20, {}, {}},
        {"RITMAX above 1", 1, 0, 3, "Z1", "O0", 1.5, 1e-6, 1000, 3, 3, "Z1", "O0", 0.1, 1e-6, 300, {}, {}},
        {"unknown Z7", 1, 0, 3, "Z7", "O1", 0.1, 1e-6, 100, 3, 3, "Z1", "O1", 0.1, 1e-6, 30,
         {"Unknown matrix preprocessing option ZPROCS = Z7", "Action taken: reset ZPROCS to *Z1*; continue execution"}, {}},
        {"lower-case z1", 1, 0, 3, "z1", "O0", 0.1, 1e-6, 100, 3, 3, "Z1", "O0", 0.1, 1e-6, 30,
         {"Unknown matrix preprocessing option ZPROCS = z1"}, {}},
        {"unknown O5 and blank-led code", 1, 0, 3, " 2", "O5", 0.1, 1e-6, 100, 3, 3, "Z1", "O0", 0.1, 1e-6, 30,
         {"Unknown matrix preprocessing option OPROCS = O5", "Action taken: reset OPROCS to *O0*; continue execution",
          "Unknown matrix preprocessing option ZPROCS =  2"},
         {}},
        {"MATSLV 7 from SOLVR: the solver on PETSc, with the iteration limits", 1, 0, 7, "Z1", "O0", 0.3, 1e-7, 100,
         3, 7, "Z1", "O0", 0.3, 1e-7, 90, {"The solution method indicator MATSLV =  7\n", kRitmax}, {"reset", "WARNING"}},
        {"MOP(21) 7", 0, 7, 0, "  ", "  ", 0, 0, 100, 6, 7, "Z1", "O0", 0.1, 1e-6, 60,
         {"The solver is determined from MOP(21)", "The solution method indicator MATSLV =  7\n"}, {"reset"}},
        {"MATSLV 8 from SOLVR", 1, 0, 8, "Z1", "O0", 0.1, 1e-6, 100, 3, 3, "Z1", "O0", 0.1, 1e-6, 30,
         {"The solution method indicator MATSLV =  8     - reset internally to the default, MATSLV = 3"}, {}},
        {"NEQ 1", 1, 0, 3, "Z2", "O3", 0.1, 1e-6, 500, 1, 3, "Z0", "O0", 0.1, 1e-6, 50,
         {" !!!!! NEQ=1; do not perform any matrix preprocessing"}, {"WARNING"}},
    };
    for (const SinCase& c : cases) {
        // Each case needs its own session: the texts listed as absent would otherwise be found in
        // the report of an earlier case.
        Scratch run("sinsub");
        prm.SOLVRSET = c.solvrset;
        prm.MOP(21) = c.mop21;
        prm.MATSLV = c.matslv;
        prm.ZPROCS.set(c.z);
        prm.OPROCS.set(c.o);
        prm.RITMAX = c.ritmax;
        prm.CLOSUR = c.closur;
        prm.NELA = c.nela;
        prm.NEQ = c.neq;
        // call gives -1 when the routine returns normally; the band case at the end of the LINEQ
        // tests expects 1 for a run that stops. An unexpected stop thus shows up as a value with
        // the name of the case.
        ASSERT_EQ(run.s.call([] { SINSUB(); }), -1) << c.what;
        EXPECT_EQ(prm.MATSLV, c.e_matslv) << c.what;
        EXPECT_EQ(prm.ZPROCS, c.e_z) << c.what;
        EXPECT_EQ(prm.OPROCS, c.e_o) << c.what;
        // The two rows with -1 select the direct solvers 1 and 6. Their e_ritmax and e_closur are
        // not compared, so the numbers given there prove nothing.
        if (c.e_nmaxit >= 0) {
            // Exact equality is fine here, since the expected values are the same literals that
            // are set as input or taken as defaults, not results of arithmetic.
            EXPECT_EQ(prm.RITMAX, c.e_ritmax) << c.what;
            EXPECT_EQ(prm.CLOSUR, c.e_closur) << c.what;
            EXPECT_EQ(lin.NMAXIT, c.e_nmaxit) << c.what;
        }
        for (const char* p : c.present) EXPECT_TRUE(has(run.s.report, p)) << c.what << ": " << p << "\n" << run.s.report;
        for (const char* a : c.absent) EXPECT_FALSE(has(run.s.report, a)) << c.what << ": " << a;
        EXPECT_EQ(run.s.report.substr(0, 2), "\f\n") << c.what;
        EXPECT_TRUE(has(run.vers, "      SIN      1.00      1 October   1999      initialize parameters")) << c.what;
    }
}

TEST(Sinsub, SolverPageOfTheDefaults) {
    Scratch run("sinsub-page");
    // 1500 elements with 6 equations make 9000 unknowns, and the default RITMAX of 0.1 turns them
    // into the NMAXIT = 900 printed on the page. The other parameters stay as the new session
    // leaves them, so the page shows the defaults.
    prm.NELA = 1500;
    prm.NEQ = 6;
    SINSUB();
    const std::string stars(130, '*');
    // The whole page is compared character by character, trailing blanks included. The title box
    // is 130 wide, a star, 128 blanks and a star, and the three parameter lines carry their equals
    // sign in column 95.
    const std::string expect =
        "\f\n" + stars + "\n" + "*" + std::string(128, ' ') + "*\n" +
        "*                           M A T R I X   S O L V E R   A N D   R E L E V A N T   I N F O R M A T I O N"
        "                          *\n" +
        "*" + std::string(128, ' ') + "*\n" + stars + "\n" +
        "\n"
        "    The solver is determined from MOP(21)\n"
        "    The solution method indicator MATSLV =  0     - reset internally to the default, MATSLV = 3\n"
        "\n"
        "    The solution method indicator MATSLV =  3\n"
        "         MATSLV = 1: SUBROUTINE MA28   - Direct solver using LU decomposition \n"
        "         MATSLV = 2: SUBROUTINE DSLUBC - BI-CONJUGATE GRADIENT SOLVER\n"
        "                                         Incomplete LU factorization preconditioning\n"
        "         MATSLV = 3: SUBROUTINE DSLUCS (DEFAULT) - Lanczos-type Conjugate Gradient Squared solver \n"
        "                                                   Incomplete LU factorization preconditioning\n"
        "         MATSLV = 4: SUBROUTINE DSLUGM - Generalized Minimum Residual Conjugate Gradient solver\n"
        "                                         Incomplete LU factorization preconditioning\n"
        "         MATSLV = 5: SUBROUTINE DLUSTB - STABILIZED BI-CONJUGATE GRADIENT SOLVER \n"
        "                                         Incomplete LU factorization preconditioning\n"
        "         MATSLV = 6: SUBROUTINE LUBAND - Direct solver using LU decomposition \n"
        "         MATSLV = 7: SUBROUTINE LINEQ7 - FLEXIBLE GMRES SOLVER ON PETSC\n"
        "                                         AMG on pressure and temperature + block ILU(0) preconditioning\n"
        "\n" +
        tab("    RITMAX: Maximum # of CG iterations as fraction of the total number of equations ", 95) +
        "=  1.00000E-01\n" +
        "         (0.0 < RITMAX <= 1.0,   Default = 0.1)\n" +
        tab("    CLOSUR: Convergence criterion for the CG iterations  ", 95) + "=  1.00000E-06\n" +
        "         (1.0e-12 <= CLOSUR <= 1.0e-6,  Default = 1.0e-6)\n" +
        tab("    NMAXIT: Maximum # of CG iterations - not to exceed the total number of equations NELA*NEQ", 95) +
        "=   900\n" +
        "         (20 < NMAXIT <= NREDM)\n"
        "\n"
        "\n"
        "    The matrix Z-preprocessing system is ZPROCS = Z1\n"
        "\n"
        "         ZPROCS = Z0: No Z-preprocessing; default for NEQ = 1 and for MATSLV = 1, 6\n"
        "         ZPROCS = Z1: Replacement of zeros on the main-diagonal by a small number; \n"
        "                       default for NEQ > 1 and for 1 < MATSLV < 6\n"
        "         ZPROCS = Z2: Linear combination of equations in each element to produce non-zero main diagonal "
        "entries\n"
        "         ZPROCS = Z3: Normalization of equations, followed by Z2\n"
        "         ZPROCS = Z4: Same as in OPROCS = O4\n"
        "\n"
        "\n"
        "    The matrix O-preprocessing system is OPROCS = O0\n"
        "\n"
        "         OPROCS = O0: No O-preprocessing; default for NEQ = 1 and for MATSLV = 1, 6\n"
        "         OPROCS = O1: Elimination of lower half of the main-diagonal submatrix with center pivoting\n"
        "         OPROCS = O2: O1+Elimination of upper half of the main-diagonal submatrix with center pivoting\n"
        "         OPROCS = O3: O2+Normalization - Results in unit main-diagonal submatrices \n"
        "         OPROCS = O4: pre-processing which results in unit main-diagonal submatrices without center "
        "pivoting\n"
        "\n";
    EXPECT_EQ(run.s.report, expect);
}

// ------------------------------------------------------------------- LINEQ

struct Setup {
    // The defaults suit comparisons with a dense solution: no preprocessing, a tight tolerance,
    // and an iteration limit high enough not to end the solve early. With WNR = 1 the increments
    // equal the solution itself.
    i64 matslv = 3;
    const char* z = "Z0";
    const char* o = "O0";
    double closur = 1e-12;
    i64 nmaxit = 2000;
    double wnr = 1.0;
};

// Sets the parameters directly, without SINSUB, so its defaults and limits play no part in the
// LINEQ tests. KCYC, ITER and DELTEX are fixed because the expected records contain them:
// kSolveRecord matches only cycle 3, iteration 2 and DELT = 0.100000E+03. A test that needs
// another ITER must set it after this call.
void configure(const Setup& u) {
    prm.MATSLV = u.matslv;
    prm.ZPROCS.set(u.z);
    prm.OPROCS.set(u.o);
    prm.CLOSUR = u.closur;
    lin.NMAXIT = u.nmaxit;
    prm.WNR = u.wnr;
    prm.KCYC = 3;
    prm.ITER = 2;
    prm.DELTEX = 100.0;
}

// The groups are 1 = IERR, 2 = ERR, 3 = IT, the iterations of this solve, and 4 = ITC, their
// running total.
const std::regex kSolveRecord(R"(     At \[   3,  2\] DELT=0\.100000E\+03 IERR=(\d)& ERR=(\d\.\d{6}E[-+]\d\d) IT= {0,4}(\d+) ITC= *(\d+))");

// Runs 3 grids with 11 preprocessing pairs and 4 solvers, 132 solves in all, each in a session of
// its own.
TEST(Lineq, EverySolverAndPreprocessingAgreesWithDenseSolve) {
    struct Pre {
        const char *z, *o;
        double zero_frac;
    };
    // Zero diagonals are requested only together with a Z option; the rows with Z0 keep zero_frac
    // at 0, as nothing would replace the zeros there.
    const Pre pres[] = {
        {"Z0", "O0", 0.0}, {"Z1", "O0", 0.15}, {"Z2", "O0", 0.3}, {"Z3", "O0", 0.3}, {"Z4", "O0", 0.3},
        {"Z0", "O1", 0.0}, {"Z0", "O2", 0.0},  {"Z0", "O3", 0.0}, {"Z2", "O3", 0.15}, {"Z3", "O4", 0.3},
        {"Z4", "O4", 0.3},
    };
    const GridShape grids[] = {
        {.nx = 30, .neq = 2, .inactive = 2, .seed = 1},
        {.nx = 6, .ny = 5, .neq = 4, .inactive = 3, .seed = 2},
        {.nx = 4, .ny = 3, .nz = 3, .neq = 6, .inactive = 4, .seed = 3},
    };
    for (const GridShape& g0 : grids)
        for (const Pre& p : pres)
            for (i64 matslv = 2; matslv <= 5; ++matslv) {
                Scratch run("lineq-solve");
                GridShape g = g0;
                g.zero_frac = p.zero_frac;
                const System s = qxgrid::make_grid(g);
                // The reference comes from the test's own copy of the system, because LINEQ works
                // in place: it overwrites R with the solution and may change the values in CO.
                const auto exact = qxgrid::dense_solve(s);
                qxgrid::load(s);
                configure({.matslv = matslv, .z = p.z, .o = p.o, .wnr = 0.5});
                // The start values differ from zero and from slot to slot, which shows that LINEQ
                // adds to DX instead of assigning it. Multiples of 0.25 are exact in binary, so
                // they bring no rounding into the comparison below.
                for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.25 * double(j % 7);
                ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
                const std::string what = std::string(p.z) + p.o + " MATSLV=" + std::to_string(matslv) +
                                         " NEQ=" + std::to_string(g.neq);
                EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), exact), 1e-7) << what;
                for (i64 n = 1; n <= prm.NEL; ++n)
                    for (i64 k = 1; k <= prm.NK1; ++k) {
                        // DX has NK1 slots per element but R has only NEQ. With NK1 = 3 and NEQ =
                        // 2, for example, element 2 starts at DX(4) and at R(3).
                        const i64 j = (n - 1) * prm.NK1 + k;
                        // Slots of inactive elements (n > NELA) and those beyond NEQ must keep
                        // their start value. R has no entry for them, so the index is used only
                        // after both tests have passed.
                        const double inc = n <= prm.NELA && k <= prm.NEQ ? 0.5 * lin.R((n - 1) * prm.NEQ + k) : 0.0;
                        ASSERT_EQ(elm.DX(j), 0.25 * double(j % 7) + inc) << what;
                    }
                const auto rec = lines(run.lineq_file());
                std::smatch m;
                ASSERT_FALSE(rec.empty());
                // The last record must match as a whole, so text added at either end fails here
                // too.
                ASSERT_TRUE(std::regex_match(rec.back(), m, kSolveRecord)) << rec.back();
                EXPECT_EQ(m[1], "0") << what;
                EXPECT_EQ(prm.STEPFAIL, 0);
            }
}

// Makes `count` diagonal entries of the first equation of elements zero
// (every third element), in the entry list as assembled.
void zero_diagonals(int count) {
    // done counts the zeros made. If the elements run out first, fewer than count are set: 20
    // elements offer at most 7 places, 1, 4, .., 19.
    int done = 0;
    for (i64 n = 1; n <= prm.NELA && done < count; n += 3, ++done) {
        // The diagonal blocks lead the entry list, NEQ * NEQ entries per element. With NEQ = 2,
        // elements 1, 4, 7 and 10 give the positions 1, 13, 25 and 37.
        const i64 pos = (n - 1) * prm.NEQ * prm.NEQ + 1;  // (K, L) = (1, 1)
        lin.CO(pos) = 0.0;
    }
}

TEST(Lineq, ZeroDiagonalRecordsWhenTheCountChanges) {
    Scratch run("izerod");
    const System s = qxgrid::make_grid({.nx = 20, .neq = 2, .seed = 4});
    configure({.matslv = 3, .z = "Z2"});
    // The count changes at the second and the fourth call only. Four solve records and two IZEROD
    // records make the six lines expected below, each IZEROD record standing before the record of
    // its solve.
    const int zeros[] = {0, 4, 4, 0};
    for (int call = 0; call < 4; ++call) {
        // The system is loaded anew for each call, since the call before has replaced the
        // right-hand side with its solution and Z2 has worked on the matrix.
        qxgrid::load(s);
        zero_diagonals(zeros[call]);
        prm.ITER = call + 1;
        LINEQ();
        EXPECT_EQ(lin.IZEROD, zeros[call]);
        EXPECT_EQ(lin.ICALL, call + 1);
        // The reference is solved with the same entries set to zero. The 0-based index (n - 1) * 4
        // is the 1-based position used by zero_diagonals for NEQ = 2.
        EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), [&] {
                      qxgrid::System t = s;
                      for (int z = 0, n = 1; z < zeros[call]; ++z, n += 3) t.co[sz((n - 1) * 4)] = 0.0;
                      return qxgrid::dense_solve(t);
                  }()),
                  1e-8);
    }
    const auto rec = lines(run.lineq_file());
    ASSERT_EQ(rec.size(), 6u) << run.lineq_file();
    EXPECT_EQ(rec[1], " At KCYC=    3 and ITER=    2, IZEROD=    4, ZPROCS = Z2 and OPROCS = O0");
    EXPECT_EQ(rec[4], " At KCYC=    3 and ITER=    4, IZEROD=    0, ZPROCS = Z2 and OPROCS = O0");
    i64 itc = 0;
    // These are the solve records; 1 and 4 are the IZEROD records. The pattern takes any one-digit
    // iteration, as ITER runs from 1 to 4 here, and ITC must equal the sum of the IT values read
    // so far.
    for (size_t i : {0u, 2u, 3u, 5u}) {
        std::smatch m;
        const std::regex r(R"(     At \[   3,  \d\] DELT=0\.100000E\+03 IERR=0& ERR=\d\.\d{6}E-\d\d IT= *(\d+) ITC= *(\d+))");
        ASSERT_TRUE(std::regex_match(rec[i], m, r)) << rec[i];
        itc += std::stoll(m[1]);
        EXPECT_EQ(std::stoll(m[2]), itc);
    }
    EXPECT_EQ(lin.ITC, itc);
}

TEST(Lineq, TwentyPercentRuleSwitchesOPreprocessingOff) {
    Scratch run("twenty");
    // 20 elements of NEQ = 2: 10 zeros out of 40 diagonal entries are 25 %.
    const System s = qxgrid::make_grid({.nx = 20, .neq = 2, .seed = 5});
    qxgrid::load(s);
    configure({.matslv = 3, .z = "Z1", .o = "O2"});
    // Element 2n begins after 2n - 1 blocks of four entries, so the positions are 5, 13, .., 77,
    // each the (1, 1) entry of its block.
    for (i64 n = 1; n <= 10; ++n) lin.CO((2 * n - 1) * 4 + 1) = 0.0;  // elements 2, 4, .., 20
    LINEQ();
    EXPECT_EQ(lin.IZEROD, 10);
    EXPECT_EQ(prm.OPROCS, "O0");
    EXPECT_TRUE(has(run.s.report,
                    "\n\n " + [] {
                        std::string w;
                        for (int i = 0; i < 15; ++i) w += "WARNING-";
                        return w;
                    }() + "\n\n"
                          "             25.00% of the elements on the main diagonal of the Jacobian matrix are zeros\n"
                          "             The matrix preprocessor OPROCS = O2 cannot be used\n"
                          "             Action taken: reset OPROCS to *O0* (no O-preprocessing); continue execution.\n"))
        << run.s.report;
    // The zeros became 1.0e-25 (and nothing else did); no tables were needed.
    i64 tiny = 0;
    // The comparison is exact because Z1 stores this very constant. With O-preprocessing switched
    // off, no later elimination changes the entries.
    for (i64 i = 1; i <= lin.NZ; ++i) tiny += lin.CO(i) == 1.0e-25;
    EXPECT_EQ(tiny, 10);
    EXPECT_EQ(lin.TABLES_BUILT, 0);
    // Later calls keep O0 and do not warn again.
    qxgrid::load(s);
    // configure is not called again, so OPROCS still holds the O0 that the first call stored. The
    // system now has no zeros, and O2 does not come back even though the 20 % rule would allow it.
    LINEQ();
    EXPECT_EQ(prm.OPROCS, "O0");
    EXPECT_EQ(lin.IZEROD, 0);
    size_t count = 0;
    for (size_t p = run.s.report.find("25.00%"); p != std::string::npos; p = run.s.report.find("25.00%", p + 1)) ++count;
    EXPECT_EQ(count, 1u);
}

TEST(Lineq, TwentyPercentExactlyKeepsOPreprocessing) {
    // 8 zeros out of 40 diagonal entries: the share must exceed 20 %.
    Scratch run("twenty-exact");
    const System s = qxgrid::make_grid({.nx = 20, .neq = 2, .seed = 5});
    qxgrid::load(s);
    configure({.matslv = 3, .z = "Z1", .o = "O1"});
    // 8 of 40 is 20 % exactly, the limit itself. A test for "at least 20 %" in LINEQ would reset
    // O1 and fail the checks below.
    for (i64 n = 1; n <= 8; ++n) lin.CO((2 * n - 1) * 4 + 1) = 0.0;  // elements 2, 4, .., 16
    LINEQ();
    EXPECT_EQ(lin.IZEROD, 8);
    EXPECT_EQ(prm.OPROCS, "O1");
    EXPECT_FALSE(has(run.s.report, "WARNING")) << run.s.report;
    EXPECT_EQ(lin.TABLES_BUILT, 1);
    EXPECT_EQ(reg.calls[int(Routine::MTRXPR)], 1);
}

TEST(Lineq, TablesBuiltOnceFromTheAssembledOrder) {
    Scratch run("tables");
    GridShape g{.nx = 5, .ny = 4, .neq = 3, .inactive = 2, .seed = 6, .shuffle = false};
    configure({.matslv = 5, .z = "Z1", .o = "O3"});
    // TABLES_BUILT is checked after each call: it must be 1 after the first and stay there. The
    // solutions are checked as well, because tables that did not fit the reloaded entries would
    // lead to wrong results.
    for (int call = 0; call < 3; ++call) {
        g.seed = 6 + unsigned(call);  // new values, the same pattern
        const System s = qxgrid::make_grid(g);
        qxgrid::load(s);
        LINEQ();
        EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), qxgrid::dense_solve(s)), 1e-8) << call;
        EXPECT_EQ(lin.TABLES_BUILT, 1);
    }
    // ELINDX and REASSN belong to the building of the tables and run in the first call alone,
    // while MTRXPR has new values to process in each of the three calls.
    EXPECT_EQ(reg.calls[int(Routine::ELINDX)], 1);
    EXPECT_EQ(reg.calls[int(Routine::REASSN)], 1);
    EXPECT_EQ(reg.calls[int(Routine::MTRXPR)], 3);
    EXPECT_EQ(reg.calls[int(Routine::LINEQ)], 3);
}

TEST(Lineq, AnUnconvergedSolveStillGivesTheIncrements) {
    // Iteration limit 1: the solver's last iterate becomes the increments,
    // the failure reaches the LINEQ file only, and the step goes on.
    const System s = qxgrid::make_grid({.nx = 8, .ny = 6, .neq = 3, .seed = 12, .coupling = 6.0});
    for (i64 matslv = 2; matslv <= 5; ++matslv) {
        Scratch run("unconverged");
        // the same solve, outside the driver
        std::vector<i32> ia = s.irn, ja = s.icn;
        std::vector<double> a = s.co, x(sz(s.n()), 0.0), rwork(sz(NRWORK));
        std::vector<i64> iwork(sz(NIWORK));
        double tol = 1e-12, err = 0;
        i64 it = 0, ierr = 0;
        const i64 n = s.n(), nz = s.nz();
        if (matslv == 2)
            DSLUBC(n, s.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 1, it, err, ierr, 0, rwork.data(), NRWORK, iwork.data(), NIWORK);
        if (matslv == 3)
            DSLUCS(n, s.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 1, it, err, ierr, 0, rwork.data(), NRWORK, iwork.data(), NIWORK);
        if (matslv == 4)
            DSLUGM(n, s.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), 30, tol, 1, it, err, ierr, 0, rwork.data(), NRWORK, iwork.data(), NIWORK);
        if (matslv == 5)
            DLUSTB(n, s.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 1, it, err, ierr, 0, rwork.data(), NRWORK, iwork.data(), NIWORK);
        // Confirms that the limit of one iteration did end the solve. A system that converged at
        // once would leave the rest of this test without meaning.
        ASSERT_EQ(ierr, 2) << matslv;

        qxgrid::load(s);
        configure({.matslv = matslv, .z = "Z0", .o = "O0", .closur = 1e-12, .nmaxit = 1, .wnr = 1.0});
        // A value other than 0 is planted so that the check below shows LINEQ clearing STEPFAIL
        // itself, not merely leaving it alone.
        prm.STEPFAIL = 3;
        for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 0.0;
        ASSERT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(prm.STEPFAIL, 0) << matslv;
        // Exact equality holds because Z0 and O0 leave the matrix as loaded and the driver calls
        // the same solver with the same arguments. DX starts at 0 and WNR is 1, so the increments
        // below equal the iterate too.
        for (i64 j = 1; j <= n; ++j) ASSERT_EQ(lin.R(j), x[sz(j - 1)]) << matslv << " " << j;
        for (i64 e = 1; e <= prm.NELA; ++e)
            for (i64 k = 1; k <= prm.NEQ; ++k)
                ASSERT_EQ(elm.DX((e - 1) * prm.NK1 + k), x[sz((e - 1) * prm.NEQ + k - 1)]) << matslv;
        const auto rec = lines(run.lineq_file());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rec.back(), m, kSolveRecord)) << rec.back();
        EXPECT_EQ(m[1], "2") << matslv;
        EXPECT_EQ(std::stoll(m[3]), it) << matslv;
        // The record gives ERR with six decimals, so rounding alone can shift it by up to 5e-7
        // relative to its value; the tolerance of 1e-6 leaves room for that.
        EXPECT_NEAR(std::stod(m[2]), err, 1e-6 * err) << matslv;
        EXPECT_EQ(run.s.report, "") << matslv;
    }
}

TEST(Lineq, ZeroSlotAndZeroRightHandSide) {
    Scratch run("zero");
    const System s = qxgrid::make_grid({.nx = 6, .ny = 2, .neq = 2, .seed = 7});
    qxgrid::load(s);
    for (i64 j = 1; j <= s.n(); ++j) lin.R(j) = 0.0;
    // Puts a value into the slot just past the largest entry list. LINEQ must set it back to zero,
    // as checked after the call.
    lin.CO(MNZ + 1) = 3.0;
    configure({.matslv = 4, .o = "O1"});
    // With a zero right-hand side the solution is zero after no iterations, so 1.5 must survive in
    // every slot of DX.
    for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) elm.DX(j) = 1.5;
    LINEQ();
    EXPECT_EQ(lin.CO(MNZ + 1), 0.0);
    for (i64 j = 1; j <= s.n(); ++j) ASSERT_EQ(lin.R(j), 0.0);
    for (i64 j = 1; j <= prm.NEL * prm.NK1; ++j) ASSERT_EQ(elm.DX(j), 1.5);
    EXPECT_EQ(lines(run.lineq_file()).back(), "     At [   3,  2] DELT=0.100000E+03 IERR=0& ERR=0.000000E+00 IT=    0 ITC=         0");
}

TEST(Lineq, PrintoutByLevel) {
    const System s = qxgrid::make_grid({.nx = 4, .neq = 2, .seed = 8});  // N = 8, NZ = 16 + 3*8 = 40
    // Each text is compared with a condition on the level, so its absence below the threshold is
    // tested as well as its presence: 1 for the heading and the time, 5 for the increments, 7 for
    // the matrix.
    for (i64 level : {0, 1, 5, 7}) {
        Scratch run("print");
        qxgrid::load(s);
        configure({.matslv = 3});
        prm.MOP(6) = level;
        LINEQ();
        const std::string& rep = run.s.report;
        EXPECT_EQ(has(rep, " !!!!! L I N E Q !!!!!  at [KCYC, ITER] = [    3,  2]   ICALL =    1   N =   8   NZ =      "
                           "40   IZEROD =      0   or  0.00 % zeros\n"),
                  level >= 1)
            << level << "\n" << rep;
        EXPECT_EQ(std::regex_search(rep, std::regex("\n      SOLUTION TIME = +\\d\\.\\d{4}E[-+]\\d\\d  SECONDS\n")),
                  level >= 1);
        // The version record of THYME appears only when the timer has been called, so at level 0
        // the solve must not be timed.
        EXPECT_EQ(has(run.vers, "THYME    1.0       5 November  1999      CALCULATE ELAPSED CPU TIME"), level >= 1);
        EXPECT_EQ(has(rep, "\n ===== INCREMENTS ====   in order of primary variables\n\n       AT ELEMENT *E0001*    "),
                  level >= 5);
        EXPECT_EQ(has(rep, "\n MATRIX OF COEFFICIENTS\n\n"), level >= 7);
        if (level >= 7) {
            const auto ls = lines(rep);
            size_t first = 0;
            while (first < ls.size() && ls[first] != " MATRIX OF COEFFICIENTS") ++first;
            // Guards the indexing below, which reaches up to ls[first + 10].
            ASSERT_LT(first + 10, ls.size());
            // 40 entries, five per line; the first are the diagonal block of element 1.
            EXPECT_EQ(ls[first + 2].substr(0, 11), "     1    1");
            // An entry takes 25 characters, so a full line has 125. The 40 entries fill 8 lines,
            // first + 2 to first + 9 after the heading and a blank line, and the next line must no
            // longer be one of them.
            EXPECT_EQ(ls[first + 2].size(), 5u * 25);
            EXPECT_EQ(ls[first + 9].size(), 5u * 25);
            EXPECT_NE(ls[first + 10].size(), 5u * 25);
        }
        EXPECT_TRUE(has(run.vers, "LINEQ    2.00      4 October   1999      Interface for linear equation solvers QXCG2"));
    }
}

TEST(Lineq, DirectSolverSelections) {
    {
        // The sparse direct solver does its own bookkeeping.
        Scratch run("matslv1");
        const System m = qxgrid::make_grid({.nx = 4, .neq = 2, .seed = 9});
        qxgrid::load(m);
        configure({.matslv = 1});
        EXPECT_EQ(run.s.call([] { LINEQ(); }), -1);
        EXPECT_EQ(lin.ICALL, 0);
        EXPECT_EQ(lin.MA, 1);
        EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), qxgrid::dense_solve(m)), 1e-12);
        EXPECT_TRUE(has(run.vers, "LINEQ1   1.0      22 JANUARY   1990"));
        // No version record of LINEQ means that the driver handed over to LINEQ1 before its own
        // bookkeeping started, which also leaves ICALL at 0.
        EXPECT_FALSE(has(run.vers, "LINEQ    2.00"));
    }
    {
        // Banded: a chain numbered in order has ML = MU = 2*NEQ - 1.
        Scratch run("matslv6");
        const System m = qxgrid::make_grid({.nx = 10, .neq = 2, .zero_frac = 0.3, .seed = 10, .shuffle = false});
        qxgrid::load(m);
        configure({.matslv = 6});
        EXPECT_EQ(run.s.call([] { LINEQ(); }), -1);
        // Neighbours n and n + 1 couple row 2n - 1 with column 2n + 2 at most, a distance of 3.
        EXPECT_EQ(lin.ML, 3);
        EXPECT_EQ(lin.MU, 3);
        // LDAB is 2 * ML + MU + 1 = 6 + 3 + 1; the second ML leaves room for the fill-in from row
        // exchanges.
        EXPECT_EQ(lin.LDAB, 10);
        EXPECT_EQ(lin.IZEROD, 0);  // not counted for the banded solver
        EXPECT_LT(qxgrid::rel_diff(lin.R.at(1), qxgrid::dense_solve(m)), 1e-12);
        EXPECT_TRUE(has(run.vers, "LUBAND   1.0      12 January   1997"));
    }
    {
        // Element 1 joined to element 1000: the band does not fit.
        Scratch run("band");
        System s = qxgrid::make_grid({.nx = 1000, .neq = 2, .seed = 11, .shuffle = false});
        // The connection and its entries are added together, so that the element pairs and the
        // matrix describe the same coupling. The loop below writes the two blocks that join
        // unknowns 1 and 2 with 1999 and 2000.
        s.conel1.push_back(1);
        s.conel2.push_back(1000);
        for (i64 K = 1; K <= 2; ++K)
            for (i64 L = 1; L <= 2; ++L) {
                s.irn.push_back(K);
                s.icn.push_back(1998 + L);
                s.co.push_back(-0.1);
                s.irn.push_back(1998 + K);
                s.icn.push_back(L);
                s.co.push_back(-0.1);
            }
        qxgrid::load(s);
        configure({.matslv = 6});
        // The far corner entry makes ML = MU = 1999, so 3 * 1999 + 1 = 5998 diagonals are needed.
        // Times 2000 unknowns that is the 11996000 asked for in the message. The result 1 tells
        // that the run stopped instead of returning.
        EXPECT_EQ(run.s.call([] { LINEQ(); }), 1);
        EXPECT_TRUE(has(run.s.report, "                                       DECLARED BANDWIDTH SMALLER THAN NEEDED\n"));
        EXPECT_TRUE(has(run.s.report,
                        "                   THE NUMBER OF NEEDED DIAGONALS IS5998 WHILE THE AVAILABLE NUMBER IS  378\n"))
            << run.s.report;
        EXPECT_TRUE(has(run.s.report, "THE PARAMETER nrwork MUST BE INCREASED TO AT LEAST   11996000\n"));
        EXPECT_FALSE(has(run.vers, "LUBAND"));  // stopped before the factorisation
    }
}

}  // namespace
