// Preconditioned restarted generalized minimum residual.
#include <cmath>

#include "qxsolv/methods.h"
#include "qxsolv/solvers.h"
#include "qxsolv/watch.h"
#include "recordio/record.h"

namespace qx {

namespace {

const Layout& trace_line_layout() {
    static const Layout L_LINE("(1X,I4,1X,E16.7,1X,E16.7)");
    return L_LINE;
}

// Modified Gram-Schmidt of vnew against the basis vectors i0..ll (column ll
// of the Hessenberg matrix receives the coefficients), with a second pass
// when the first one cancelled nearly everything.  Returns the norm of the
// orthogonalized vector.
double DORTH(double* vnew, const double* v, double* h, i64 n, i64 ll, i64 ldh, i64 kmp) {
    const auto H = [&](i64 i) -> double& { return h[(ll - 1) * ldh + (i - 1)]; };
    const double vnrm = dnrm2(n, vnew);
    // Start of the window of the last kmp vectors: kmp = 3 and ll = 5 give 3, so vectors 3, 4 and
    // 5 are used. With kmp at least ll the window begins at 1 and the orthogonalization is
    // complete.
    const i64 i0 = ll - kmp + 1 > 1 ? ll - kmp + 1 : 1;
    for (i64 i = 1; i <= ll + 1; ++i) H(i) = 0.0;
    for (i64 i = i0; i <= ll; ++i) {
        const double* vi = v + (i - 1) * n;
        const double hi = ddot(n, vi, vnew);
        H(i) = hi;
        for (i64 k = 0; k < n; ++k) vnew[k] -= hi * vi[k];
    }
    double snormw = dnrm2(n, vnew);
    // The sum differs from vnrm unless snormw is about 1e-13 of it or less. For vnrm = 1, a
    // remainder of 1e-12 returns here, while 1e-14 is lost in rounding and goes to the second
    // pass.
    if (vnrm + 0.001 * snormw != vnrm) return snormw;
    double sumdsq = 0.0;
    for (i64 i = i0; i <= ll; ++i) {
        const double* vi = v + (i - 1) * n;
        const double tem = -ddot(n, vi, vnew);
        // A correction too small to matter beside the coefficient already stored is skipped and
        // does not count in sumdsq.
        if (H(i) + 0.001 * tem == H(i)) continue;
        H(i) -= tem;
        for (i64 k = 0; k < n; ++k) vnew[k] += tem * vi[k];
        sumdsq += tem * tem;
    }
    if (sumdsq == 0.0) return snormw;
    // The removed parts are orthogonal to what remains, so the new norm follows from Pythagoras
    // without another pass over the vector: 5 with sumdsq 9 gives 4. Rounding can push the
    // difference below zero, hence the clamp.
    const double arg = snormw * snormw - sumdsq;
    return std::sqrt(arg > 0.0 ? arg : 0.0);
}

// Reduces the new column ll of the Hessenberg matrix with the stored Givens
// rotations and one new rotation (cosine q(2ll-1), sine q(2ll)).  Returns ll
// when the new diagonal entry of the triangular factor is zero, else 0.
i64 DHEQR(double* h, i64 ldh, i64 ll, double* q) {
    const auto H = [&](i64 i, i64 j) -> double& { return h[(j - 1) * ldh + (i - 1)]; };
    // The earlier columns were rotated when they were added; the new one must receive the same
    // rotations in the same order before its own can be found.
    for (i64 k = 1; k < ll; ++k) {
        const double c = q[2 * k - 2], s = q[2 * k - 1];
        const double t1 = H(k, ll), t2 = H(k + 1, ll);
        H(k, ll) = c * t1 - s * t2;
        H(k + 1, ll) = s * t1 + c * t2;
    }
    const double t1 = H(ll, ll), t2 = H(ll + 1, ll);
    double c, s;
    if (t2 == 0.0) {
        c = 1.0;
        s = 0.0;
    } else if (std::fabs(t2) >= std::fabs(t1)) {
        const double t = t1 / t2;
        s = -1.0 / std::sqrt(1.0 + t * t);
        c = -s * t;
    } else {
        const double t = t2 / t1;
        c = 1.0 / std::sqrt(1.0 + t * t);
        s = -c * t;
    }
    q[2 * ll - 2] = c;
    q[2 * ll - 1] = s;
    H(ll, ll) = c * t1 - s * t2;
    return H(ll, ll) == 0.0 ? ll : 0;
}

// Solves the least-squares problem min || r0nrm*e1 - H*y || with the
// triangularized H; y has ll+1 entries and returns the ll coefficients.
void DHELS(const double* h, i64 ldh, i64 ll, const double* q, double r0nrm, double* y) {
    const auto H = [&](i64 i, i64 j) { return h[(j - 1) * ldh + (i - 1)]; };
    y[0] = r0nrm;
    for (i64 k = 1; k <= ll; ++k) y[k] = 0.0;
    // Applies to the right-hand side the rotations DHEQR applied to H; the last entry, y[ll], ends
    // up as the residual that no choice of coefficients removes.
    for (i64 k = 1; k <= ll; ++k) {
        const double c = q[2 * k - 2], s = q[2 * k - 1];
        const double t1 = y[k - 1], t2 = y[k];
        y[k - 1] = c * t1 - s * t2;
        y[k] = s * t1 + c * t2;
    }
    // Back substitution by columns. The divisions rely on nonzero diagonals, which DGMRES ensures
    // by not calling this after DHEQR reported a zero.
    for (i64 k = ll; k >= 1; --k) {
        y[k - 1] /= H(k, k);
        const double yk = y[k - 1];
        for (i64 i = 1; i < k; ++i) y[i - 1] -= yk * H(i, k);
    }
}

}  // namespace

// Restarted GMRES, preconditioned from the left: err is the norm of M^-1 (b - A*x) over that of
// M^-1 b. A cycle builds up to kdmax basis vectors in V, reducing H column by column, and x
// changes only when the cycle ends and DHELS supplies the coefficients. ierr is set to 1 when the
// restarts are used up and 2 on stagnation; success leaves the caller's value.
void DGMRES(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 kdmax, i64 kmp,
            i64 ncycle, i64& iter, double& err, i64& ierr, int iunit, double* work) {
    static const Layout L_HEAD(
        "(' Generalized Minimum Residual(',I3,I3,') for ','N, ITOL = ',I5,I5,/,' ITER',"
        "'   Natral Err Est','   Error Estimate')");
    const i64 itol = 0;
    iter = 0;
    // These limits come before the workspace is divided, because the offsets depend on kdmax; a
    // space of dimension n needs no more than n basis vectors.
    if (kdmax > n) kdmax = n;
    if (kmp > kdmax) kmp = kdmax;
    if (ncycle == 0) ncycle = 10;
    if (tol == 0.0) tol = TOLLOW;

    // H has one row more than columns for the subdiagonal norms. With kdmax = 20, V takes 21
    // vectors, H 21 * 20 entries and Q 40, a cosine and a sine per column; Y needs 21.
    const i64 ldh = kdmax + 1;
    double* V = work;
    double* R = V + n * (kdmax + 1);
    double* W = R + n;
    double* H = W + n;
    double* Q = H + ldh * kdmax;
    double* Y = Q + 2 * kdmax;

    op.msolve(n, b, R, op.rwork, op.iwork);
    const double bnrm = dnrm2(n, R);
    if (bnrm == 0.0) {  // zero right-hand side: the solution is zero
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        err = 0.0;
        if (iunit != 0) {
            wr(iunit, L_HEAD, n, itol, kdmax, kmp);
            wr(iunit, trace_line_layout(), iter, err, err);
        }
        return;
    }
    op.matvec(n, x, W, op.nz, op.ia, op.ja, op.a);
    for (i64 i = 0; i < n; ++i) W[i] = b[i] - W[i];
    op.msolve(n, W, R, op.rwork, op.iwork);

    i64 nrsts = 0;
    for (;;) {
        // R is the freshly computed residual at the top of every cycle, so this test replaces the
        // running estimate of the previous cycle with a directly evaluated norm.
        const double r0nrm = dnrm2(n, R);
        err = r0nrm / bnrm;
        if (iunit != 0 && iter == 0) {
            wr(iunit, L_HEAD, n, itol, kdmax, kmp);
            wr(iunit, trace_line_layout(), iter, err, err);
        }
        if (err <= tol) return;

        for (i64 i = 0; i < n; ++i) V[i] = R[i] / r0nrm;
        double prod = 1.0, rho = r0nrm;
        i64 lgmr = 0;
        bool converged = false, singular = false, interrupted = false;
        for (i64 ll = 1; ll <= kdmax; ++ll) {
            lgmr = ll;
            double* vl = V + (ll - 1) * n;
            double* vnew = V + ll * n;
            op.matvec(n, vl, W, op.nz, op.ia, op.ja, op.a);
            op.msolve(n, W, vnew, op.rwork, op.iwork);
            const double snormw = DORTH(vnew, V, H, n, ll, ldh, kmp);
            // Completes the column with its subdiagonal entry, which DHEQR needs for the new
            // rotation.
            H[(ll - 1) * ldh + ll] = snormw;
            ++iter;
            if (DHEQR(H, ldh, ll, Q) != 0) {
                singular = true;
                break;
            }
            // The product of the sines times r0nrm gives the residual norm without forming x:
            // r0nrm = 10 and a first sine of -0.8 make rho 8. With a truncated window (kmp < ll)
            // it is an estimate.
            prod *= Q[2 * ll - 1];
            rho = std::fabs(prod * r0nrm);
            err = rho / bnrm;
            if (iunit != 0) wr(iunit, trace_line_layout(), iter, err, err);
            if (err <= tol) {
                converged = true;
                break;
            }
            if (solve_interrupted(iter, err)) {
                interrupted = true;
                break;
            }
            // At kdmax no further basis vector is needed, and a zero norm means the space cannot
            // grow; leaving here also avoids dividing by that zero.
            if (ll == kdmax || snormw == 0.0) break;
            const double tem = 1.0 / snormw;
            for (i64 i = 0; i < n; ++i) vnew[i] *= tem;
        }
        // x has not been touched in this cycle, so it still holds the iterate the cycle began
        // with. An interrupted cycle is exempt and goes on to add its partial correction.
        if (!interrupted && (singular || (!converged && rho >= r0nrm))) {  // stagnation: drop this cycle
            ierr = 2;
            return;
        }
        DHELS(H, ldh, lgmr, Q, r0nrm, Y);
        // Combines the basis vectors built in this cycle, lgmr of them, which may be fewer than
        // kdmax after an early exit.
        for (i64 k = 0; k < lgmr; ++k) {
            const double yk = Y[k];
            const double* vk = V + k * n;
            for (i64 i = 0; i < n; ++i) x[i] += yk * vk[i];
        }
        if (converged) return;
        // the iterate so far is x; the run is to stop
        if (interrupted) {
            ierr = IERR_INTERRUPTED;
            return;
        }
        // Tested after a full cycle, so ncycle restarts permit ncycle + 1 cycles.
        if (nrsts >= ncycle) {
            ierr = 1;
            return;
        }
        ++nrsts;
        op.matvec(n, x, W, op.nz, op.ia, op.ja, op.a);
        for (i64 i = 0; i < n; ++i) W[i] = b[i] - W[i];
        op.msolve(n, W, R, op.rwork, op.iwork);
    }
}

// Checks the arguments, has prepare_ilu convert the matrix and factor it, then runs DGMRES in the
// part of rwork that begins at vec. Unlike the seven-vector solvers, it requires kd > 1 and a
// workspace length that depends on kd.
void DSLUGM(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, i64 kd,
            double& tol, i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork,
            i64 lenw, i64* iwork, i64 leniw, IterativePattern* kept) {
    ierr = 0;
    iter = 0;
    err = 0.0;
    if (kd <= 1 || n < 1 || nz < 1) {
        ierr = 3;
        return;
    }
    i64 vec = 0;
    const i64 lwork = gmres_work_length(n, kd);
    // The integer factor arrays start at 31 because positions 11 to 30 of iwork hold the method
    // parameters set below.
    const i64 st = prepare_ilu(n, nz, ia, ja, a, 31, lwork, rwork, lenw, iwork, leniw, vec, kept);
    if (st != 0) {
        ierr = st;
        err = st == 3 ? 0.0 : BIGNUM;
        return;
    }
    // Method parameters in iwork(11..30): Krylov dimension, vectors to
    // orthogonalize against, scaling (none), preconditioning (left),
    // restarts; then what the method reports.
    const auto IW = base1(iwork);
    for (i64 i = 11; i <= 30; ++i) IW[i] = 0;
    IW[11] = kd;
    // The same value as the Krylov dimension, so each new vector is orthogonalized against the
    // whole basis.
    IW[12] = kd;
    IW[13] = 0;
    IW[14] = -1;
    // The iteration limit is turned into restarts: itmax = 100 and kd = 20 give 5, hence up to six
    // cycles.
    IW[15] = itmax / kd;
    IW[16] = lwork;
    const Operators op{nz, ia, ja, a, DSMV, nullptr, DSLUI, nullptr, rwork, iwork};
    DGMRES(n, b, x, op, tol, IW[11], IW[12], IW[15], iter, err, ierr, iunit, base1(rwork).at(vec));
    IW[17] = iter;
    // Whole cycles can overshoot the limit: six cycles of 20 make 120 against itmax = 100, and the
    // 1 from DGMRES becomes 2. An interruption keeps its own code.
    if (iter > itmax && ierr != IERR_INTERRUPTED) ierr = 2;
}

// Without a kept pattern, prepare_ilu takes the plain DS2Y conversion.
void DSLUGM(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, i64 kd,
            double& tol, i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork,
            i64 lenw, i64* iwork, i64 leniw) {
    DSLUGM(n, b, x, nz, ia, ja, a, kd, tol, itmax, iter, err, ierr, iunit, rwork, lenw, iwork, leniw, nullptr);
}

}  // namespace qx
