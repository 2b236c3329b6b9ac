#include "petscsolv/lineq7p.h"

#include <vector>

#include "petscsolv/blockmatrix.h"
#include "petscsolv/krylov.h"

namespace qx {

namespace {

// What lives for the run: rebuilt when the pattern or the numbering changes
// on any rank.  The block matrix holds the rows of the owned elements, the
// solution x the ghost elements' unknowns behind the owned ones.
KrylovSolver g;
i64 g_nown = 0, g_nghost = 0;
std::uint64_t g_key = 0;  // fingerprint of the entry list and the numbering
P7Stats g_stats;

void release_objects() { solver_release(g); }

// The fingerprint of the entry list together with the element numbering.
std::uint64_t solver_key(i64 nown, i64 nloc, const i64* gidx, i64 nz, const i32* irn, const i32* icn) {
    const std::uint64_t map = pattern_key(nloc, gidx, gidx) ^ (std::uint64_t(nown) * 0x9e3779b97f4a7c15ull);
    return pattern_key(nz, irn, icn) ^ (map * 1099511628211ull + 0x632be59bd9b4e019ull);
}

// The matrix, ghosted solution, preconditioner and method (collective).
PetscErrorCode build(MPI_Comm comm, i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz,
                     const i32* irn, const i32* icn, std::uint64_t key, double tol, i64 maxit) {
    PetscFunctionBeginUser;
    PetscCall(solver_begin(g, lineq7_choice(), neq, nmass));
    g_nown = nown;
    g_nghost = nghost;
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

    PetscCall(solver_finish(g, comm, tol, maxit));
    g_key = key;
    PetscFunctionReturn(0);
}

// x (owned and ghost unknowns) all zero.
void zero(double* x, i64 n) {
    for (i64 i = 0; i < n; ++i) x[i] = 0.0;
}

PetscErrorCode solve(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i32* irn,
                     const i32* icn, const double* co, const double* b, double* x, double tol, i64 maxit, i64& code,
                     i64& it, double& err) {
    PetscFunctionBeginUser;
    MPI_Comm comm = PETSC_COMM_WORLD;
    const i64 nloc = nown + nghost;
    const std::uint64_t key = solver_key(nown, nloc, gidx, nz, irn, icn);
    // built again on every rank when anything changed on one
    int changed = (!g.ready || !same_choice(g.choice, lineq7_choice()) || nz != g.m.nz || key != g_key ||
                   neq != g.neq || nmass != g.nmass || nown != g_nown || nghost != g_nghost)
                      ? 1
                      : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &changed, 1, MPI_INT, MPI_MAX, comm));
    if (changed) PetscCall(build(comm, nown, nghost, gidx, neq, nmass, nz, irn, icn, key, tol, maxit));
    PetscCall(KSPSetTolerances(g.ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));

    double t0 = 0;
    PetscCall(solver_load(g, co, b, nown * neq, g_stats, t0));
    KrylovRun run;
    PetscCall(solver_run(g, g_stats, t0, run));
    if (run.iterated) {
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
    } else {
        zero(x, nloc * neq);
    }
    code = run.code;
    it = run.it;
    err = run.err;
    PetscFunctionReturn(0);
}

}  // namespace

const P7Stats& lineq7p_stats() { return g_stats; }

void lineq7p_release() { release_objects(); }

i64 LINEQ7P(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn,
            const double* co, const double* b, double* x, double tol, i64 maxit, i64& it, double& err) {
    it = 0;
    err = 0.0;
    i64 code = solver_call(g_stats, release_objects, [&](i64& c) {
        return solve(nown, nghost, gidx, neq, nmass, nz, irn, icn, co, b, x, tol, maxit, c, it, err);
    });
    // one outcome everywhere (a fault found on one rank alone is checked
    // collectively before any collective call, so every rank gets here);
    // on MPI's own world, which exists also when PETSc failed to start
    MPI_Allreduce(MPI_IN_PLACE, &code, 1, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
    return code;
}

}  // namespace qx
