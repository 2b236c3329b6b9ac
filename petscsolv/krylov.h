// What the solves on PETSc share, on one process or on several: the Krylov
// method (right preconditioned, stopping on the unpreconditioned relative
// residual), the convergence test that also ends a solve once the run is
// to stop, the options of the AMG cycle, and the outcome code of a solve.
// On several processes every decision here is the same on every rank.
#pragma once

#include <petscksp.h>

#include "petscsolv/lineq7.h"

namespace qx {

// The state of the convergence test of one solver.
struct KrylovTest {
    void* dflt = nullptr;     // PETSc's default test
    PetscReal bnorm = 0;      // ||b||, for the error estimate shown
    bool interrupted = false; // the stop flag ended the solve
};

// The method of the choice on communicator comm, with the private options
// o, tolerance tol and iteration limit maxit; its convergence test is t.
PetscErrorCode krylov_create(MPI_Comm comm, P7Krylov kind, PetscOptions o, KrylovTest& t, double tol, i64 maxit,
                             KSP* ksp);

void krylov_test_destroy(KrylovTest& t);

// Whether the run is to stop on any rank of comm (collective; every rank
// gets the same answer).
bool stop_everywhere(MPI_Comm comm);

// The options of the AMG cycle (one V-cycle of BoomerAMG, HMIS coarsening
// with extended interpolation, a strength threshold for 3-D problems).
PetscErrorCode amg_options(PetscOptions o);

// Whether two choices make the same solver.
bool same_choice(const P7Choice& a, const P7Choice& b);

// The preconditioner pc of the choice for the block matrix m of neq
// equations per element, nmass of them mass balances: the two-stage one
// (laid out in cpr, which must live as long as pc), block ILU(0) alone, or
// AMG on the whole system; one equation per element takes AMG for the
// two-stage one.
PetscErrorCode precond_configure(PC pc, const P7Choice& choice, i64 neq, i64 nmass, const BlockMatrix& m, Cpr& cpr,
                                 PetscOptions o);

// The code of a finished solve: its reason, whether the stop flag ended
// it, and its true relative residual err.
i64 krylov_outcome(KSPConvergedReason reason, bool interrupted, double err);

}  // namespace qx
