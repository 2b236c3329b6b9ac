// The linear solve on PETSc (MATSLV = 7): the Jacobian as an NEQ x NEQ
// block matrix, a Krylov method (FGMRES or BiCGStab, right preconditioned,
// stopping on the unpreconditioned relative residual) and the two-stage
// constrained-residual preconditioner (AMG on pressure and temperature,
// then block ILU(0)).
#pragma once

#include "petscsolv/cpr.h"
#include "qxsolv/watch.h"
#include "recordio/types.h"

namespace qx {

// Outcome codes of a solve (the IERR of the LINEQ record).
inline constexpr i64 P7_CONVERGED = 0;
inline constexpr i64 P7_LIMIT = 2;        // iteration limit reached
inline constexpr i64 P7_BREAKDOWN = 5;    // breakdown of the Krylov method
inline constexpr i64 P7_DIVERGED = 7;     // residual diverged, not finite, or the preconditioner failed
inline constexpr i64 P7_INTERRUPTED = IERR_INTERRUPTED;  // a stop request ended the solve (8)
inline constexpr i64 P7_ERROR = 9;        // a PETSc call returned an error

enum class P7Krylov { fgmres, bicgstab };
enum class P7Precond { cpr, ilu, amg };  // two-stage; block ILU(0) alone; AMG on the whole system

// The method and preconditioner; the defaults are the program's choice,
// the others are kept for measurements.
struct P7Choice {
    P7Krylov krylov = P7Krylov::fgmres;
    P7Precond precond = P7Precond::cpr;
    CprChoice cpr;
};

void lineq7_choose(const P7Choice& c);
P7Choice lineq7_choice();

// Figures of the last solve.
struct P7Stats {
    i64 rebuilt = 0;         // pattern and matrix built afresh in this run (calls)
    double setup_s = 0;      // CPU seconds: values, decoupling, AMG and ILU set up
    double solve_s = 0;      // CPU seconds of the iterations
    double fill_s = 0;       // of which in the setup: the values into the block matrix
    double amg_s = 0, ilu_s = 0;  // the AMG and the ILU set up
    i64 decoupled = 0;       // elements decoupled by their diagonal block
    int petsc_error = 0;     // code of the failing PETSc call (P7_ERROR)
};
const P7Stats& lineq7_stats();

// Solves the system of n = neq * (n / neq) unknowns given as an entry list
// (nz entries: rows irn, columns icn, 1-based; values co) with right-hand
// side b: x receives the solution.  nmass of the neq equations of an
// element are mass balances (the others: heat); tol is the relative
// residual to reach, maxit the iteration limit.  The stop flag is looked at
// before the setup, before the iterations and after every iteration, as
// every iterative solver does (qxsolv/watch.h): once raised, the solve ends
// with P7_INTERRUPTED and the last iterate.
// Returns one of the codes above, with the iterations done and the final
// relative residual ||b - A x|| / ||b||.  The pattern (and the permutation
// of the entries into the blocks) is built on the first call and again
// only when nz or the pattern changes.
i64 LINEQ7(i64 n, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn, const double* co, const double* b,
           double* x, double tol, i64 maxit, i64& it, double& err);

// Releases the matrix, preconditioner and method of the run (the end of
// the PETSc session calls it).
void lineq7_release();

}  // namespace qx
