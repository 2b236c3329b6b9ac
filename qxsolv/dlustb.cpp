// Preconditioned stabilized bi-conjugate gradient.
#include <cmath>

#include "qxsolv/methods.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/record.h"

namespace qx {

namespace {

// The header passes iter and err alone, while the iteration loop adds ak, bk and omega; sharing
// one layout keeps the columns of both aligned.
const Layout& trace_line_layout() {
    static const Layout L_LINE("(1X,I4,1X,1P,E16.7,1X,1P,E16.7,1X,1P,E16.7,1X,1P,E16.7)");
    return L_LINE;
}

void trace_head(int iunit, i64 n, i64 itol, i64 iter, double err) {
    static const Layout L_HEAD(
        "(' Preconditioned BiConjugate Gradient Stabilized for ','N, ITOL = ',I5,I5,/,' ITER',"
        "'   Error Estimate','            Alpha','             Beta','             Omega')");
    wr(iunit, L_HEAD, n, itol);
    wr(iunit, trace_line_layout(), iter, err);
}

}  // namespace

// Right-preconditioned BiCGSTAB: p and s go through msolve before matvec, so r follows b - A*x
// itself and err is its 2-norm over that of b. An iteration steps by ak along M^-1 p, which leaves
// the half-step residual s, then by omega along M^-1 s. x is updated in place and keeps the
// progress made when the loop fails. ierr ends as 0 or 4 on success, 2 out of iterations, 3 for n
// < 1, 5 or 6 on breakdown.
void DCGSTB(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
            double& err, i64& ierr, int iunit, double* r, double* r0, double* p, double* s, double* t,
            double* v, double* z) {
    const i64 itol = 2;
    iter = 0;
    ierr = 0;
    if (n < 1) {
        ierr = 3;
        return;
    }
    // tol is a reference, so the caller's own value is raised. The 4 survives a solve that
    // converges, but a later failure code replaces it.
    if (tol < TOLLOW) {
        tol = TOLLOW;
        ierr = 4;
    }
    bool xzero = true;
    for (i64 i = 0; i < n; ++i)
        if (x[i] != 0.0) {
            xzero = false;
            break;
        }
    // With a zero guess the residual is b, which saves a product and bypasses the absolute test of
    // the other branch.
    if (xzero) {
        for (i64 i = 0; i < n; ++i) r[i] = b[i];
    } else {
        op.matvec(n, x, r, op.nz, op.ia, op.ja, op.a);
        for (i64 i = 0; i < n; ++i) r[i] = b[i] - r[i];
        const double rnrm = dnrm2(n, r);
        if (rnrm <= tol) {  // the initial guess is good enough (absolute test)
            err = rnrm;
            return;
        }
    }
    // Ones keep the quotients of the first pass defined: bk becomes rhon there, but p is taken as
    // r, so that bk shows up in the trace alone.
    double rhonm1 = 1.0, ak = 1.0, omega = 1.0, bk = 0.0;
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

    for (i64 i = 0; i < n; ++i) r0[i] = r[i];
    for (i64 k = 1; k <= itmax; ++k) {
        iter = k;
        const double rhon = ddot(n, r, r0);
        // rhonm1 is the rhon of the previous iteration and the divisor of bk; the first pass sees
        // 1.0 and goes through.
        if (std::fabs(rhonm1) < BRKTOL) {
            ierr = 5;
            return;
        }
        bk = (ak / omega) * (rhon / rhonm1);
        if (k == 1) {
            for (i64 i = 0; i < n; ++i) p[i] = r[i];
        } else {
            // v and omega still belong to the previous iteration here, so this must come before
            // the matvec that overwrites v.
            for (i64 i = 0; i < n; ++i) p[i] = r[i] + bk * (p[i] - omega * v[i]);
        }
        op.msolve(n, p, z, op.rwork, op.iwork);
        op.matvec(n, z, v, op.nz, op.ia, op.ja, op.a);
        const double sigma = ddot(n, v, r0);
        if (std::fabs(sigma) < BRKTOL) {
            ierr = 6;
            return;
        }
        ak = rhon / sigma;
        // x takes its half step now because z is about to be overwritten by M^-1 s.
        for (i64 i = 0; i < n; ++i) {
            s[i] = r[i] - ak * v[i];
            x[i] += ak * z[i];
        }
        err = dnrm2(n, s) / bnrm;
        // x already matches s, so the solve can stop halfway. r is then left one half step behind,
        // and the omega traced is the previous one (1.0 in the first iteration).
        if (err <= tol) {
            if (iunit != 0) wr(iunit, trace_line_layout(), iter, err, ak, bk, omega);
            return;
        }
        op.msolve(n, s, z, op.rwork, op.iwork);
        op.matvec(n, z, t, op.nz, op.ia, op.ja, op.a);
        const double tt = ddot(n, t, t);
        const double st = ddot(n, s, t);
        if (tt == 0.0 || st == 0.0) {  // no step along t: the next beta would divide by zero
            ierr = 6;
            return;
        }
        omega = st / tt;
        for (i64 i = 0; i < n; ++i) {
            x[i] += omega * z[i];
            r[i] = s[i] - omega * t[i];
        }
        err = dnrm2(n, r) / bnrm;
        if (iunit != 0) wr(iunit, trace_line_layout(), iter, err, ak, bk, omega);
        if (err <= tol) return;
        // Asked after the convergence test, so a solve that has just met tol is not reported as
        // interrupted.
        if (solve_interrupted(iter, err)) {
            ierr = IERR_INTERRUPTED;
            return;
        }
        rhonm1 = rhon;
    }
    // Convergence in the last permitted iteration leaves iter = itmax; itmax + 1 marks a loop that
    // ran out.
    iter = itmax + 1;
    ierr = 2;
}

void DLUSTB(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept) {
    double* w = start_seven_vector_solve(n, nz, ia, ja, a, rwork, lenw, iwork, leniw, iter, err, ierr, kept);
    if (!w) return;
    // This method needs no products or solves with the transpose, so those two entries stay null.
    const Operators op{nz, ia, ja, a, DSMV, nullptr, DSLUI, nullptr, rwork, iwork};
    DCGSTB(n, b, x, op, tol, itmax, iter, err, ierr, iunit, w, w + n, w + 2 * n, w + 3 * n, w + 4 * n,
           w + 5 * n, w + 6 * n);
}

void DLUSTB(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw) {
    DLUSTB(n, b, x, nz, ia, ja, a, tol, itmax, iter, err, ierr, iunit, rwork, lenw, iwork, leniw, nullptr);
}

}  // namespace qx
