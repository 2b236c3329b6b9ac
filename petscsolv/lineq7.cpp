/*
 * Solves a system given as an entry list on one process, keeping the solver objects between calls.
 * LINEQ7 enters through solver_call, and solve rebuilds the objects if needed, loads the values,
 * runs the method and copies the result out. The objects, the choice and the figures are shared by
 * all calls, so calls must not overlap.
 */
#include "petscsolv/lineq7.h"

#include "petscsolv/blockmatrix.h"
#include "petscsolv/krylov.h"

namespace qx {

namespace {

// What lives for the run: rebuilt when the pattern changes.
KrylovSolver g;
// The choice for the next solve; g.choice is the one the objects were made with, and solve
// compares the two.
P7Choice g_choice;
P7Stats g_stats;

void release_objects() { solver_release(g); }

// The matrix, preconditioner and method for the pattern of the entry list.
PetscErrorCode build(i64 n, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn, std::uint64_t key,
                     double tol, i64 maxit) {
    PetscFunctionBeginUser;
    PetscCall(solver_begin(g, g_choice, neq, nmass));
    PetscCall(block_build(g.m, PetscInt(neq), PetscInt(n / neq), nz, irn, icn, key));
    g_stats.rebuilt += 1;
    // The vectors take their layout from the matrix, so block_build must come first.
    PetscCall(MatCreateVecs(g.m.A, &g.x, &g.b));
    PetscCall(VecDuplicate(g.b, &g.r));
    PetscCall(solver_finish(g, PETSC_COMM_SELF, tol, maxit));
    PetscFunctionReturn(0);
}

PetscErrorCode solve(i64 n, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn, const double* co,
                     const double* b, double* x, double tol, i64 maxit, i64& code, i64& it, double& err) {
    PetscFunctionBeginUser;
    const std::uint64_t key = pattern_key(nz, irn, icn);
    // ready is tested first, so the fields of released objects decide nothing. The last test
    // compares sizes: bs = 3 and nb = 4 match only n = 12.
    if (!g.ready || !same_choice(g.choice, g_choice) || nz != g.m.nz || key != g.m.key || neq != g.neq ||
        nmass != g.nmass || n != i64(g.m.bs) * g.m.nb)
        PetscCall(build(n, neq, nmass, nz, irn, icn, key, tol, maxit));
    // A new tol or maxit does not cause a rebuild, so both are set on every call.
    PetscCall(KSPSetTolerances(g.ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));

    double t0 = 0;
    PetscCall(solver_load(g, co, b, n, g_stats, t0));
    KrylovRun run;
    PetscCall(solver_run(g, g_stats, t0, run));
    if (run.iterated) {
        const PetscScalar* px = nullptr;
        PetscCall(VecGetArrayRead(g.x, &px));
        for (i64 i = 0; i < n; ++i) x[i] = px[i];
        PetscCall(VecRestoreArrayRead(g.x, &px));
    } else {
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
    }
    code = run.code;
    it = run.it;
    err = run.err;
    PetscFunctionReturn(0);
}

}  // namespace

void lineq7_choose(const P7Choice& c) { g_choice = c; }
P7Choice lineq7_choice() { return g_choice; }
const P7Stats& lineq7_stats() { return g_stats; }

void lineq7_release() { release_objects(); }

i64 LINEQ7(i64 n, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn, const double* co, const double* b,
           double* x, double tol, i64 maxit, i64& it, double& err) {
    // Set here because solver_call can return an error without running solve.
    it = 0;
    err = 0.0;
    return solver_call(g_stats, release_objects, [&](i64& code) {
        return solve(n, neq, nmass, nz, irn, icn, co, b, x, tol, maxit, code, it, err);
    });
}

}  // namespace qx
