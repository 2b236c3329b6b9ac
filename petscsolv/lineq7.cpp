#include "petscsolv/lineq7.h"

#include <cmath>
#include <ctime>

#include "petscsolv/blockmatrix.h"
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

struct TestContext {
    void* dflt = nullptr;
    PetscReal bnorm = 0;  // ||b||, for the error estimate shown
    bool interrupted = false;
};
TestContext g_test;

double cpu() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The default test; after each iteration that has not converged the solve
// is shown and ends early once the run is to stop.
PetscErrorCode converged_or_stopped(KSP ksp, PetscInt it, PetscReal rnorm, KSPConvergedReason* reason, void* ctx) {
    PetscFunctionBeginUser;
    TestContext& t = *static_cast<TestContext*>(ctx);
    PetscCall(KSPConvergedDefault(ksp, it, rnorm, reason, t.dflt));
    if (*reason == KSP_CONVERGED_ITERATING && it > 0 &&
        solve_interrupted(i64(it), t.bnorm > 0 ? double(rnorm / t.bnorm) : double(rnorm))) {
        t.interrupted = true;
        *reason = KSP_DIVERGED_BREAKDOWN;
    }
    PetscFunctionReturn(0);
}

void release_objects() {
    if (g.ksp) KSPDestroy(&g.ksp);
    g.ksp = nullptr;
    cpr_destroy(g.cpr);
    for (Vec* v : {&g.b, &g.x, &g.r})
        if (*v) VecDestroy(v);
    block_destroy(g.m);
    if (g_test.dflt) KSPConvergedDefaultDestroy(g_test.dflt);
    g_test.dflt = nullptr;
    if (g.options) PetscOptionsDestroy(&g.options);
    g.options = nullptr;
    g.ready = false;
}

// The options of the AMG cycle (one V-cycle of BoomerAMG, HMIS coarsening
// with extended interpolation, a strength threshold for 3-D problems).
PetscErrorCode amg_options(PetscOptions o) {
    PetscFunctionBeginUser;
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_max_iter", "1"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_tol", "0.0"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_coarsen_type", "HMIS"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_interp_type", "ext+i"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_P_max", "4"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_strong_threshold", "0.5"));
    PetscFunctionReturn(0);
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

    PetscCall(KSPCreate(PETSC_COMM_SELF, &g.ksp));
    PetscCall(PetscObjectSetOptions((PetscObject)g.ksp, g.options));
    if (g.choice.krylov == P7Krylov::bicgstab) {
        PetscCall(KSPSetType(g.ksp, KSPBCGS));
    } else {
        PetscCall(KSPSetType(g.ksp, KSPFGMRES));
        PetscCall(KSPGMRESSetRestart(g.ksp, 30));
    }
    PetscCall(KSPSetPCSide(g.ksp, PC_RIGHT));
    PetscCall(KSPSetNormType(g.ksp, KSP_NORM_UNPRECONDITIONED));
    PetscCall(KSPSetTolerances(g.ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));
    PetscCall(KSPSetInitialGuessNonzero(g.ksp, PETSC_FALSE));
    PetscCall(KSPConvergedDefaultCreate(&g_test.dflt));
    PetscCall(KSPSetConvergenceTest(g.ksp, converged_or_stopped, &g_test, nullptr));
    PetscCall(KSPSetOperators(g.ksp, g.m.A, g.m.A));
    PC pc = nullptr;
    PetscCall(KSPGetPC(g.ksp, &pc));
    PetscCall(PetscObjectSetOptions((PetscObject)pc, g.options));
    P7Precond pre = g.choice.precond;
    if (neq == 1 && pre == P7Precond::cpr) pre = P7Precond::amg;  // one unknown per element: AMG itself
    if (pre == P7Precond::cpr) {
        // pressure first; temperature last when there is a heat balance
        PetscInt field[2] = {0, PetscInt(neq - 1)};
        const PetscInt nf = (nmass < neq && g.choice.cpr.temperature) ? 2 : 1;
        g.cpr.choice = g.choice.cpr;
        PetscCall(cpr_create(g.cpr, g.m, nf, field, PetscInt(nmass), g.options));
        PetscCall(PCSetType(pc, PCSHELL));
        PetscCall(PCShellSetContext(pc, &g.cpr));
        PetscCall(PCShellSetApply(pc, cpr_apply));
        PetscCall(PCShellSetName(pc, "constrained residual: AMG on P(,T), then block ILU(0)"));
    } else if (pre == P7Precond::ilu) {
        PetscCall(PCSetType(pc, PCILU));
        PetscCall(PCFactorSetLevels(pc, 0));
    } else {
        PetscCall(PCSetType(pc, PCHYPRE));
        PetscCall(PCHYPRESetType(pc, "boomeramg"));
        PetscCall(PCSetFromOptions(pc));
    }
    g.ready = true;
    PetscFunctionReturn(0);
}

PetscErrorCode solve(i64 n, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn, const double* co,
                     const double* b, double* x, double tol, i64 maxit, i64& code, i64& it, double& err) {
    PetscFunctionBeginUser;
    const std::uint64_t key = pattern_key(nz, irn, icn);
    const bool same_choice = g.choice.krylov == g_choice.krylov && g.choice.precond == g_choice.precond &&
                             g.choice.cpr.decouple == g_choice.cpr.decouple &&
                             g.choice.cpr.temperature == g_choice.cpr.temperature &&
                             g.choice.cpr.multiplicative == g_choice.cpr.multiplicative;
    if (!g.ready || !same_choice || nz != g.m.nz || key != g.m.key || neq != g.neq || nmass != g.nmass ||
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
    if (g_test.interrupted) code = P7_INTERRUPTED;
    else if (reason > 0) code = std::isfinite(err) ? P7_CONVERGED : P7_DIVERGED;
    else if (reason == KSP_DIVERGED_ITS) code = P7_LIMIT;
    else if (reason == KSP_DIVERGED_BREAKDOWN || reason == KSP_DIVERGED_BREAKDOWN_BICG) code = P7_BREAKDOWN;
    else code = P7_DIVERGED;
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
