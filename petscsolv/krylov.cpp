/*
 * Makes, feeds, runs and releases the PETSc objects held in a KrylovSolver. solver_begin clears
 * the earlier objects, the caller then makes the block matrix and the vectors, and solver_finish
 * adds the method and the preconditioner. After that a solve is solver_load followed by
 * solver_run, which goes through krylov_solve. A KrylovTest links krylov_solve with the
 * convergence test: the first sets bnorm and clears the interrupted flag, the second reads the
 * norm and raises the flag, and krylov_outcome turns the result into a code.
 */
#include "petscsolv/krylov.h"

#include <cmath>

namespace qx {

namespace {

// The default test; after each iteration that has not converged the solve
// is shown and ends early once the run is to stop on any rank (the test
// runs at the same iteration on every rank, so the reduction is matched).
PetscErrorCode converged_or_stopped(KSP ksp, PetscInt it, PetscReal rnorm, KSPConvergedReason* reason, void* ctx) {
    PetscFunctionBeginUser;
    KrylovTest& t = *static_cast<KrylovTest*>(ctx);
    PetscCall(KSPConvergedDefault(ksp, it, rnorm, reason, t.dflt));
    // Iteration 0 is left out because krylov_solve has looked at the stop flag just before
    // KSPSolve. A solve that the default test has already ended keeps its own reason.
    if (*reason == KSP_CONVERGED_ITERATING && it > 0) {
        int stop = solve_interrupted(i64(it), t.bnorm > 0 ? double(rnorm / t.bnorm) : double(rnorm)) ? 1 : 0;
        MPI_Comm comm = PETSC_COMM_SELF;
        PetscCall(PetscObjectGetComm((PetscObject)ksp, &comm));
        PetscMPIInt size = 1;
        PetscCallMPI(MPI_Comm_size(comm, &size));
        // The maximum of 0/1 flags is a logical or: flags 0, 1, 0 give 1 on every rank, so all
        // leave at the same iteration.
        if (size > 1) PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &stop, 1, MPI_INT, MPI_MAX, comm));
        if (stop) {
            // PETSc only sees a negative reason, which ends KSPSolve. This flag lets
            // krylov_outcome tell a stop from a real breakdown.
            t.interrupted = true;
            *reason = KSP_DIVERGED_BREAKDOWN;
        }
    }
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode krylov_create(MPI_Comm comm, P7Krylov kind, PetscOptions o, KrylovTest& t, double tol, i64 maxit,
                             KSP* ksp) {
    PetscFunctionBeginUser;
    PetscCall(KSPCreate(comm, ksp));
    PetscCall(PetscObjectSetOptions((PetscObject)*ksp, o));
    if (kind == P7Krylov::bicgstab) {
        PetscCall(KSPSetType(*ksp, KSPBCGS));
    } else {
        PetscCall(KSPSetType(*ksp, KSPFGMRES));
        PetscCall(KSPGMRESSetRestart(*ksp, 30));
    }
    // With right preconditioning the residual of the method is that of A x = b itself, so tol
    // applies to the same quantity as the true residual computed after the solve.
    PetscCall(KSPSetPCSide(*ksp, PC_RIGHT));
    PetscCall(KSPSetNormType(*ksp, KSP_NORM_UNPRECONDITIONED));
    PetscCall(KSPSetTolerances(*ksp, tol, PETSC_DEFAULT, PETSC_DEFAULT, PetscInt(maxit)));
    PetscCall(KSPSetInitialGuessNonzero(*ksp, PETSC_FALSE));
    PetscCall(KSPConvergedDefaultCreate(&t.dflt));
    // ksp keeps the address of t, so t must outlive it. No destroy routine is passed: the default
    // context in t.dflt is released by krylov_test_destroy instead.
    PetscCall(KSPSetConvergenceTest(*ksp, converged_or_stopped, &t, nullptr));
    PetscFunctionReturn(0);
}

void krylov_test_destroy(KrylovTest& t) {
    if (t.dflt) KSPConvergedDefaultDestroy(t.dflt);
    t.dflt = nullptr;
}

bool stop_everywhere(MPI_Comm comm) {
    int stop = stop_requested() ? 1 : 0;
    int size = 1;
    MPI_Comm_size(comm, &size);
    if (size > 1) MPI_Allreduce(MPI_IN_PLACE, &stop, 1, MPI_INT, MPI_MAX, comm);
    return stop != 0;
}

PetscErrorCode amg_options(PetscOptions o) {
    PetscFunctionBeginUser;
    // A limit of one iteration with a zero tolerance makes each application exactly one cycle,
    // whatever the residual. The values stay in o and reach only objects that were given o.
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_max_iter", "1"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_tol", "0.0"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_coarsen_type", "HMIS"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_interp_type", "ext+i"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_P_max", "4"));
    PetscCall(PetscOptionsSetValue(o, "-pc_hypre_boomeramg_strong_threshold", "0.5"));
    PetscFunctionReturn(0);
}

PetscErrorCode krylov_solve(KSP ksp, Mat A, Cpr* cpr, Vec b, Vec x, Vec r, KrylovTest& t, P7Stats& st, double t0,
                            KrylovRun& run) {
    PetscFunctionBeginUser;
    // The fresh run carries P7_ERROR, so a PetscCall that returns early leaves no earlier outcome
    // behind.
    run = KrylovRun{};
    MPI_Comm comm = PETSC_COMM_SELF;
    PetscCall(PetscObjectGetComm((PetscObject)ksp, &comm));
    PetscReal bnorm = 0;
    PetscCall(VecNorm(b, NORM_2, &bnorm));
    // Leaving here also keeps bnorm out of the division for run.err below. x is not touched;
    // iterated stays false, which tells the caller to write zeros.
    if (bnorm == 0.0) {
        // the solution of a zero right-hand side
        run.code = P7_CONVERGED;
        PetscFunctionReturn(0);
    }
    t.interrupted = false;
    t.bnorm = bnorm;
    // stopped before the iterations: x stays 0, whose residual is b
    if (stop_everywhere(comm)) {
        run.err = 1.0;
        run.code = P7_INTERRUPTED;
        PetscFunctionReturn(0);
    }
    {
        // a signal during the setup is told at once and honoured after it
        const UninterruptibleCall busy("THE PRECONDITIONER SETUP ON PETSC");
        if (cpr) {
            // The shell preconditioner has no set-up routine of its own, so KSPSetUp would not
            // refresh its two stages. They must take the new matrix values here, before the
            // iterations.
            PetscCall(cpr_setup(*cpr));
            st.decoupled = cpr->decoupled;
            st.amg_s = cpr->amg_s;
            st.ilu_s = cpr->ilu_s;
        }
        PetscCall(KSPSetOperators(ksp, A, A));
        PetscCall(KSPSetUp(ksp));
    }
    const double t1 = cpu_seconds();
    // t0 precedes the fill, so fill_s is a part of setup_s and must not be added to it: a fill
    // from 10.0 to 10.3 and a set-up ending at 12.0 give 0.3 and 2.0.
    st.setup_s = t1 - t0;
    if (stop_everywhere(comm)) {
        run.err = 1.0;
        run.code = P7_INTERRUPTED;
        PetscFunctionReturn(0);
    }
    PetscCall(VecSet(x, 0.0));
    PetscCall(KSPSolve(ksp, b, x));
    st.solve_s = cpu_seconds() - t1;
    KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
    PetscInt its = 0;
    PetscCall(KSPGetConvergedReason(ksp, &reason));
    PetscCall(KSPGetIterationNumber(ksp, &its));
    run.it = i64(its);
    // the true residual of the iterate
    PetscCall(MatMult(A, x, r));
    // VecAYPX forms r = -1 * r + b, that is b - A x. With b = 4 and A x = 3.9 in a single unknown,
    // r is 0.1 and err 0.025.
    PetscCall(VecAYPX(r, -1.0, b));
    PetscReal rnorm = 0;
    PetscCall(VecNorm(r, NORM_2, &rnorm));
    run.err = double(rnorm / bnorm);
    run.code = krylov_outcome(reason, t.interrupted, run.err);
    run.iterated = true;
    PetscFunctionReturn(0);
}

// Works on a partly made solver too, since null handles are skipped. The method goes first because
// it refers to the preconditioner context, the matrix and the test released after it.
void solver_release(KrylovSolver& s) {
    if (s.ksp) KSPDestroy(&s.ksp);
    s.ksp = nullptr;
    cpr_destroy(s.cpr);
    for (Vec* v : {&s.b, &s.x, &s.r})
        if (*v) VecDestroy(v);
    block_destroy(s.m);
    krylov_test_destroy(s.test);
    if (s.options) PetscOptionsDestroy(&s.options);
    s.options = nullptr;
    s.ready = false;
}

PetscErrorCode solver_begin(KrylovSolver& s, const P7Choice& choice, i64 neq, i64 nmass) {
    PetscFunctionBeginUser;
    solver_release(s);
    s.choice = choice;
    s.neq = neq;
    s.nmass = nmass;
    PetscCall(PetscOptionsCreate(&s.options));
    PetscCall(amg_options(s.options));
    PetscFunctionReturn(0);
}

PetscErrorCode solver_finish(KrylovSolver& s, MPI_Comm comm, double tol, i64 maxit) {
    PetscFunctionBeginUser;
    PetscCall(krylov_create(comm, s.choice.krylov, s.options, s.test, tol, maxit, &s.ksp));
    PetscCall(KSPSetOperators(s.ksp, s.m.A, s.m.A));
    PC pc = nullptr;
    PetscCall(KSPGetPC(s.ksp, &pc));
    PetscCall(precond_configure(pc, s.choice, s.neq, s.nmass, s.m, s.cpr, s.options));
    // Set last: an error in a step above returns early and leaves ready false, so the next call
    // builds again.
    s.ready = true;
    PetscFunctionReturn(0);
}

PetscErrorCode solver_load(KrylovSolver& s, const double* co, const double* b, i64 nb, P7Stats& st, double& t0) {
    PetscFunctionBeginUser;
    t0 = cpu_seconds();
    PetscCall(block_fill(s.m, co));
    st.fill_s = cpu_seconds() - t0;
    PetscScalar* pb = nullptr;
    // Write access does not promise the old contents, so nb must be the full local length of s.b.
    PetscCall(VecGetArrayWrite(s.b, &pb));
    for (i64 i = 0; i < nb; ++i) pb[i] = b[i];
    PetscCall(VecRestoreArrayWrite(s.b, &pb));
    PetscFunctionReturn(0);
}

PetscErrorCode solver_run(KrylovSolver& s, P7Stats& st, double t0, KrylovRun& run) {
    PetscFunctionBeginUser;
    // Mirrors precond_configure, which lays out s.cpr only for the two-stage choice with more than
    // one equation per element. The two conditions must change together.
    Cpr* cpr = s.choice.precond == P7Precond::cpr && s.neq > 1 ? &s.cpr : nullptr;
    PetscCall(krylov_solve(s.ksp, s.m.A, cpr, s.b, s.x, s.r, s.test, st, t0, run));
    if (run.code == P7_DIVERGED || run.code == P7_BREAKDOWN) s.ready = false;
    PetscFunctionReturn(0);
}

// A field added to the choice must be compared here, or a change of it would keep the old objects.
// The cpr switches count even when another preconditioner is chosen.
bool same_choice(const P7Choice& a, const P7Choice& b) {
    return a.krylov == b.krylov && a.precond == b.precond && a.cpr.decouple == b.cpr.decouple &&
           a.cpr.temperature == b.cpr.temperature && a.cpr.multiplicative == b.cpr.multiplicative;
}

PetscErrorCode precond_configure(PC pc, const P7Choice& choice, i64 neq, i64 nmass, const BlockMatrix& m, Cpr& cpr,
                                 PetscOptions o) {
    PetscFunctionBeginUser;
    PetscCall(PetscObjectSetOptions((PetscObject)pc, o));
    P7Precond pre = choice.precond;
    if (neq == 1 && pre == P7Precond::cpr) pre = P7Precond::amg;  // one unknown per element: AMG itself
    if (pre == P7Precond::cpr) {
        // pressure first; temperature last when there is a heat balance
        PetscInt field[2] = {0, PetscInt(neq - 1)};
        // With neq = 3 and nmass = 2 the fields are 0 and 2 and nf is 2; with neq = nmass = 2
        // there is no heat equation, nf is 1 and only field[0] counts.
        const PetscInt nf = (nmass < neq && choice.cpr.temperature) ? 2 : 1;
        cpr.choice = choice.cpr;
        PetscCall(cpr_create(cpr, m, nf, field, PetscInt(nmass), o));
        PetscCall(PCSetType(pc, PCSHELL));
        PetscCall(PCShellSetContext(pc, &cpr));
        PetscCall(PCShellSetApply(pc, cpr_apply));
        PetscCall(PCShellSetName(pc, "constrained residual: AMG on P(,T), then block ILU(0)"));
    } else if (pre == P7Precond::ilu) {
        PetscCall(block_ilu(pc, m));
    } else {
        PetscCall(PCSetType(pc, PCHYPRE));
        PetscCall(PCHYPRESetType(pc, "boomeramg"));
        PetscCall(PCSetFromOptions(pc));
    }
    PetscFunctionReturn(0);
}

// The interrupted flag is tested first because the convergence test reports a stop as a breakdown.
// A positive reason still counts as diverged when the true residual is infinite or NaN.
i64 krylov_outcome(KSPConvergedReason reason, bool interrupted, double err) {
    if (interrupted) return P7_INTERRUPTED;
    if (reason > 0) return std::isfinite(err) ? P7_CONVERGED : P7_DIVERGED;
    if (reason == KSP_DIVERGED_ITS) return P7_LIMIT;
    if (reason == KSP_DIVERGED_BREAKDOWN || reason == KSP_DIVERGED_BREAKDOWN_BICG) return P7_BREAKDOWN;
    return P7_DIVERGED;
}

}  // namespace qx
