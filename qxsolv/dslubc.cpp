// Preconditioned bi-conjugate gradient.
#include <cmath>

#include "qxsolv/methods.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/record.h"

namespace qx {

namespace {

// The starting line has no ak or bk yet; its layout repeats that of trace_line so that the columns
// agree.
void trace_head(int iunit, i64 n, i64 itol, i64 iter, double err) {
    static const Layout L_HEAD(
        "(' Preconditioned BiConjugate Gradient for N, ITOL = ',I5,I5,/,' ITER','   Error Estimate',"
        "'            Alpha','             Beta')");
    static const Layout L_LINE("(1X,I4,1X,E16.7,1X,E16.7,1X,E16.7)");
    wr(iunit, L_HEAD, n, itol);
    wr(iunit, L_LINE, iter, err);
}

void trace_line(int iunit, i64 iter, double err, double ak, double bk) {
    static const Layout L_LINE("(1X,I4,1X,E16.7,1X,E16.7,1X,E16.7)");
    wr(iunit, L_LINE, iter, err, ak, bk);
}

}  // namespace

// Bi-conjugate gradient with two coupled recurrences: r, z, p work with A and M, while rr, zz, pp
// work with their transposes. Both share ak and bk, so each half must be advanced in every
// iteration. r follows b - A*x, and err is its 2-norm over that of b. ierr is not cleared here:
// the caller must pass it in as 0, which start_seven_vector_solve does.
void DBCG(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
          double& err, i64& ierr, int iunit, double* r, double* z, double* p, double* rr, double* zz,
          double* pp, double* dz) {
    const i64 itol = 1;
    iter = 0;
    if (tol < TOLLOW) {
        tol = TOLLOW;
        ierr = 4;
    }
    // r = b - A*x; shadow residual rr = r
    op.matvec(n, x, r, op.nz, op.ia, op.ja, op.a);
    for (i64 i = 0; i < n; ++i) {
        r[i] = b[i] - r[i];
        rr[i] = r[i];
    }
    // z and zz must be ready before the loop, whose first statement forms z . rr; later passes get
    // them from the solves at the end of the previous one.
    op.msolve(n, r, z, op.rwork, op.iwork);
    op.mtsolve(n, rr, zz, op.rwork, op.iwork);

    const double bnrm = dnrm2(n, b);
    if (bnrm == 0.0) {  // zero right-hand side: the solution is zero
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        err = 0.0;
        if (iunit != 0) trace_head(iunit, n, itol, iter, err);
        return;
    }
    err = dnrm2(n, r) / bnrm;
    if (iunit != 0) trace_head(iunit, n, itol, iter, err);
    if (err <= tol) return;

    double bknum_prev = 0.0, bk = 0.0;
    for (i64 k = 1; k <= itmax; ++k) {
        iter = k;
        const double bknum = ddot(n, z, rr);
        // bknum divides in the next iteration's bk, so stopping on a tiny value here also protects
        // that quotient.
        if (std::fabs(bknum) <= BRKTOL) {
            ierr = 6;
            return;
        }
        // There is no earlier direction to combine with at first, so bk keeps its 0.0 and is
        // traced as such.
        if (k == 1) {
            for (i64 i = 0; i < n; ++i) {
                p[i] = z[i];
                pp[i] = zz[i];
            }
        } else {
            bk = bknum / bknum_prev;
            for (i64 i = 0; i < n; ++i) {
                p[i] = z[i] + bk * p[i];
                pp[i] = zz[i] + bk * pp[i];
            }
        }
        bknum_prev = bknum;

        // z is reused to hold A*p. The preconditioned residual it held has already gone into p,
        // and msolve refills z below.
        op.matvec(n, p, z, op.nz, op.ia, op.ja, op.a);
        const double akden = ddot(n, pp, z);
        const double ak = bknum / akden;
        // Leaving before the updates keeps x and r at the last complete iterate.
        if (std::fabs(akden) <= BRKTOL) {
            ierr = 6;
            return;
        }
        for (i64 i = 0; i < n; ++i) {
            x[i] += ak * p[i];
            r[i] -= ak * z[i];
        }
        // The shadow residual moves with A' and pp but with the same ak; this coupling is what
        // keeps the two sequences bi-orthogonal.
        op.mtvec(n, pp, dz, op.nz, op.ia, op.ja, op.a);
        for (i64 i = 0; i < n; ++i) rr[i] -= ak * dz[i];

        op.msolve(n, r, z, op.rwork, op.iwork);
        op.mtsolve(n, rr, zz, op.rwork, op.iwork);
        err = dnrm2(n, r) / bnrm;
        if (iunit != 0) trace_line(iunit, iter, err, ak, bk);
        if (err <= tol) return;
        // Reached only when err is still above tol, so convergence takes precedence over an
        // interruption; x holds the current iterate.
        if (solve_interrupted(iter, err)) {
            ierr = IERR_INTERRUPTED;
            return;
        }
    }
    iter = itmax + 1;
    ierr = 2;
}

void DSLUBC(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept) {
    double* v = start_seven_vector_solve(n, nz, ia, ja, a, rwork, lenw, iwork, leniw, iter, err, ierr, kept);
    if (!v) return;
    // Unlike the other methods here, this one uses all four operators, the transposed product and
    // solve included.
    const Operators op{nz, ia, ja, a, DSMV, DSMTV, DSLUI, DSLUTI, rwork, iwork};
    // Seven consecutive vectors of length n start at v, in DBCG's argument order: r, z, p, rr, zz,
    // pp, dz.
    DBCG(n, b, x, op, tol, itmax, iter, err, ierr, iunit, v, v + n, v + 2 * n, v + 3 * n, v + 4 * n,
         v + 5 * n, v + 6 * n);
}

void DSLUBC(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw) {
    DSLUBC(n, b, x, nz, ia, ja, a, tol, itmax, iter, err, ierr, iunit, rwork, lenw, iwork, leniw, nullptr);
}

}  // namespace qx
