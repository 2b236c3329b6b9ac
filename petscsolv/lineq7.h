// The linear solve on PETSc (MATSLV = 7): the Jacobian as an NEQ x NEQ
// block matrix, a Krylov method (FGMRES or BiCGStab, right preconditioned,
// stopping on the unpreconditioned relative residual) and the two-stage
// constrained-residual preconditioner (AMG on pressure and temperature,
// then block ILU(0)).
#pragma once

#include "petscsolv/choice.h"
#include "recordio/types.h"

namespace qx {

void lineq7_choose(const P7Choice& c);
P7Choice lineq7_choice();

// Figures of the last solve.
const P7Stats& lineq7_stats();

// Solves the system of n = neq * (n / neq) unknowns given as an entry list
// (nz entries: rows irn, columns icn, 1-based; values co) with right-hand
// side b: x receives the solution.  nmass of the neq equations of an
// element are mass balances (the others: heat); tol is the relative
// residual to reach, maxit the iteration limit.  The stop flag is looked at
// before the setup, before the iterations and after every iteration, as
// every iterative solver does (qxsolv/watch.h): once raised, the solve ends
// with P7_INTERRUPTED and the last iterate.
// Returns one of the P7_* codes (petscsolv/choice.h), with the iterations done and the final
// relative residual ||b - A x|| / ||b||.  The pattern (and the permutation
// of the entries into the blocks) is built on the first call and again
// only when nz or the pattern changes.
i64 LINEQ7(i64 n, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn, const double* co, const double* b,
           double* x, double tol, i64 maxit, i64& it, double& err);

// Releases the matrix, preconditioner and method of the run (the end of
// the PETSc session calls it).
void lineq7_release();

}  // namespace qx
