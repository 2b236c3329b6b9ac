// The iterative solvers: compressed-column conversion, incomplete LU, the
// operator routines, the workspace check, and the four methods on
// Jacobian-shaped block systems compared with a dense direct solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "qxsolv/framework.h"
#include "qxsolv/methods.h"
#include "qxsolv/solvers.h"
#include "recordio/units.h"
#include "state/capacity.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::GridShape;
using qxgrid::System;
using qxgrid::sz;

namespace {

// The numeric values are not used in arithmetic, only compared. STB is what the default branch of
// name() and the last else of InvalidArguments fall through to, so a fifth enumerator would be run
// there as DLUSTB until those places, run_solver and kMethods are extended.
enum Method { BCG = 2, CGS = 3, GMRES = 4, STB = 5 };
const Method kMethods[] = {BCG, CGS, GMRES, STB};

const char* name(Method m) {
    switch (m) {
        case BCG: return "DSLUBC";
        case CGS: return "DSLUCS";
        case GMRES: return "DSLUGM";
        default: return "DLUSTB";
    }
}

// The counters and err start at -1, so a field the solver left unwritten shows up in the checks.
// tol is both input and output: it goes in as the requested tolerance and comes back as the one
// the solver used.
struct Result {
    i64 it = -1, ierr = -1;
    double err = -1, tol = 0;
    std::vector<double> x;
    std::vector<i32> ia, ja;
    std::vector<double> a;
};

// Runs one solver on an entry list, with workspaces of the given lengths.
Result run_solver(Method m, i64 n, std::vector<i32> ia, std::vector<i32> ja, std::vector<double> a,
                  const std::vector<double>& b, double tol, i64 itmax, std::vector<double> x0 = {},
                  i64 lenw = -1, i64 leniw = -1, int iunit = 0) {
    const i64 nz = i64(a.size());
    // Once converted, ja holds n + 1 column starts and a closing zero, which can be longer than
    // the entry list. A diagonal matrix with n = 6 has nz = 6 but needs ja of length 8. nz itself
    // was taken before the padding, so the solver still sees the true entry count.
    const size_t room = sz(std::max<i64>(nz, n + 2));
    ia.resize(room);
    ja.resize(room);
    a.resize(room);
    // A negative length asks for a default that covers the hungriest method. GMRES with dimension
    // 30 needs about nlnu + 37 n + 992 reals, where nlnu, the off-diagonal count, is at most nz,
    // and 40 n + 2000 stays above that. Tests of the workspace check pass exact lengths instead.
    if (lenw < 0) lenw = nz + 40 * n + 2000;
    if (leniw < 0) leniw = nz + 5 * n + 40;
    // Filled with -7 and not with zero, so a routine that reads workspace before writing it gets
    // no help from lucky zeros. A length of 0 still allocates one element, but the solver is told
    // the real lenw and leniw.
    std::vector<double> rwork(sz(std::max<i64>(lenw, 1)), -7.0);
    std::vector<i64> iwork(sz(std::max<i64>(leniw, 1)), -7);
    Result r;
    // An empty x0 means a start from zero. A given x0 must have n elements, since it becomes the
    // solution vector the solver writes to.
    r.x = x0.empty() ? std::vector<double>(sz(n), 0.0) : x0;
    r.tol = tol;
    // The four entry routines take the same arguments in the same order, except that DSLUGM has
    // the Krylov dimension between the matrix and the tolerance. They work on this function's own
    // copies of the lists, so callers can reuse theirs.
    switch (m) {
        case BCG:
            DSLUBC(n, b.data(), r.x.data(), nz, ia.data(), ja.data(), a.data(), r.tol, itmax, r.it, r.err, r.ierr,
                   iunit, rwork.data(), lenw, iwork.data(), leniw);
            break;
        case CGS:
            DSLUCS(n, b.data(), r.x.data(), nz, ia.data(), ja.data(), a.data(), r.tol, itmax, r.it, r.err, r.ierr,
                   iunit, rwork.data(), lenw, iwork.data(), leniw);
            break;
        case GMRES:
            // The dimension 30 is also the kd from which NeedIsCheckedNotAssumed computes the
            // GMRES workspace; change both together or its exact-fit run no longer fits exactly.
            DSLUGM(n, b.data(), r.x.data(), nz, ia.data(), ja.data(), a.data(), 30, r.tol, itmax, r.it, r.err,
                   r.ierr, iunit, rwork.data(), lenw, iwork.data(), leniw);
            break;
        case STB:
            DLUSTB(n, b.data(), r.x.data(), nz, ia.data(), ja.data(), a.data(), r.tol, itmax, r.it, r.err, r.ierr,
                   iunit, rwork.data(), lenw, iwork.data(), leniw);
            break;
    }
    r.ia = ia;
    r.ja = ja;
    r.a = a;
    return r;
}

Result run_solver(Method m, const System& s, double tol, i64 itmax) {
    return run_solver(m, s.n(), s.irn, s.icn, s.co, s.rhs, tol, itmax);
}

// ||b - A x|| / ||b|| with the original entry list.
double true_residual(const System& s, const std::vector<double>& x) { return qxgrid::true_residual(s, x.data()); }

// A small random sparse matrix with its full diagonal, entries unordered.
void random_sparse(i64 n, double density, unsigned seed, std::vector<i32>& ia, std::vector<i32>& ja,
                   std::vector<double>& a) {
    // A fixed seed makes the matrix the same on each run with a given standard library. The order
    // of the draws is part of that: an extra call to u(rng) would change the entries after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ia.clear();
    ja.clear();
    a.clear();
    // The draw from [-1, 1) is mapped to [0, 1) before it is compared with density. Diagonal
    // positions short-circuit the test and so consume no draw for it. With n = 9 and density 0.35
    // this gives 9 diagonal entries and about 25 of the 72 others.
    for (i64 i = 1; i <= n; ++i)
        for (i64 j = 1; j <= n; ++j)
            if (i == j || (u(rng) + 1) / 2 < density) {
                ia.push_back(i);
                ja.push_back(j);
                // Diagonal values lie between 3 and 5 and the others between -1 and 1, which keeps
                // the pivots of the incomplete factorization away from zero for the small matrices
                // used here.
                a.push_back(i == j ? 4.0 + u(rng) : u(rng));
            }
    // Shuffling one index list and reading the three arrays through it keeps each row, column and
    // value together; shuffling the arrays separately would build a different matrix.
    std::vector<size_t> perm(a.size());
    for (size_t k = 0; k < perm.size(); ++k) perm[k] = k;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<i32> ia2, ja2;
    std::vector<double> a2;
    for (size_t k : perm) {
        ia2.push_back(ia[k]);
        ja2.push_back(ja[k]);
        a2.push_back(a[k]);
    }
    ia = ia2;
    ja = ja2;
    a = a2;
}

std::vector<double> dense_of(i64 n, const std::vector<i32>& ia, const std::vector<i32>& ja,
                             const std::vector<double>& a) {
    std::vector<double> d(sz(n * n), 0.0);
    // Indices are 1-based, so with n = 12 the entry in row 2, column 3 lands at 1 * 12 + 2 = 14.
    // Adding instead of assigning sums repeated positions.
    for (size_t k = 0; k < a.size(); ++k) d[sz((ia[k] - 1) * n + (ja[k] - 1))] += a[k];  // row-major
    return d;
}

// ------------------------------------------------------------- conversion

TEST(Conversion, CompressedColumnsWithDiagonalFirst) {
    const i64 n = 9;
    std::vector<i32> ia0, ja0;
    std::vector<double> a0;
    random_sparse(n, 0.35, 3, ia0, ja0, a0);
    // One column without its diagonal entry: it is only ordered.
    for (size_t k = 0; k < a0.size(); ++k)
        if (ia0[k] == 5 && ja0[k] == 5) ia0[k] = 9, ja0[k] = 5;
    const i64 nz = i64(a0.size());
    std::map<std::pair<i64, i64>, double> entries;
    // Keyed by row and column, the map forgets the order of the entries, so it can be compared
    // with one rebuilt from the converted lists. Nothing is lost or altered if the two maps are
    // equal, down to the last bit of each value.
    for (size_t k = 0; k < a0.size(); ++k) entries[{ia0[k], ja0[k]}] += a0[k];
    std::vector<i32> converted;
    // Through the scratch lists, and in place when scratch is short.
    for (i64 liscr : {nz + 2 * n + 2, 2 * n + 2}) {
        // Each pass converts fresh copies, because DS2Y overwrites its lists and the second pass
        // must start from the same unordered entries.
        std::vector<i32> ia = ia0, ja = ja0;
        std::vector<double> a = a0;
        ia.resize(sz(nz + 2));
        ja.resize(sz(nz + 2));
        a.resize(sz(nz + 2));
        std::vector<i64> iscr(sz(liscr));
        std::vector<double> rscr(sz(nz));
        ASSERT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), liscr, rscr.data(), nz));

        // Column starts are 1-based positions: column j occupies ja[j-1] up to ja[j] - 1. The
        // start after the last column is therefore nz + 1, and a zero follows it.
        EXPECT_EQ(ja[0], 1);
        EXPECT_EQ(ja[sz(n)], nz + 1);
        EXPECT_EQ(ja[sz(n + 1)], 0);
        std::map<std::pair<i64, i64>, double> back;
        for (i64 j = 1; j <= n; ++j) {
            const i64 k0 = ja[sz(j - 1)], k1 = ja[sz(j)];
            // Column 5 lost its diagonal but gained the entry in row 9, so no column is empty and
            // the starts must rise strictly. An assertion is used because the reads below rely on
            // k0 and k1.
            ASSERT_LT(k0, k1);
            const bool diag = j != 5;
            if (diag) {
                EXPECT_EQ(ia[sz(k0 - 1)], j) << "diagonal first in column " << j;
            }
            // The diagonal is exempt from the ordering, so the comparison starts behind it, and it
            // stops one short because each step also reads the next row. With k0 = 1 and k1 = 5 it
            // compares positions 2 with 3 and 3 with 4.
            for (i64 k = k0 + (diag ? 1 : 0); k < k1 - 1; ++k) EXPECT_LT(ia[sz(k - 1)], ia[sz(k)]) << "rows ascending";
            for (i64 k = k0; k < k1; ++k) back[{ia[sz(k - 1)], j}] += a[sz(k - 1)];
        }
        EXPECT_EQ(back, entries);
        // The first pass stores its row order and the second, with the short scratch list, is held
        // to it.
        if (converted.empty()) converted = ia;
        EXPECT_EQ(ia, converted) << "both ways give the same order";

        // A converted list is recognised and left alone.
        const auto ia1 = ia, ja1 = ja;
        const auto a1 = a;
        // A second conversion would read the column starts in ja as column numbers and scramble
        // the matrix, so DS2Y has to detect its own output. The entry routines can then be handed
        // lists that are already converted.
        ASSERT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), liscr, rscr.data(), nz));
        EXPECT_EQ(ia, ia1);
        EXPECT_EQ(ja, ja1);
        EXPECT_EQ(a, a1);
    }
}

TEST(Conversion, IndexOutsideTheMatrixIsRefusedUntouched) {
    // The two values sit just outside the valid column range 1 to 4, one on each side.
    for (i32 bad : {0, 5}) {
        std::vector<i32> ia = {1, 2, 3, 4, 2, 0, 0}, ja = {1, 2, 3, 4, bad, 0, 0};
        std::vector<double> a = {1, 2, 3, 4, 5, 0, 0};
        const auto ja0 = ja;
        std::vector<i64> scratch(20);
        std::vector<double> rscr(5);
        // Four columns and five entries need 5 + 2 * 4 + 2 = 15 scratch integers for the
        // out-of-place way; 20 are given, so the refusal is due to the index and not to the
        // scratch length.
        EXPECT_FALSE(DS2Y(4, 5, ia.data(), ja.data(), a.data(), scratch.data(), 20, rscr.data(), 5));
        EXPECT_EQ(ja, ja0);
        // ... and the solvers report invalid arguments with x unchanged.
        std::vector<double> b = {1, 1, 1, 1};
        // Cut back to the five real entries, to match the row and value lists passed below;
        // run_solver adds the padding again.
        ja.resize(5);
        for (Method m : kMethods) {
            const Result r = run_solver(m, 4, {1, 2, 3, 4, 2}, ja, {1, 2, 3, 4, 5}, b, 1e-8, 10, {9, 9, 9, 9});
            EXPECT_EQ(r.ierr, 3) << name(m);
            EXPECT_EQ(r.x, (std::vector<double>{9, 9, 9, 9})) << name(m);
        }
    }
}

// ---------------------------------------------- operators and factorization

TEST(Operators, ProductsAndPreconditionerSolvesAgreeWithDense) {
    const i64 n = 12;
    std::vector<i32> ia, ja;
    std::vector<double> a;
    random_sparse(n, 0.3, 11, ia, ja, a);
    // The dense copy has to be made before prepare_ilu, which turns ja into column starts and
    // reorders ia and a. Later on, A is the only record of the matrix that does not depend on the
    // code under test.
    const auto A = dense_of(n, ia, ja, a);
    const i64 nz = i64(a.size());
    ia.resize(sz(nz + 2));
    ja.resize(sz(nz + 2));
    a.resize(sz(nz + 2));
    std::vector<double> rwork(sz(nz + 20 * n));
    std::vector<i64> iwork(sz(nz + 10 * n + 40));
    i64 vec = 0;
    ASSERT_EQ(prepare_ilu(n, nz, ia.data(), ja.data(), a.data(), 11, 7 * n, rwork.data(), i64(rwork.size()),
                          iwork.data(), i64(iwork.size()), vec),
              0);

    std::vector<double> x(sz(n)), y(sz(n));
    for (i64 i = 0; i < n; ++i) x[sz(i)] = 0.3 * double(i) - 1.0;
    // The product runs on the lists as prepare_ilu left them, so it also confirms that the
    // conversion kept the matrix. The vector has mixed signs, from -1.0 to 2.3, and distinct
    // values, so a swapped row or column changes the sums.
    DSMV(n, x.data(), y.data(), nz, ia.data(), ja.data(), a.data());
    for (i64 i = 0; i < n; ++i) {
        double s = 0;
        for (i64 j = 0; j < n; ++j) s += A[sz(i * n + j)] * x[sz(j)];
        EXPECT_NEAR(y[sz(i)], s, 1e-13);
    }
    // For the transposed product the inner sum runs down column j of A, over i, where the plain
    // product summed along a row.
    DSMTV(n, x.data(), y.data(), nz, ia.data(), ja.data(), a.data());
    for (i64 j = 0; j < n; ++j) {
        double s = 0;
        for (i64 i = 0; i < n; ++i) s += A[sz(i * n + j)] * x[sz(i)];
        EXPECT_NEAR(y[sz(j)], s, 1e-13);
    }

    // The factors: L*D*U reproduces A on its pattern (no fill-in kept).
    const auto IW = [&](int k) { return iwork[sz(k - 1)]; };
    const i64* il = &iwork[sz(IW(1) - 1)];
    const i64* jl = &iwork[sz(IW(2) - 1)];
    const i64* iu = &iwork[sz(IW(3) - 1)];
    const i64* ju = &iwork[sz(IW(4) - 1)];
    const double* l = &rwork[sz(IW(5) - 1)];
    const double* dinv = &rwork[sz(IW(6) - 1)];
    const double* u = &rwork[sz(IW(7) - 1)];
    std::vector<double> Lm(sz(n * n), 0.0), Um(sz(n * n), 0.0);
    // L is stored by rows, with il the row starts and jl the columns; U is stored by columns, with
    // ju the column starts and iu the rows. Their unit diagonals are not stored, so they are put
    // in by hand here.
    for (i64 i = 0; i < n; ++i) {
        Lm[sz(i * n + i)] = 1.0;
        Um[sz(i * n + i)] = 1.0;
        for (i64 k = il[i]; k < il[i + 1]; ++k) Lm[sz(i * n + jl[k - 1] - 1)] = l[k - 1];
        for (i64 k = ju[i]; k < ju[i + 1]; ++k) Um[sz((iu[k - 1] - 1) * n + i)] = u[k - 1];
    }
    std::vector<double> LDU(sz(n * n), 0.0);
    for (i64 i = 0; i < n; ++i)
        for (i64 j = 0; j < n; ++j) {
            double s = 0;
            // dinv holds the reciprocals of the pivots, hence the division to get D back.
            for (i64 k = 0; k < n; ++k) s += Lm[sz(i * n + k)] * (1.0 / dinv[k]) * Um[sz(k * n + j)];
            LDU[sz(i * n + j)] = s;
        }
    // Only positions that A stores are compared. Elsewhere LDU may be nonzero, because the
    // factorization drops fill-in there, and a comparison with the full A would fail.
    for (i64 j = 1; j <= n; ++j)
        for (i64 k = ja[sz(j - 1)]; k < ja[sz(j)]; ++k) {
            const i64 i = ia[sz(k - 1)];
            EXPECT_NEAR(LDU[sz((i - 1) * n + j - 1)], A[sz((i - 1) * n + j - 1)], 1e-12) << i << "," << j;
        }

    // DSLUI solves with L*D*U, DSLUTI with its transpose.
    DSLUI(n, x.data(), y.data(), rwork.data(), iwork.data());
    // The solution is checked by multiplying it back with LDU, not with A: the preconditioner
    // solves its own factors exactly, and these equal A only on the pattern.
    for (i64 i = 0; i < n; ++i) {
        double s = 0;
        for (i64 j = 0; j < n; ++j) s += LDU[sz(i * n + j)] * y[sz(j)];
        EXPECT_NEAR(s, x[sz(i)], 1e-12);
    }
    DSLUTI(n, x.data(), y.data(), rwork.data(), iwork.data());
    for (i64 j = 0; j < n; ++j) {
        double s = 0;
        for (i64 i = 0; i < n; ++i) s += LDU[sz(i * n + j)] * y[sz(i)];
        EXPECT_NEAR(s, x[sz(j)], 1e-12);
    }
}

TEST(Operators, ZeroPivotIsReportedInsteadOfInfinities) {
    // Column 1 has a zero diagonal: no preconditioner, x unchanged, ERR huge.
    const std::vector<i32> ia = {1, 2, 1, 2}, ja = {1, 1, 2, 2};
    // The matrix [[0, 1], [1, 1]] is regular, with solution (1, 1), so the refusal comes from the
    // factorization. It does not exchange rows, and its first pivot is the stored zero.
    const std::vector<double> a = {0.0, 1.0, 1.0, 1.0}, b = {1.0, 2.0};
    for (Method m : kMethods) {
        const Result r = run_solver(m, 2, ia, ja, a, b, 1e-8, 10, {0.5, 0.5});
        EXPECT_EQ(r.ierr, 7) << name(m);
        EXPECT_EQ(r.it, 0) << name(m);
        EXPECT_EQ(r.err, BIGNUM) << name(m);
        EXPECT_EQ(r.x, (std::vector<double>{0.5, 0.5})) << name(m);
    }
}

// ----------------------------------------------------------- workspace check

TEST(Workspace, NeedIsCheckedNotAssumed) {
    const System s = qxgrid::make_grid({.nx = 3, .ny = 2, .nz = 2, .neq = 3, .seed = 5});
    const i64 n = s.n(), nz = s.nz();
    i64 nlnu = 0;  // entries off the diagonal
    // The comparison yields 0 or 1, so the sum counts the entries off the diagonal, the part of
    // the matrix that L and U have to hold.
    for (i64 k = 0; k < nz; ++k) nlnu += s.irn[sz(k)] != s.icn[sz(k)];
    const i64 kd = 30;
    struct Need {
        Method m;
        i64 ints, reals;  // first free positions
    };
    // The three short-recurrence methods share one requirement. GMRES adds storage that grows with
    // its dimension: for kd = 30 the last two terms are 36 n for vectors and 30 * 33 = 990
    // independent of n.
    const Need needs[] = {
        {BCG, nlnu + 4 * n + 13, nlnu + 8 * n + 1},
        {CGS, nlnu + 4 * n + 13, nlnu + 8 * n + 1},
        {STB, nlnu + 4 * n + 13, nlnu + 8 * n + 1},
        {GMRES, nlnu + 4 * n + 33, nlnu + n + 2 + n * (kd + 6) + kd * (kd + 3)},
    };
    // A start of 0.25 is neither zero nor the solution, so an untouched x can be told from one
    // that was cleared or computed.
    const std::vector<double> x0(sz(n), 0.25);
    for (const Need& nd : needs) {
        // Exactly the first free position: enough.
        Result r = run_solver(nd.m, n, s.irn, s.icn, s.co, s.rhs, 1e-8, 200, x0, nd.reals, nd.ints);
        EXPECT_EQ(r.ierr, 0) << name(nd.m);
        // One short, integers or reals: nothing computed.
        for (int which = 0; which < 2; ++which) {
            // The comparisons subtract 1 from exactly one length: the reals on the first pass, the
            // integers on the second. Each check is thereby shown to work while the other length
            // is sufficient.
            r = run_solver(nd.m, n, s.irn, s.icn, s.co, s.rhs, 1e-8, 200, x0, nd.reals - (which == 0),
                           nd.ints - (which == 1));
            EXPECT_EQ(r.ierr, 1) << name(nd.m) << " short of " << (which ? "integers" : "reals");
            EXPECT_EQ(r.it, 0);
            EXPECT_EQ(r.err, 1.79769313486231e+308);
            EXPECT_EQ(r.x, x0);
        }
    }
}

TEST(Workspace, EverySolverFitsAtTheLargestCapacity) {
    // N = MPRIM unknowns and NZ = MNZ entries: MNEL elements of MNEQ
    // equations and (MNZ/MNEQ^2 - MNEL)/2 element pairs.
    const i64 neq = MNEQ, nela = MNEL, npairs = (MNZ / (MNEQ * MNEQ) - MNEL) / 2;
    std::mt19937_64 rng(42);
    std::vector<std::pair<i64, i64>> pairs;
    std::map<std::pair<i64, i64>, int> used;
    // Linking each element to the next takes nela - 1 pairs and joins them into one system; the
    // random pairs below only add to it.
    for (i64 e = 1; e < nela && i64(pairs.size()) < npairs; ++e) {  // a chain keeps it connected
        pairs.push_back({e, e + 1});
        used[{e, e + 1}] = 1;
    }
    // Random pairs are drawn until the count is reached, skipping self-pairs and repeats. Ordering
    // p below q makes (3, 7) and (7, 3) the same key. The loop can only end if npairs does not
    // exceed nela * (nela - 1) / 2.
    while (i64(pairs.size()) < npairs) {
        i64 p = 1 + i64(rng() % nela), q = 1 + i64(rng() % nela);
        if (p == q) continue;
        if (p > q) std::swap(p, q);
        if (used.count({p, q})) continue;
        used[{p, q}] = 1;
        pairs.push_back({p, q});
    }
    System s;
    s.neq = neq;
    s.nela = s.nel = nela;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (i64 e = 1; e <= nela; ++e)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                s.irn.push_back((e - 1) * neq + K);
                s.icn.push_back((e - 1) * neq + L);
                s.co.push_back(K == L ? 30.0 : 0.2 * u(rng));
            }
    for (auto [p, q] : pairs)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                // Each pair contributes two full blocks, one on either side of the diagonal, so
                // the total is (nela + 2 * npairs) * neq * neq entries. Solving that for npairs
                // with MNZ entries gives the formula at the top.
                s.irn.push_back((p - 1) * neq + K);
                s.icn.push_back((q - 1) * neq + L);
                s.co.push_back(K == L ? -1.0 : 0.1 * u(rng));
                s.irn.push_back((q - 1) * neq + K);
                s.icn.push_back((p - 1) * neq + L);
                s.co.push_back(K == L ? -1.0 : 0.1 * u(rng));
            }
    // The integer divisions in npairs could round, so the sizes are asserted; otherwise the test
    // could pass on a system slightly below the capacity.
    ASSERT_EQ(s.nz(), MNZ);
    ASSERT_EQ(s.n(), MPRIM);
    s.rhs.assign(sz(s.n()), 1.0);
    for (Method m : kMethods) {
        // The lengths are the program's fixed capacities instead of the generous defaults. If
        // NRWORK or NIWORK were too small for a method, its workspace check would return IERR 1
        // here.
        const Result r = run_solver(m, s.n(), s.irn, s.icn, s.co, s.rhs, 1e-8, 900, {}, NRWORK, NIWORK);
        EXPECT_EQ(r.ierr, 0) << name(m);
        EXPECT_LT(true_residual(s, r.x), 1e-6) << name(m);
    }
}

// -------------------------------------------------------------- the methods

TEST(Methods, InvalidArguments) {
    const std::vector<double> b = {1.0};
    for (Method m : kMethods) {
        // One argument is invalid at a time: first n = 0, then nz = 0. The routines are called
        // directly because run_solver takes nz from the length of the list.
        for (auto [n, nz] : {std::pair<i64, i64>{0, 1}, {1, 0}}) {
            std::vector<i32> ia = {1, 0, 0}, ja = {1, 0, 0};
            std::vector<double> a = {2.0, 0, 0}, x = {7.0}, rwork(100);
            std::vector<i64> iwork(100);
            double tol = 1e-8, err = -1;
            i64 it = -1, ierr = -1;
            if (m == GMRES)
                DSLUGM(n, b.data(), x.data(), nz, ia.data(), ja.data(), a.data(), 30, tol, 10, it, err, ierr, 0,
                       rwork.data(), 100, iwork.data(), 100);
            else if (m == BCG)
                DSLUBC(n, b.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 10, it, err, ierr, 0,
                       rwork.data(), 100, iwork.data(), 100);
            else if (m == CGS)
                DSLUCS(n, b.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 10, it, err, ierr, 0,
                       rwork.data(), 100, iwork.data(), 100);
            else
                DLUSTB(n, b.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, 10, it, err, ierr, 0,
                       rwork.data(), 100, iwork.data(), 100);
            // With dimension 30 GMRES would need far more than the 100 reals given here, so the
            // expected 3 also fixes the order of the checks: arguments first, workspace second.
            EXPECT_EQ(ierr, 3) << name(m) << " n=" << n << " nz=" << nz;
            EXPECT_EQ(x[0], 7.0);
        }
    }
    // GMRES needs a Krylov dimension above 1.
    std::vector<i32> ia = {1, 0, 0}, ja = {1, 0, 0};
    std::vector<double> a = {2.0, 0, 0}, x = {7.0}, rwork(200);
    std::vector<i64> iwork(200);
    double tol = 1e-8, err = -1;
    i64 it = -1, ierr = -1;
    // Here 200 is ample for a dimension of 1, so the refusal can only come from the dimension.
    DSLUGM(1, b.data(), x.data(), 1, ia.data(), ja.data(), a.data(), 1, tol, 10, it, err, ierr, 0, rwork.data(),
           200, iwork.data(), 200);
    EXPECT_EQ(ierr, 3);
    EXPECT_EQ(err, 0.0);
}

TEST(Methods, DiagonalMatrixIsSolvedInOneStep) {
    const i64 n = 6;
    std::vector<i32> ia, ja;
    std::vector<double> a, b, exact;
    for (i64 i = 1; i <= n; ++i) {
        ia.push_back(i);
        ja.push_back(i);
        a.push_back(double(i) + 0.5);
        b.push_back(1.0 - 0.3 * double(i));
        // For i = 2 this is 0.4 / 2.5 = 0.16. The incomplete factors of a diagonal matrix are
        // exact, so the first preconditioned step lands on the solution.
        exact.push_back(b.back() / a.back());
    }
    for (Method m : kMethods) {
        const Result r = run_solver(m, n, ia, ja, a, b, 1e-10, 20);
        EXPECT_EQ(r.ierr, 0) << name(m);
        EXPECT_EQ(r.it, 1) << name(m);
        EXPECT_LT(r.err, 1e-14) << name(m);
        for (i64 i = 0; i < n; ++i) EXPECT_NEAR(r.x[sz(i)], exact[sz(i)], 1e-15) << name(m);
    }
}

TEST(Methods, ZeroRightHandSideGivesTheZeroSolution) {
    const System s = qxgrid::make_grid({.nx = 4, .ny = 3, .neq = 3, .seed = 9});
    // The start of 3.0 is far from the answer, so the methods must write zeros into x, not merely
    // stop at iteration 0. A relative residual would divide by a zero norm here, which is why this
    // case needs its own exit.
    const std::vector<double> zero(sz(s.n()), 0.0), x0(sz(s.n()), 3.0);
    for (Method m : kMethods) {
        const Result r = run_solver(m, s.n(), s.irn, s.icn, s.co, zero, 1e-6, 100, x0);
        EXPECT_EQ(r.ierr, 0) << name(m);
        EXPECT_EQ(r.err, 0.0) << name(m);
        EXPECT_EQ(r.it, 0) << name(m);
        EXPECT_EQ(r.x, zero) << name(m);
    }
}

struct GridCase {
    const char* what;
    GridShape g;
};

TEST(Methods, BlockSystemsOnGridsAgreeWithDenseSolve) {
    const GridCase cases[] = {
        {"1-D NEQ=2", {.nx = 40, .neq = 2, .inactive = 2, .seed = 1}},
        {"1-D NEQ=1", {.nx = 30, .neq = 1, .inactive = 1, .seed = 2}},
        {"2-D NEQ=3", {.nx = 7, .ny = 5, .neq = 3, .inactive = 4, .seed = 3}},
        {"2-D NEQ=4 strong coupling", {.nx = 6, .ny = 6, .neq = 4, .seed = 4, .coupling = 5.0}},
        {"3-D NEQ=6", {.nx = 4, .ny = 3, .nz = 3, .neq = 6, .inactive = 5, .seed = 5}},
        {"3-D NEQ=5 in natural order", {.nx = 3, .ny = 3, .nz = 3, .neq = 5, .seed = 6, .shuffle = false}},
    };
    for (const GridCase& c : cases) {
        const System s = qxgrid::make_grid(c.g);
        const auto exact = qxgrid::dense_solve(s);
        for (Method m : kMethods) {
            const Result r = run_solver(m, s, 1e-11, 1000);
            EXPECT_EQ(r.ierr, 0) << c.what << " " << name(m);
            EXPECT_LE(r.err, 1e-11) << c.what << " " << name(m);
            // The solution is held to 1e-8 although the residual reached 1e-11, since the error
            // can exceed the residual by up to the condition number of the matrix.
            EXPECT_LT(qxgrid::rel_diff(r.x.data(), exact), 1e-8) << c.what << " " << name(m) << " it=" << r.it;
        }
    }
}

TEST(Methods, ToleranceBelowTheFloorIsRaised) {
    const System s = qxgrid::make_grid({.nx = 5, .ny = 4, .neq = 2, .seed = 12});
    for (Method m : {BCG, CGS, STB}) {
        const Result r = run_solver(m, s, 1e-20, 1000);
        // IERR 4 is a warning and not a failure: the run went on with TOLLOW in place of 1e-20 and
        // converged to that.
        EXPECT_EQ(r.ierr, 4) << name(m);
        EXPECT_EQ(r.tol, TOLLOW) << name(m);
        EXPECT_LE(r.err, TOLLOW) << name(m);
    }
    // GMRES replaces only a zero tolerance, and says nothing.
    Result r = run_solver(GMRES, s, 0.0, 1000);
    EXPECT_EQ(r.tol, TOLLOW);
    EXPECT_EQ(r.ierr, 0);
    r = run_solver(GMRES, s, 1e-20, 1000);
    EXPECT_EQ(r.tol, 1e-20);
}

TEST(Methods, IterationLimit) {
    const System s = qxgrid::make_grid({.nx = 8, .ny = 8, .neq = 3, .seed = 13, .coupling = 8.0});
    for (Method m : {BCG, CGS, STB}) {
        const Result r = run_solver(m, s, 1e-12, 3);
        EXPECT_EQ(r.ierr, 2) << name(m);
        // On this exit the counter has already moved one past the limit of 3.
        EXPECT_EQ(r.it, 4) << name(m);
        EXPECT_GT(r.err, 1e-12) << name(m);
    }
    // GMRES with a limit below one cycle: 10 restarts are allowed, but a
    // result that took more steps than the limit is flagged.
    const Result r = run_solver(GMRES, s, 1e-12, 5);
    // Unlike the other methods' IERR 2 above, this one comes with a converged result, so the error
    // and the solution are checked as well.
    EXPECT_EQ(r.ierr, 2);
    EXPECT_GT(r.it, 5);
    EXPECT_LE(r.err, 1e-12);
    EXPECT_LT(qxgrid::rel_diff(r.x.data(), qxgrid::dense_solve(s)), 1e-8);
}

TEST(Methods, BreakdownOnASkewSystem) {
    // A = [[0, 1], [-1, 0]] with the identity as preconditioner: the first
    // sigma, a product (r, A r), is exactly zero.  Compressed columns:
    // column 1 holds row 2, column 2 row 1.
    std::vector<i32> ia = {2, 1}, ja = {1, 2, 3, 0};
    std::vector<double> a = {-1.0, 1.0};
    // Without captures the lambda converts to the plain function pointer that Operators holds. It
    // ignores the two workspace arguments, so those can be null.
    const auto identity = [](i64 n, const double* r, double* z, const double*, const i64*) {
        for (i64 i = 0; i < n; ++i) z[i] = r[i];
    };
    // The fields are the entry count, the converted lists, the product and its transpose, the
    // preconditioner solve and its transpose, then the preconditioner's real and integer
    // workspaces.
    const Operators op{2, ia.data(), ja.data(), a.data(), DSMV, DSMTV, identity, identity, nullptr, nullptr};
    const std::vector<double> b = {1.0, 2.0};
    // Seven work vectors of length 2, handed over below as consecutive slices.
    std::vector<double> v(14);
    double* w = v.data();
    for (int m = 0; m < 3; ++m) {
        std::vector<double> x = {0.0, 0.0};
        double tol = 1e-8, err = 0;
        i64 it = 0, ierr = 0;
        if (m == 0) DBCG(2, b.data(), x.data(), op, tol, 10, it, err, ierr, 0, w, w + 2, w + 4, w + 6, w + 8, w + 10, w + 12);
        if (m == 1) DCGS(2, b.data(), x.data(), op, tol, 10, it, err, ierr, 0, w, w + 2, w + 4, w + 6, w + 8, w + 10, w + 12);
        if (m == 2) DCGSTB(2, b.data(), x.data(), op, tol, 10, it, err, ierr, 0, w, w + 2, w + 4, w + 6, w + 8, w + 10, w + 12);
        // With r = b = (1, 2), A r = (2, -1) and the product is 2 - 2 = 0 without rounding.
        // Dividing by it would put infinities into x, which the last check of the loop rules out.
        EXPECT_EQ(ierr, 6) << m;
        EXPECT_EQ(it, 1) << m;
        EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1])) << m;
    }
}

TEST(Methods, TinyRightHandSideTripsTheAbsoluteBreakdownTest) {
    // The breakdown thresholds are absolute: with |b| ~ 1e-20 the products
    // of the first step are below BRKTOL, and every method stops there.
    System s = qxgrid::make_grid({.nx = 6, .ny = 5, .neq = 2, .seed = 17, .coupling = 4.0});
    for (auto& v : s.rhs) v *= 1e-20;
    for (Method m : {CGS, STB, BCG}) {
        const Result r = run_solver(m, s, 1e-10, 100);
        EXPECT_EQ(r.ierr, 6) << name(m);
        EXPECT_EQ(r.it, 1) << name(m);
        for (double v : r.x) ASSERT_TRUE(std::isfinite(v)) << name(m);
    }
}

TEST(Methods, GmresRestartsStagnationAndReorthogonalisation) {
    // The cyclic shift: GMRES with a Krylov dimension below n makes no
    // progress at all (stagnation, the cycle's correction is dropped);
    // with dimension n it is exact after n steps.
    const i64 n = 8;
    std::vector<i32> ia(sz(n)), ja(sz(n + 2));
    std::vector<double> a(sz(n), 1.0);
    for (i64 j = 1; j <= n; ++j) {
        ja[sz(j - 1)] = j;
        // For n = 8 the rows are 2, 3, ..., 8, 1: the remainder wraps the last column to row 1.
        ia[sz(j - 1)] = j % n + 1;  // A e_j = e_{j+1}
    }
    ja[sz(n)] = n + 1;
    const auto identity = [](i64 nn, const double* r, double* z, const double*, const i64*) {
        for (i64 i = 0; i < nn; ++i) z[i] = r[i];
    };
    const Operators op{n, ia.data(), ja.data(), a.data(), DSMV, nullptr, identity, nullptr, nullptr, nullptr};
    std::vector<double> b(sz(n), 0.0);
    b[0] = 1.0;
    std::vector<double> work(sz(gmres_work_length(n, 30)));
    // With dimension 4 the search space is e_1 to e_4, and A maps it to e_2 to e_5, so no
    // combination reduces the residual e_1. With dimension 8 the space includes e_8, which A maps
    // to e_1.
    for (i64 kd : {i64(4), n}) {
        std::vector<double> x(sz(n), 0.0);
        double tol = 1e-10, err = 0;
        i64 it = 0, ierr = 0;
        DGMRES(n, b.data(), x.data(), op, tol, kd, kd, 3, it, err, ierr, 0, work.data());
        if (kd < n) {
            EXPECT_EQ(ierr, 2);
            // Three restarts were allowed, but the count stays at one cycle: repeating a cycle
            // from the same x would give the same result.
            EXPECT_EQ(it, kd);
            EXPECT_EQ(x, std::vector<double>(sz(n), 0.0));
        } else {
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(it, n);
            EXPECT_NEAR(x[sz(n - 1)], 1.0, 1e-12);  // A e_n = e_1
        }
    }

    // All restarts used without convergence: IERR 1 with the last iterate.
    const System s = qxgrid::make_grid({.nx = 10, .ny = 10, .neq = 2, .seed = 21, .coupling = 20.0});
    std::vector<i32> sia = s.irn, sja = s.icn;
    std::vector<double> sa = s.co;
    sja.resize(std::max<size_t>(sja.size(), sz(s.n() + 2)));
    // This is the short scratch length, so DS2Y converts in place and needs no real scratch; null
    // with length 0 is passed for it.
    std::vector<i64> scratch(sz(2 * s.n() + 2));
    ASSERT_TRUE(DS2Y(s.n(), s.nz(), sia.data(), sja.data(), sa.data(), scratch.data(), i64(scratch.size()), nullptr, 0));
    const Operators op2{s.nz(), sia.data(), sja.data(), sa.data(), DSMV, nullptr, identity, nullptr, nullptr, nullptr};
    std::vector<double> work2(sz(gmres_work_length(s.n(), 5)));
    std::vector<double> x(sz(s.n()), 0.0);
    double tol = 1e-13, err = 0;
    i64 it = 0, ierr = 0;
    DGMRES(s.n(), s.rhs.data(), x.data(), op2, tol, 5, 5, 2, it, err, ierr, 0, work2.data());
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(it, 15);  // three cycles of five steps
    EXPECT_LT(true_residual(s, x), 1.0);
    EXPECT_GT(err, 1e-13);
}

// A system converted and factored as the entry routines do it, for calling
// the method routines directly and for measuring with its preconditioner.
struct Factored {
    i64 n = 0;
    std::vector<i32> ia, ja;
    std::vector<i64> iwork;
    std::vector<double> a, rwork;
    // The failure check is an EXPECT because the fatal ASSERT macros contain a return that a
    // constructor does not allow. The padding leaves room for the column starts that replace ja.
    explicit Factored(const System& s) : n(s.n()), ia(s.irn), ja(s.icn), a(s.co) {
        const i64 nz = s.nz();
        ia.resize(sz(nz + n + 2));
        ja.resize(sz(nz + n + 2));
        a.resize(sz(nz + n + 2));
        rwork.resize(sz(nz + 40 * n));
        iwork.resize(sz(nz + 10 * n + 40));
        i64 vec = 0;
        EXPECT_EQ(prepare_ilu(n, nz, ia.data(), ja.data(), a.data(), 11, 7 * n, rwork.data(), i64(rwork.size()),
                              iwork.data(), i64(iwork.size()), vec),
                  0);
    }
    // The result points into this object's vectors, so the Factored must outlive it and its
    // vectors must not be resized in between.
    Operators ops() const {
        return Operators{i64(a.size()), ia.data(), ja.data(), a.data(), DSMV, DSMTV, DSLUI, DSLUTI,
                         rwork.data(), iwork.data()};
    }
    // ||M^-1 v||
    double prec_norm(const std::vector<double>& v) const {
        std::vector<double> z(sz(n));
        DSLUI(n, v.data(), z.data(), rwork.data(), iwork.data());
        return dnrm2(n, z.data());
    }
};

std::vector<double> residual(const System& s, const std::vector<double>& x) {
    std::vector<double> r = s.rhs;
    // This reads the original 1-based entry list and not the converted one, so the residual does
    // not depend on DS2Y or DSMV.
    for (size_t k = 0; k < s.co.size(); ++k) r[sz(s.irn[k] - 1)] -= s.co[k] * x[sz(s.icn[k] - 1)];
    return r;
}

TEST(Methods, EachMethodReportsItsOwnStoppingQuantity) {
    // Stopped by the iteration limit, ERR is the stopping quantity of the
    // last iterate: the plain relative residual for BiCG and BiCGSTAB, the
    // preconditioned one for CGS and GMRES.
    const System s = qxgrid::make_grid({.nx = 8, .ny = 8, .neq = 3, .seed = 41, .coupling = 8.0});
    const Factored f(s);
    const auto plain = [&](const std::vector<double>& x) { return dnrm2(s.n(), residual(s, x).data()) / dnrm2(s.n(), s.rhs.data()); };
    const auto prec = [&](const std::vector<double>& x) { return f.prec_norm(residual(s, x)) / f.prec_norm(s.rhs); };
    for (Method m : {BCG, CGS, STB}) {
        const Result r = run_solver(m, s, 1e-14, 3);
        // A run that converged would leave both quantities tiny and the comparison below
        // meaningless, so the iteration limit has to be what stopped it.
        ASSERT_EQ(r.ierr, 2) << name(m);
        const double want = m == CGS ? prec(r.x) : plain(r.x), other = m == CGS ? plain(r.x) : prec(r.x);
        EXPECT_NEAR(r.err, want, 1e-6 * want) << name(m);
        EXPECT_GT(std::fabs(other - want), 0.01 * want) << name(m) << ": the two quantities must differ here";
    }
    // GMRES: cycles of four steps, one restart, then out of restarts.
    std::vector<double> x(sz(s.n()), 0.0), work(sz(gmres_work_length(s.n(), 4)));
    double tol = 1e-14, err = 0;
    i64 it = 0, ierr = 0;
    // Four steps per cycle and one restart make 2 * 4 = 8 iterations. The preconditioner comes
    // from f, factored from the same system that prec() measures with.
    DGMRES(s.n(), s.rhs.data(), x.data(), f.ops(), tol, 4, 4, 1, it, err, ierr, 0, work.data());
    ASSERT_EQ(ierr, 1);
    EXPECT_EQ(it, 8);
    EXPECT_NEAR(err, prec(x), 1e-6 * prec(x));
    EXPECT_GT(std::fabs(plain(x) - prec(x)), 0.01 * prec(x));
}

TEST(Methods, BreakdownOfThePreviousRho) {
    // With |b|^2 below BRKTOL and a matrix of large entries, the first step
    // passes its sigma test; the second finds the previous rho, (r0, r0),
    // below BRKTOL: IERR 5 at iteration 2 for CGS and BiCGSTAB.
    System s = qxgrid::make_grid({.nx = 5, .ny = 4, .neq = 2, .seed = 43, .coupling = 2.0});
    for (auto& v : s.co) v *= 1.0e3;
    for (auto& v : s.rhs) v *= 2.0e-17;
    double bb = 0;
    for (double v : s.rhs) bb += v * v;
    // Guards the premise: should the generator's right-hand side change in size, this fails first,
    // instead of the less obvious IERR check.
    ASSERT_LT(bb, BRKTOL);
    std::vector<i32> ia = s.irn, ja = s.icn;
    std::vector<double> a = s.co;
    ja.resize(std::max<size_t>(ja.size(), sz(s.n() + 2)));
    std::vector<i64> scratch(sz(2 * s.n() + 2));
    ASSERT_TRUE(DS2Y(s.n(), s.nz(), ia.data(), ja.data(), a.data(), scratch.data(), i64(scratch.size()), nullptr, 0));
    const auto identity = [](i64 n, const double* r, double* z, const double*, const i64*) {
        for (i64 i = 0; i < n; ++i) z[i] = r[i];
    };
    // The transposed entries are null because CGS and BiCGSTAB work without A transposed. That is
    // also why BiCG is not in the loop below.
    const Operators op{s.nz(), ia.data(), ja.data(), a.data(), DSMV, nullptr, identity, nullptr, nullptr, nullptr};
    const i64 n = s.n();
    std::vector<double> v(sz(7 * n));
    double* w = v.data();
    for (int m = 0; m < 2; ++m) {
        std::vector<double> x(sz(n), 0.0);
        double tol = 1e-10, err = 0;
        i64 it = 0, ierr = 0;
        if (m == 0) DCGS(n, s.rhs.data(), x.data(), op, tol, 50, it, err, ierr, 0, w, w + n, w + 2 * n, w + 3 * n, w + 4 * n, w + 5 * n, w + 6 * n);
        else DCGSTB(n, s.rhs.data(), x.data(), op, tol, 50, it, err, ierr, 0, w, w + n, w + 2 * n, w + 3 * n, w + 4 * n, w + 5 * n, w + 6 * n);
        EXPECT_EQ(ierr, 5) << m;
        EXPECT_EQ(it, 2) << m;
        EXPECT_GT(err, tol) << m;
        for (double xv : x) ASSERT_TRUE(std::isfinite(xv)) << m;
    }
}

TEST(Methods, TraceOutputOnAUnit) {
    const System s = qxgrid::make_grid({.nx = 5, .ny = 2, .neq = 2, .seed = 31});
    const std::pair<Method, const char*> heads[] = {
        {BCG, " Preconditioned BiConjugate Gradient for N, ITOL =    20    1"},
        {CGS, " Preconditioned BiConjugate Gradient Squared for N, ITOL =    20    2"},
        {STB, " Preconditioned BiConjugate Gradient Stabilized for N, ITOL =    20    2"},
        {GMRES, " Generalized Minimum Residual( 20  0) for N, ITOL =    20   20"},
    };
    for (auto [m, head] : heads) {
        std::string out;
        attach_memory_output(20, &out);
        const Result r = run_solver(m, s.n(), s.irn, s.icn, s.co, s.rhs, 1e-10, 100, {}, -1, -1, 20);
        // The unit is released before the assertions: a failing ASSERT leaves the function and
        // destroys out, which must not still be attached by then.
        reset_units();
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), head) << name(m);
        const i64 lines = i64(std::count(out.begin(), out.end(), '\n'));
        // A run of 5 iterations prints 2 + 1 + 5 = 8 lines.
        EXPECT_EQ(lines, 2 + 1 + r.it) << name(m) << "\n" << out;  // header, iteration 0, one per iteration
    }
}

}  // namespace
