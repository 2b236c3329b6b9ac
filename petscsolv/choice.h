// What the solves on PETSc share with their callers: the outcome codes of
// a solve, the choice of method and preconditioner, and the figures of a
// solve.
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
}  // namespace qx
