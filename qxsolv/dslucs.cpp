// Preconditioned conjugate gradient squared.
#include <cmath>

#include "qxsolv/methods.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/record.h"

namespace qx {

namespace {

// Used with two values for the starting line and with four inside the loop, which adds ak and bk.
const Layout& trace_line_layout() {
    static const Layout L_LINE("(1X,I4,1X,E16.7,1X,E16.7,1X,E16.7)");
    return L_LINE;
}

void trace_head(int iunit, i64 n, i64 itol, i64 iter, double err) {
    static const Layout L_HEAD(
        "(' Preconditioned BiConjugate Gradient Squared for ','N, ITOL = ',I5,I5,/,' ITER',"
        "'   Error Estimate','            Alpha','             Beta')");
    wr(iunit, L_HEAD, n, itol);
    wr(iunit, trace_line_layout(), iter, err);
}

}  // namespace

// Conjugate gradient squared, preconditioned from the left: r is M^-1 (b - A*x) and err compares
// it with M^-1 b, so tol applies to preconditioned norms rather than to the plain residual. An
// iteration costs two products and two solves but no transpose. v1 and v2 are scratch whose
// meaning changes several times within one pass, so the statement order matters. ierr must come in
// as 0, since success leaves it untouched.
void DCGS(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
          double& err, i64& ierr, int iunit, double* r, double* r0, double* p, double* q, double* u,
          double* v1, double* v2) {
    const i64 itol = 2;
    iter = 0;
    if (tol < TOLLOW) {
        tol = TOLLOW;
        ierr = 4;
    }
    // r = M^-1 (b - A*x); the norm of M^-1 b scales the error
    op.matvec(n, x, v2, op.nz, op.ia, op.ja, op.a);
    for (i64 i = 0; i < n; ++i) v2[i] = b[i] - v2[i];
    op.msolve(n, v2, r, op.rwork, op.iwork);
    // v2 has served its purpose as the plain residual and is reused for M^-1 b, needed for its
    // norm alone.
    op.msolve(n, b, v2, op.rwork, op.iwork);
    const double bnrm = dnrm2(n, v2);
    if (bnrm == 0.0) {  // zero right-hand side: the solution is zero
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        err = 0.0;
        if (iunit != 0) trace_head(iunit, n, itol, iter, err);
        return;
    }
    err = dnrm2(n, r) / bnrm;
    if (iunit != 0) trace_head(iunit, n, itol, iter, err);
    if (err <= tol) return;

    // r0 stays fixed for the whole solve; rhon and sigma are both measured against it.
    for (i64 i = 0; i < n; ++i) r0[i] = r[i];
    double rhonm1 = 1.0;
    for (i64 k = 1; k <= itmax; ++k) {
        iter = k;
        const double rhon = ddot(n, r0, r);
        // Guards the division by the previous rhon. The starting 1.0 lets the first pass through,
        // where bk equals rhon but is not used in u or p.
        if (std::fabs(rhonm1) < BRKTOL) {
            ierr = 5;
            return;
        }
        const double bk = rhon / rhonm1;
        if (k == 1) {
            for (i64 i = 0; i < n; ++i) {
                u[i] = r[i];
                p[i] = r[i];
            }
        } else {
            // v1 must read the old p before the next statement replaces it. Written out, p = u +
            // bk * (q + bk * p), with q and p from the previous iteration.
            for (i64 i = 0; i < n; ++i) {
                u[i] = r[i] + bk * q[i];
                v1[i] = q[i] + bk * p[i];
                p[i] = u[i] + bk * v1[i];
            }
        }
        // v2 = M^-1 A p
        op.matvec(n, p, v1, op.nz, op.ia, op.ja, op.a);
        op.msolve(n, v1, v2, op.rwork, op.iwork);
        const double sigma = ddot(n, r0, v2);
        // sigma is the divisor of ak; stopping here leaves x and r as the previous iteration made
        // them.
        if (std::fabs(sigma) < BRKTOL) {
            ierr = 6;
            return;
        }
        const double ak = rhon / sigma;
        // Here v1 becomes u + q, the direction for x; the same vector then goes through A and M^-1
        // to update r, which keeps r consistent with x.
        for (i64 i = 0; i < n; ++i) {
            q[i] = u[i] - ak * v2[i];
            v1[i] = u[i] + q[i];
            x[i] += ak * v1[i];
        }
        // r = r - ak M^-1 A (u + q)
        op.matvec(n, v1, v2, op.nz, op.ia, op.ja, op.a);
        op.msolve(n, v2, v1, op.rwork, op.iwork);
        for (i64 i = 0; i < n; ++i) r[i] -= ak * v1[i];

        err = dnrm2(n, r) / bnrm;
        if (iunit != 0) wr(iunit, trace_line_layout(), iter, err, ak, bk);
        if (err <= tol) return;
        if (solve_interrupted(iter, err)) {
            ierr = IERR_INTERRUPTED;
            return;
        }
        // Carried over for the next bk; the breakdown test on it comes at the top of the next
        // pass.
        rhonm1 = rhon;
    }
    // Overwrites a 4 left by the raised tolerance, so the caller learns of the missed convergence
    // instead.
    iter = itmax + 1;
    ierr = 2;
}

void DSLUCS(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept) {
    double* v = start_seven_vector_solve(n, nz, ia, ja, a, rwork, lenw, iwork, leniw, iter, err, ierr, kept);
    if (!v) return;
    // Products and solves with the transpose are not used by DCGS, hence the two null entries.
    const Operators op{nz, ia, ja, a, DSMV, nullptr, DSLUI, nullptr, rwork, iwork};
    DCGS(n, b, x, op, tol, itmax, iter, err, ierr, iunit, v, v + n, v + 2 * n, v + 3 * n, v + 4 * n,
         v + 5 * n, v + 6 * n);
}

void DSLUCS(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw) {
    DSLUCS(n, b, x, nz, ia, ja, a, tol, itmax, iter, err, ierr, iunit, rwork, lenw, iwork, leniw, nullptr);
}

}  // namespace qx
