#include "petscsolv/lineq7.h"

#include <ctime>

#include "petscsolv/blockmatrix.h"
#include "petscsolv/krylov.h"
#include "petscsolv/session.h"
#include "state/stop.h"

namespace qx {

namespace {

// What lives for the run: rebuilt when the pattern changes.
struct Solver {
    P7Choice choice;          // the choice the objects were made for
    BlockMatrix m;
    Cpr cpr;
    KSP ksp = nullptr;
    Vec b = nullptr, x = nullptr, r = nullptr;
    PetscOptions options = nullptr;  // the private options of the AMG and ILU
    i64 neq = 0, nmass = 0;
    bool ready = false;
};

Solver g;
P7Choice g_choice;
P7Stats g_stats;

KrylovTest g_test;

double cpu() { return double(std::clock()) / CLOCKS_PER_SEC; }

void release_objects() {
    if (g.ksp) KSPDestroy(&g.ksp);
    g.ksp = nullptr;
    cpr_destroy(g.cpr);
    for (Vec* v : {&g.b, &g.x, &g.r})
        if (*v) VecDestroy(v);
    block_destroy(g.m);
    krylov_test_destroy(g_test);
    if (g.options) PetscOptionsDestroy(&g.options);
    g.options = nullptr;
    g.ready = false;
}

// The matrix, preconditioner and method for the pattern of the entry list.
PetscErrorCode build(i64 n, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn, std::uint64_t key,
                     double tol, i64 maxit) {
    PetscFunctionBeginUser;
    release_objects();
    g.choice = g_choice;
    g.neq = neq;
    g.nmass = nmass;
    PetscCall(PetscOptionsCreate(&g.options));
    PetscCall(amg_options(g.options));
    PetscCall(block_build(g.m, PetscInt(neq), PetscInt(n / neq), nz, irn, icn, key));
    g_stats.rebuilt += 1;
    PetscCall(MatCreateVecs(g.m.A, &g.x, &g.b));
    PetscCall(VecDuplicate(g.b, &g.r));

    PetscCall(krylov_create(PETSC_COMM_SELF, g.choice.krylov, g.options, g_test, tol, maxit, &g.ksp));
    PetscCall(KSPSetOperators(g.ksp, g.m.A, g.m.A));
    PC pc = nullptr;
    PetscCall(KSPGetPC(g.ksp, &pc));
    PetscCall(precond_configure(pc, g.choice, neq, nmass, g.m, g.cpr, g.options));
    g.ready = true;
    PetscFunctionReturn(0);
}

PetscErrorCode solve(i64 n, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn, const double* co,
                     const double* b, double* x, double tol, i64 maxit, i64& code, i64& it, double& err) {
    PetscFunctionBeginUser;
    const std::uint64_t key = pattern_key(nz, irn, icn);
    if (!g.ready || !same_choice(g.choice, g_choice) || nz != g.m.nz || key != g.m.key || neq != g.neq || nmass != g.nmass ||
        n != i64(g.m.bs) * g.m.nb)
        PetscCall(build(n, neq, nmass, nz, irn, icn, key, tol, maxit));
    PetscCall(KSPSetTolerances(g.ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));

    const double t0 = cpu();
    PetscCall(block_fill(g.m, co));
    g_stats.fill_s = cpu() - t0;
    PetscScalar* pb = nullptr;
    PetscCall(VecGetArrayWrite(g.b, &pb));
    for (i64 i = 0; i < n; ++i) pb[i] = b[i];
    PetscCall(VecRestoreArrayWrite(g.b, &pb));
    PetscReal bnorm = 0;
    PetscCall(VecNorm(g.b, NORM_2, &bnorm));
    it = 0;
    err = 0.0;
    if (bnorm == 0.0) {
        // the solution of a zero right-hand side
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        code = P7_CONVERGED;
        PetscFunctionReturn(0);
    }
    g_test.interrupted = false;
    g_test.bnorm = bnorm;
    // stopped before the iterations: x stays 0, whose residual is b
    if (stop_requested()) {
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        err = 1.0;
        code = P7_INTERRUPTED;
        PetscFunctionReturn(0);
    }
    {
        // a signal during the setup is told at once and honoured after it
        const UninterruptibleCall busy("THE PRECONDITIONER SETUP ON PETSC");
        if (g.choice.precond == P7Precond::cpr && neq > 1) {
            PetscCall(cpr_setup(g.cpr));
            g_stats.decoupled = g.cpr.decoupled;
            g_stats.amg_s = g.cpr.amg_s;
            g_stats.ilu_s = g.cpr.ilu_s;
        }
        PetscCall(KSPSetOperators(g.ksp, g.m.A, g.m.A));
        PetscCall(KSPSetUp(g.ksp));
    }
    const double t1 = cpu();
    g_stats.setup_s = t1 - t0;
    if (stop_requested()) {
        for (i64 i = 0; i < n; ++i) x[i] = 0.0;
        err = 1.0;
        code = P7_INTERRUPTED;
        PetscFunctionReturn(0);
    }
    PetscCall(VecSet(g.x, 0.0));
    PetscCall(KSPSolve(g.ksp, g.b, g.x));
    g_stats.solve_s = cpu() - t1;
    KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
    PetscInt its = 0;
    PetscCall(KSPGetConvergedReason(g.ksp, &reason));
    PetscCall(KSPGetIterationNumber(g.ksp, &its));
    it = i64(its);
    // the true residual of the iterate
    PetscCall(MatMult(g.m.A, g.x, g.r));
    PetscCall(VecAYPX(g.r, -1.0, g.b));
    PetscReal rnorm = 0;
    PetscCall(VecNorm(g.r, NORM_2, &rnorm));
    err = double(rnorm / bnorm);
    const PetscScalar* px = nullptr;
    PetscCall(VecGetArrayRead(g.x, &px));
    for (i64 i = 0; i < n; ++i) x[i] = px[i];
    PetscCall(VecRestoreArrayRead(g.x, &px));
    code = krylov_outcome(reason, g_test.interrupted, err);
    // a failed factorization stays with the preconditioner (its later
    // set-ups on the same pattern would not factorize again): made afresh
    if (code == P7_DIVERGED || code == P7_BREAKDOWN) g.ready = false;
    PetscFunctionReturn(0);
}

}  // namespace

void lineq7_choose(const P7Choice& c) { g_choice = c; }
P7Choice lineq7_choice() { return g_choice; }
const P7Stats& lineq7_stats() { return g_stats; }

void lineq7_release() { release_objects(); }

i64 LINEQ7(i64 n, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn, const double* co, const double* b,
           double* x, double tol, i64 maxit, i64& it, double& err) {
    it = 0;
    err = 0.0;
    g_stats.petsc_error = 0;
    if (!petsc_running()) {
        const int rc = petsc_start();
        if (rc != 0) {
            g_stats.petsc_error = rc;
            return P7_ERROR;
        }
        petsc_on_end(release_objects);
        g_stats.rebuilt = 0;
    }
    i64 code = P7_ERROR;
    const PetscErrorCode rc = solve(n, neq, nmass, nz, irn, icn, co, b, x, tol, maxit, code, it, err);
    if (rc != 0) {
        g_stats.petsc_error = int(rc);
        // objects left half made are made again on the next call
        release_objects();
        return P7_ERROR;
    }
    return code;
}

}  // namespace qx
