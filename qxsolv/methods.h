// The iterating routines behind the entry routines of solvers.h.  Each works
// on the matrix through the operator routines it is handed; the vectors are
// n reals each, taken from the real workspace by the entry routine.
#pragma once

#include "qxsolv/framework.h"

namespace qx {

struct Operators {
    i64 nz;
    const i32* ia;
    const i32* ja;
    const double* a;
    MatVec matvec;    // y = A*x
    MatVec mtvec;     // y = A'*x (bi-conjugate gradient only)
    MSolve msolve;    // M*z = r
    MSolve mtsolve;   // M'*z = r (bi-conjugate gradient only)
    const double* rwork;
    const i64* iwork;
};

// Bi-conjugate gradient; stopping quantity ||b - A*x|| / ||b||.
void DBCG(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
          double& err, i64& ierr, int iunit, double* r, double* z, double* p, double* rr, double* zz,
          double* pp, double* dz);

// Conjugate gradient squared on the left-preconditioned system; stopping
// quantity ||M^-1 (b - A*x)|| / ||M^-1 b||.
void DCGS(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
          double& err, i64& ierr, int iunit, double* r, double* r0, double* p, double* q, double* u,
          double* v1, double* v2);

// Stabilized bi-conjugate gradient with right preconditioning; stopping
// quantity ||b - A*x|| / ||b||, tested twice per iteration.
void DCGSTB(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 itmax, i64& iter,
            double& err, i64& ierr, int iunit, double* r, double* r0, double* p, double* s, double* t,
            double* v, double* z);

// Restarted generalized minimum residual with left preconditioning.
// kdmax: Krylov dimension; kmp: vectors to orthogonalize against; ncycle:
// restarts (0 taken as 10).  work holds 1 + n*(kdmax+6) + kdmax*(kdmax+3)
// reals.
void DGMRES(i64 n, const double* b, double* x, const Operators& op, double& tol, i64 kdmax, i64 kmp,
            i64 ncycle, i64& iter, double& err, i64& ierr, int iunit, double* work);

// Length of the work area of DGMRES for n unknowns and Krylov dimension kd.
inline i64 gmres_work_length(i64 n, i64 kd) { return 1 + n * (kd + 6) + kd * (kd + 3); }

}  // namespace qx
