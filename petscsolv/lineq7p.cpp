#include "petscsolv/lineq7p.h"

#include <ctime>
#include <vector>

#include "petscsolv/blockmatrix.h"
#include "petscsolv/krylov.h"
#include "petscsolv/session.h"

namespace qx {

namespace {

// What lives for the run: rebuilt when the pattern or the numbering changes
// on any rank.
struct Solver {
    P7Choice choice;          // the choice the objects were made for
    BlockMatrix m;            // the rows of the owned elements
    Cpr cpr;
    KSP ksp = nullptr;
    Vec b = nullptr, r = nullptr;
    Vec x = nullptr;          // with the ghost elements' unknowns behind the owned ones
    PetscOptions options = nullptr;  // the private options of the AMG and ILU
    i64 neq = 0, nmass = 0, nown = 0, nghost = 0;
    std::uint64_t key = 0;    // fingerprint of the entry list and the numbering
    bool ready = false;
};

Solver g;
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

// The fingerprint of the entry list together with the element numbering.
std::uint64_t solver_key(i64 nown, i64 nloc, const i64* gidx, i64 nz, const i64* irn, const i64* icn) {
    const std::uint64_t map = pattern_key(nloc, gidx, gidx) ^ (std::uint64_t(nown) * 0x9e3779b97f4a7c15ull);
    return pattern_key(nz, irn, icn) ^ (map * 1099511628211ull + 0x632be59bd9b4e019ull);
}

// The matrix, ghosted solution, preconditioner and method (collective).
PetscErrorCode build(MPI_Comm comm, i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz,
                     const i64* irn, const i64* icn, std::uint64_t key, double tol, i64 maxit) {
    PetscFunctionBeginUser;
    release_objects();
    g.choice = lineq7_choice();
    g.neq = neq;
    g.nmass = nmass;
    g.nown = nown;
    g.nghost = nghost;
    PetscCall(PetscOptionsCreate(&g.options));
    PetscCall(amg_options(g.options));
    PetscCall(block_build_owned(g.m, comm, PetscInt(neq), PetscInt(nown), PetscInt(nown + nghost), gidx, nz, irn,
                                icn, key));
    g_stats.rebuilt += 1;
    // the ghost elements' unknowns come back through the solution vector
    std::vector<PetscInt> ghosts(static_cast<std::size_t>(nghost));
    for (i64 n = 0; n < nghost; ++n) ghosts[std::size_t(n)] = PetscInt(gidx[nown + n]);
    PetscCall(VecCreateGhostBlock(comm, PetscInt(neq), PetscInt(nown * neq), PETSC_DETERMINE, PetscInt(nghost),
                                  ghosts.data(), &g.x));
    PetscCall(MatCreateVecs(g.m.A, nullptr, &g.b));
    PetscCall(VecDuplicate(g.b, &g.r));

    PetscCall(krylov_create(comm, g.choice.krylov, g.options, g_test, tol, maxit, &g.ksp));
    PetscCall(KSPSetOperators(g.ksp, g.m.A, g.m.A));
    PC pc = nullptr;
    PetscCall(KSPGetPC(g.ksp, &pc));
    PetscCall(precond_configure(pc, g.choice, neq, nmass, g.m, g.cpr, g.options));
    g.key = key;
    g.ready = true;
    PetscFunctionReturn(0);
}

// x (owned and ghost unknowns) all zero.
void zero(double* x, i64 n) {
    for (i64 i = 0; i < n; ++i) x[i] = 0.0;
}

PetscErrorCode solve(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i64* irn,
                     const i64* icn, const double* co, const double* b, double* x, double tol, i64 maxit, i64& code,
                     i64& it, double& err) {
    PetscFunctionBeginUser;
    MPI_Comm comm = PETSC_COMM_WORLD;
    const i64 nloc = nown + nghost;
    const std::uint64_t key = solver_key(nown, nloc, gidx, nz, irn, icn);
    // built again on every rank when anything changed on one
    int changed = (!g.ready || !same_choice(g.choice, lineq7_choice()) || nz != g.m.nz || key != g.key ||
                   neq != g.neq || nmass != g.nmass || nown != g.nown || nghost != g.nghost)
                      ? 1
                      : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &changed, 1, MPI_INT, MPI_MAX, comm));
    if (changed) PetscCall(build(comm, nown, nghost, gidx, neq, nmass, nz, irn, icn, key, tol, maxit));
    PetscCall(KSPSetTolerances(g.ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));

    const double t0 = cpu();
    PetscCall(block_fill(g.m, co));
    g_stats.fill_s = cpu() - t0;
    PetscScalar* pb = nullptr;
    PetscCall(VecGetArrayWrite(g.b, &pb));
    for (i64 i = 0; i < nown * neq; ++i) pb[i] = b[i];
    PetscCall(VecRestoreArrayWrite(g.b, &pb));
    PetscReal bnorm = 0;
    PetscCall(VecNorm(g.b, NORM_2, &bnorm));
    it = 0;
    err = 0.0;
    if (bnorm == 0.0) {
        // the solution of a zero right-hand side
        zero(x, nloc * neq);
        code = P7_CONVERGED;
        PetscFunctionReturn(0);
    }
    g_test.interrupted = false;
    g_test.bnorm = bnorm;
    // stopped before the iterations: x stays 0, whose residual is b
    if (stop_everywhere(comm)) {
        zero(x, nloc * neq);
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
    if (stop_everywhere(comm)) {
        zero(x, nloc * neq);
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
    // the owned unknowns, then those of the ghosts from their owners
    PetscCall(VecGhostUpdateBegin(g.x, INSERT_VALUES, SCATTER_FORWARD));
    PetscCall(VecGhostUpdateEnd(g.x, INSERT_VALUES, SCATTER_FORWARD));
    Vec local = nullptr;
    PetscCall(VecGhostGetLocalForm(g.x, &local));
    const PetscScalar* px = nullptr;
    PetscCall(VecGetArrayRead(local, &px));
    for (i64 i = 0; i < nloc * neq; ++i) x[i] = px[i];
    PetscCall(VecRestoreArrayRead(local, &px));
    PetscCall(VecGhostRestoreLocalForm(g.x, &local));
    code = krylov_outcome(reason, g_test.interrupted, err);
    // a failed factorization stays with the preconditioner (its later
    // set-ups on the same pattern would not factorize again): made afresh
    if (code == P7_DIVERGED || code == P7_BREAKDOWN) g.ready = false;
    PetscFunctionReturn(0);
}

}  // namespace

const P7Stats& lineq7p_stats() { return g_stats; }

void lineq7p_release() { release_objects(); }

i64 LINEQ7P(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn,
            const double* co, const double* b, double* x, double tol, i64 maxit, i64& it, double& err) {
    it = 0;
    err = 0.0;
    g_stats.petsc_error = 0;
    if (!petsc_running()) {
        const int rc = petsc_start();
        if (rc != 0) {
            g_stats.petsc_error = rc;
            return P7_ERROR;
        }
        g_stats.rebuilt = 0;
    }
    petsc_on_end(release_objects);
    i64 code = P7_ERROR;
    const PetscErrorCode rc =
        solve(nown, nghost, gidx, neq, nmass, nz, irn, icn, co, b, x, tol, maxit, code, it, err);
    if (rc != 0) {
        g_stats.petsc_error = int(rc);
        // objects left half made are made again on the next call
        release_objects();
        code = P7_ERROR;
    }
    // one outcome everywhere (a fault found on one rank alone is checked
    // collectively before any collective call, so every rank gets here)
    MPI_Allreduce(MPI_IN_PLACE, &code, 1, MPI_INT64_T, MPI_MAX, PETSC_COMM_WORLD);
    return code;
}

}  // namespace qx
