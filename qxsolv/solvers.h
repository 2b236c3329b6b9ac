// The preconditioned conjugate-gradient-family solvers for a sparse
// non-symmetric system given as an entry list (row, column, value):
//
//   DSLUBC  bi-conjugate gradient
//   DSLUCS  conjugate gradient squared
//   DSLUGM  restarted generalized minimum residual (Krylov dimension kd)
//   DLUSTB  stabilized bi-conjugate gradient
//
// all with an incomplete LU factorization without fill-in as preconditioner.
// Each call converts the three lists (rows and columns 32-bit) in place to
// compressed-column form (the column list then holds the n+1 column
// pointers and a 0 at n+2, so it must have room for max(nz, n+2) entries),
// lays out and checks the two workspaces, factors and iterates.  x is the
// initial guess on entry and the last iterate on return, whatever the
// outcome.  `tol` may be raised (IERR 4).
//
// IERR: 0 converged; 1 workspace too short (nothing computed) or, for
// DSLUGM, all restarts used; 2 iteration limit (DSLUGM also stagnation);
// 3 invalid arguments (n < 1, nz < 1, an index outside 1..n, nz of 2^31 - 1
// or more; DSLUGM also a Krylov dimension <= 1); 4 tolerance raised to TOLLOW; 5, 6 breakdown;
// 7 zero pivot in the incomplete factorization (x unchanged, ERR = BIGNUM).
// 8 (IERR_INTERRUPTED, qxsolv/watch.h) the run is to stop: the solve was
// cut short after an iteration, x is its iterate.
// A zero right-hand side returns the zero solution with ERR = 0.
//
// The second form of each takes `kept`, which carries the conversion map
// from one call to the next (see DS2Y_kept; its lists are sized by
// size_pattern; the incomplete factors are formed afresh): a caller whose
// pattern does not change pays the sorting once.  The results are the same
// to the bit.
#pragma once

#include "state/array.h"
#include "state/ilupattern.h"

namespace qx {

inline constexpr double UROUND = 1.1101827117665e-16;  // unit round-off
inline constexpr double TOLLOW = 500.0 * UROUND;      // smallest tolerance accepted
inline constexpr double BRKTOL = UROUND * UROUND;     // breakdown threshold
inline constexpr double BIGNUM = 1.79769313486231e+308;

void DSLUBC(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw);
void DSLUBC(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept);
void DSLUCS(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw);
void DSLUCS(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept);
void DLUSTB(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw);
void DLUSTB(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol,
            i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw,
            i64* iwork, i64 leniw, IterativePattern* kept);
void DSLUGM(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, i64 kd,
            double& tol, i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork,
            i64 lenw, i64* iwork, i64 leniw);
void DSLUGM(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, i64 kd,
            double& tol, i64 itmax, i64& iter, double& err, i64& ierr, int iunit, double* rwork,
            i64 lenw, i64* iwork, i64 leniw, IterativePattern* kept);

}  // namespace qx
