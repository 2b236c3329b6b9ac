// What the solves on PETSc share, on one process or on several: the Krylov
// method (right preconditioned, stopping on the unpreconditioned relative
// residual), the convergence test that also ends a solve once the run is
// to stop, the options of the AMG cycle, and the outcome code of a solve.
// On several processes every decision here is the same on every rank.
#pragma once

#include <petscksp.h>

#include "petscsolv/blockmatrix.h"
#include "petscsolv/choice.h"
#include "petscsolv/cpr.h"
#include "petscsolv/session.h"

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

// What a solve came to.
struct KrylovRun {
    i64 code = P7_ERROR, it = 0;
    double err = 0;          // true relative residual ||b - A x|| / ||b||
    bool iterated = false;   // x holds the iterate; else the solution is 0 (b = 0, or stopped before)
};

// Solves A x = b with the method ksp (its preconditioner on A set up here;
// cpr: the two-stage preconditioner to set up first, or nullptr), r a work
// vector; the stop flag is looked at (on every rank of the method) before
// the set-up and before the iterations, and after each iteration by the
// convergence test t.  st receives the set-up time from t0 on (the fill
// before it included) and that of the iterations.
PetscErrorCode krylov_solve(KSP ksp, Mat A, Cpr* cpr, Vec b, Vec x, Vec r, KrylovTest& t, P7Stats& st, double t0,
                            KrylovRun& run);

// The objects of a solver that live for the run (made again when the
// pattern changes): block matrix, preconditioner, method and vectors.
struct KrylovSolver {
    P7Choice choice;          // the choice the objects were made for
    BlockMatrix m;
    Cpr cpr;
    KSP ksp = nullptr;
    Vec b = nullptr, x = nullptr, r = nullptr;
    PetscOptions options = nullptr;  // the private options of the AMG and ILU
    KrylovTest test;
    i64 neq = 0, nmass = 0;
    bool ready = false;
};

void solver_release(KrylovSolver& s);

// The first steps of making the objects: the earlier ones released, the
// choice and the private options taken.
PetscErrorCode solver_begin(KrylovSolver& s, const P7Choice& choice, i64 neq, i64 nmass);

// The last steps, once the block matrix and the vectors are made: the
// method on comm and its preconditioner.
PetscErrorCode solver_finish(KrylovSolver& s, MPI_Comm comm, double tol, i64 maxit);

// The values of the entry list (through the positions of the block
// matrix) and the nb numbers of the right-hand side into the solver; t0
// receives the time the fill began, st the time it took.
PetscErrorCode solver_load(KrylovSolver& s, const double* co, const double* b, i64 nb, P7Stats& st, double& t0);

// The set-up and iterations of a solve whose values and right-hand side are
// in place (filled from t0 on); a solve that failed makes the objects
// afresh next time, since a failed factorization stays with the
// preconditioner (its later set-ups on the same pattern would not
// factorize again).
PetscErrorCode solver_run(KrylovSolver& s, P7Stats& st, double t0, KrylovRun& run);

// A call of a solver: PETSc started when it does not run yet (its end then
// calls release), solve() run (it returns a PETSc code and sets the
// outcome), and a PETSc error returned as P7_ERROR with the objects left
// to be made again.
template <class Solve>
i64 solver_call(P7Stats& st, void (*release)(), Solve&& solve) {
    st.petsc_error = 0;
    if (!petsc_running()) {
        const int rc = petsc_start();
        if (rc != 0) {
            st.petsc_error = rc;
            return P7_ERROR;
        }
        st.rebuilt = 0;
    }
    petsc_on_end(release);
    i64 code = P7_ERROR;
    const PetscErrorCode rc = solve(code);
    if (rc != 0) {
        st.petsc_error = int(rc);
        release();
        code = P7_ERROR;
    }
    return code;
}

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
