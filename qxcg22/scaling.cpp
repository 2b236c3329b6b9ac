#include "qxcg22/scaling.h"

#include <cmath>

#include "recordio/units.h"
#include "state/registry.h"

namespace qx {

// The least-squares problem: minimise the sum over nonzero entries k of
// (rho(k) + r(irn(k)) + c(icn(k)))**2 with rho(k) = ln|a(k)|.  Its normal
// equations in y = (r, c) are
//
//     nr(i)·r(i) + sum over row i of c(j)      = -sum over row i of rho
//     sum over column j of r(i) + nc(j)·c(j)   = -sum over column j of rho
//
// with nr, nc the numbers of nonzero entries of each row and column: a
// symmetric positive semi-definite system (adding t to every r and -t to
// every c of a connected part of the pattern changes nothing).  Conjugate
// gradients preconditioned with the diagonal nr, nc, started from zero,
// stay in the range of the system and converge to its solution of least
// norm; the product with the system matrix is one pass over the entries.
i64 MC19A(i64 n, i64 nz, const double* a, const i32* irn, const i32* icn, double* r, double* c, double* w, i64 lw) {
    static const Layout L_VERS("(6X,'MC19A                              ',6X,'HARWELL SUBROUTINE FOR SCALING MATRIX')");
    announce(Routine::MC19A, L_VERS);
    if (n <= 0) return 0;
    if (lw < mc19a_work(n)) fatal_error(" ***** MC19A: WORK SPACE TOO SMALL FOR THE SCALING FACTORS --- STOP EXECUTION *****");

    const i64 m = 2 * n;  // unknowns: r(1..n), then c(1..n)
    const Base1<const double> A = base1(a);
    const Base1<const i32> IR = base1(irn), IC = base1(icn);
    const Base1<double> D = base1(w), RES = base1(w + m), P = base1(w + 2 * m), Q = base1(w + 3 * m);
    const Base1<double> RO = base1(r), CO = base1(c);
    // Entry k counts when it is nonzero and finite.
    const auto counts = [&](i64 k) { return A[k] != 0.0 && std::isfinite(A[k]); };

    for (i64 i = 1; i <= m; ++i) {
        D[i] = 0.0;
        RES[i] = 0.0;
    }
    double f = 0.0;  // the objective: sum of the squared log-magnitudes after scaling
    for (i64 k = 1; k <= nz; ++k) {
        if (!counts(k)) continue;
        const double rho = std::log(std::fabs(A[k]));
        f += rho * rho;
        D[IR[k]] += 1.0;
        D[n + IC[k]] += 1.0;
        RES[IR[k]] -= rho;
        RES[n + IC[k]] -= rho;
    }
    for (i64 i = 1; i <= n; ++i) {
        RO[i] = 0.0;
        CO[i] = 0.0;
    }
    // A row or column without entries has a zero equation and a zero right
    // side: its unknown stays 0 (its preconditioner is taken as 1).
    for (i64 i = 1; i <= m; ++i)
        if (D[i] == 0.0) D[i] = 1.0;

    const auto x = [&](i64 i) -> double& { return i <= n ? RO[i] : CO[i - n]; };
    double rz = 0.0, rhs2 = 0.0;
    for (i64 i = 1; i <= m; ++i) {
        P[i] = RES[i] / D[i];
        rz += RES[i] * P[i];
        rhs2 += RES[i] * RES[i];
    }
    if (rhs2 == 0.0) return 0;  // every magnitude is one already
    // Stop when the residual of the normal equations has fallen by 1e-10
    // (where the magnitudes can all be made one, they then are to about
    // eight digits), or when an iteration lowers the objective by less than
    // 1e-8 of its value (it is then at its least to several digits, and
    // further iterations hardly move the scaled magnitudes).
    constexpr double kTol = 1.0e-10;
    constexpr double kFlat = 1.0e-8;
    constexpr int kMaxIt = 500;
    i64 it = 0;
    while (it < kMaxIt) {
        ++it;
        // Q = M·P: the diagonal, then the coupling of each entry's row and column.
        for (i64 i = 1; i <= m; ++i) Q[i] = 0.0;
        for (i64 k = 1; k <= nz; ++k) {
            if (!counts(k)) continue;
            Q[IR[k]] += P[n + IC[k]];
            Q[n + IC[k]] += P[IR[k]];
        }
        double pq = 0.0;
        for (i64 i = 1; i <= m; ++i) {
            Q[i] += D[i] * P[i];
            pq += P[i] * Q[i];
        }
        if (!(pq > 0.0)) break;
        const double alpha = rz / pq;
        double res2 = 0.0, rz_new = 0.0;
        for (i64 i = 1; i <= m; ++i) {
            x(i) += alpha * P[i];
            RES[i] -= alpha * Q[i];
            res2 += RES[i] * RES[i];
            rz_new += RES[i] * RES[i] / D[i];
        }
        // each step lowers the objective by alpha * rz
        const double lower = alpha * rz;
        f -= lower;
        if (res2 <= kTol * kTol * rhs2 || lower <= kFlat * f) break;
        const double beta = rz_new / rz;
        rz = rz_new;
        for (i64 i = 1; i <= m; ++i) P[i] = RES[i] / D[i] + beta * P[i];
    }
    return it;
}

}  // namespace qx
