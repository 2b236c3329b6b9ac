// Whole-run measurement driver: runs the program in-process on a deck in a
// working directory, as the program itself would (the deck on standard
// input, the report into the file OUTPUT of that directory), then prints
// on its own standard output one line with the sizes, the Newton
// iterations, the CPU seconds of the property updates, assemblies and
// linear solves and the peak resident set size:
//
//   run_deck DECK DIR
//     NEL NCON NEWTON ITERC TOTAL TINPUT TEOS TMULTI TLINEQ MAXRSS_KB
//
// With --solvers the driver then assembles once more at the final state of
// the run (a real Jacobian of the deck, at the last time step) and solves
// that system with the iterative solvers, the direct sparse solver (unless
// --no-direct; in a child process limited to --direct-mb megabytes and
// --direct-s CPU seconds, default 8192 and 600) and, when built with PETSc, PETSc's BiCGStab with block
// ILU(0) on the NEQ x NEQ block matrix, one line per solver:
//
//     SOLVER NAME N NZ ITERATIONS SECONDS SETUP_SECONDS TRUE_RELATIVE_RESIDUAL CONVERSION_SECONDS
//
// and the program's own solver on PETSc (MATSLV = 7) in each variant of its
// method and preconditioner (names P7-...; the iterations are negative
// when the solve did not converge).  A deck without time steps gives the
// Jacobian of the first Newton iteration of its first step instead.
// --no-ours leaves out our iterative solvers.  --jacobian=FILE writes that
// system into FILE (tests/fixtures/jacobian_file.h) for the solve on
// several processes (bench/lineq7p_ranks).  --p7=VARIANT (a name
// without its P7- prefix) runs the deck with that
// variant of the solver on PETSc.
//
// SECONDS is the whole solve from the entry list (ours: conversion,
// factorization, iterations; PETSc: factorization and iterations), SETUP
// the part before the iterations (ours: conversion and factorization;
// PETSc: factorization), CONVERSION ours: the conversion to compressed
// columns alone; PETSc: its block matrix built from the entry list; the
// direct solver: the entries of its factors.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/entry_list.h"
#include "jacobian_file.h"
#include "qxcg22/lineq.h"
#include "qxcg22/quorax.h"
#include "qxcg22/second.h"
#include "petscsolv/lineq7.h"
#include "petscsolv/session.h"
#include "qxf/multi.h"
#include "qxsolv/framework.h"
#include "qxsolv/solvers.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"

#if QX_HAVE_PETSC
#include <petscksp.h>
#endif

using namespace qx;

namespace {

std::FILE* g_out = nullptr;  // the driver's own standard output

void emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), g_out);
    std::fputc('\n', g_out);
    std::fflush(g_out);
}

long peak_rss_kb() {
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) return -1;
    return ru.ru_maxrss;
}

double now() {
    double t = 0;
    SECOND(t);
    return t;
}

// ------------------------------------------------------------ the system

// The assembled system as MULTI leaves it.
using System = EntryList;

void restore(const System& s) {
    std::copy(s.irn.begin(), s.irn.end(), lin.IRN.at(1));
    std::copy(s.icn.begin(), s.icn.end(), lin.ICN.at(1));
    std::copy(s.co.begin(), s.co.end(), lin.CO.at(1));
    std::copy(s.rhs.begin(), s.rhs.end(), lin.R.at(1));
    lin.NZ = s.nz;
}

double true_residual(const System& s, const double* x) {
    std::vector<double> r = s.rhs;
    for (i64 k = 0; k < s.nz; ++k) r[std::size_t(s.irn[k] - 1)] -= s.co[k] * x[s.icn[k] - 1];
    double rn = 0, bn = 0;
    for (i64 i = 0; i < s.n; ++i) {
        rn += r[i] * r[i];
        bn += s.rhs[i] * s.rhs[i];
    }
    return bn > 0 ? std::sqrt(rn / bn) : std::sqrt(rn);
}

void report(const char* name, const System& s, i64 iters, double seconds, double setup, double resid,
            double conversion = -1.0) {
    static const Layout L_SOLVER("('SOLVER ',A,1X,I9,1X,I10,1X,I6,1X,1P,E12.5,1X,E12.5,1X,E12.5,1X,E12.5)");
    emit(wr_text(L_SOLVER, name, s.n, s.nz, iters, seconds, setup, resid, conversion));
}

using Entry = void (*)(i64, const double*, double*, i64, i32*, i32*, double*, double&, i64, i64&, double&, i64&,
                       int, double*, i64, i64*, i64);

// One of our iterative solvers as the driver of the linear solve calls it
// (conversion, factorization and iterations included).
void ours(const char* name, Entry solve, const System& s) {
    // setup alone: conversion to compressed columns and the factorization
    restore(s);
    i64 vec = 0;
    const double ts = now();
    DS2Y(s.n, s.nz, lin.IRN.at(1), lin.ICN.at(1), lin.CO.at(1), lin.IWORK.at(1), NIWORK, lin.RWORK.at(1), NRWORK);
    const double conversion = now() - ts;
    prepare_ilu(s.n, s.nz, lin.IRN.at(1), lin.ICN.at(1), lin.CO.at(1), 11, 7 * s.n, lin.RWORK.at(1), NRWORK,
                lin.IWORK.at(1), NIWORK, vec);
    const double setup = now() - ts;
    restore(s);
    std::vector<double> x(std::size_t(s.n), 0.0);
    double tol = prm.CLOSUR > 0 ? prm.CLOSUR : 1.0e-6;
    i64 it = 0, ierr = 0;
    double err = 0;
    const double t0 = now();
    solve(s.n, lin.R.at(1), x.data(), s.nz, lin.IRN.at(1), lin.ICN.at(1), lin.CO.at(1), tol, lin.NMAXIT, it, err,
          ierr, 0, lin.RWORK.at(1), NRWORK, lin.IWORK.at(1), NIWORK);
    const double t1 = now();
    report(name, s, it, t1 - t0, setup, true_residual(s, x.data()), conversion);
}

// The direct sparse solver through the driver: a fresh analysis with
// factorization and solve, then a factorization with the stored analysis
// and solve (the assembly then leaves its columns in ICN2).  It
// runs in a child process with a limit on its memory and its CPU time, so
// that a factorization too large for the machine ends with a line saying
// so instead of taking the driver down.
void direct(const System& s, long limit_mb, long limit_s) {
    std::fflush(g_out);
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit mem {rlim_t(limit_mb) << 20, rlim_t(limit_mb) << 20};
        setrlimit(RLIMIT_AS, &mem);
        struct rlimit cpu {rlim_t(limit_s), rlim_t(limit_s + 30)};  // SIGXCPU at the soft limit
        setrlimit(RLIMIT_CPU, &cpu);
        prm.MATSLV = 1;
        lin.IREUSE = 0;
        for (int pass = 0; pass < 2; ++pass) {
            restore(s);
            if (lin.IREUSE == 1) std::copy(s.icn.begin(), s.icn.end(), lin.IWORK.at(1));
            const double t0 = now();
            LINEQ();
            const double t1 = now();
            report(pass == 0 ? "LINEQ1-ANALYSE+FACTOR" : "LINEQ1-REFACTOR", s, 1, t1 - t0, -1.0,
                   prm.STEPFAIL == 0 ? true_residual(s, lin.R.at(1)) : -1.0, double(slu.minicn));
        }
        std::fflush(g_out);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return;
    if (WIFSIGNALED(status)) {
        static const Layout L_GAVE_UP("('SOLVER LINEQ1-ANALYSE+FACTOR ',A,' (limits ',I6,' MB, ',I6,' S)')");
        const int sig = WTERMSIG(status);
        emit(wr_text(L_GAVE_UP, sig == SIGXCPU ? "OUT-OF-TIME" : "KILLED", i64(limit_mb), i64(limit_s)));
    }
}

#if QX_HAVE_PETSC
// PETSc's BiCGStab, right preconditioned so that it stops on the
// unpreconditioned relative residual as DLUSTB does, with ILU(0) of the
// NEQ x NEQ block matrix (BAIJ) as preconditioner.
void petsc(const System& s, double tol, i64 maxit) {
    const PetscInt bs = PetscInt(prm.NEQ), nb = PetscInt(s.n / prm.NEQ);
    const double t0 = now();
    // block pattern: the distinct block columns of every block row
    std::vector<std::vector<PetscInt>> cols(static_cast<std::size_t>(nb));
    for (i64 k = 0; k < s.nz; ++k) {
        auto& c = cols[std::size_t((s.irn[k] - 1) / bs)];
        const PetscInt bj = PetscInt((s.icn[k] - 1) / bs);
        if (c.empty() || c.back() != bj) c.push_back(bj);
    }
    std::vector<PetscInt> nnzb(static_cast<std::size_t>(nb));
    for (PetscInt i = 0; i < nb; ++i) {
        auto& c = cols[std::size_t(i)];
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        nnzb[std::size_t(i)] = PetscInt(c.size());
    }
    Mat A;
    MatCreateSeqBAIJ(PETSC_COMM_SELF, bs, PetscInt(s.n), PetscInt(s.n), 0, nnzb.data(), &A);
    for (i64 k = 0; k < s.nz; ++k) {
        const PetscInt r = PetscInt(s.irn[k] - 1), c = PetscInt(s.icn[k] - 1);
        const PetscScalar v = s.co[k];
        MatSetValues(A, 1, &r, 1, &c, &v, ADD_VALUES);
    }
    MatAssemblyBegin(A, MAT_FINAL_ASSEMBLY);
    MatAssemblyEnd(A, MAT_FINAL_ASSEMBLY);
    Vec b, x;
    MatCreateVecs(A, &x, &b);
    PetscScalar* pb = nullptr;
    VecGetArray(b, &pb);
    for (i64 i = 0; i < s.n; ++i) pb[i] = s.rhs[std::size_t(i)];
    VecRestoreArray(b, &pb);
    VecSet(x, 0.0);
    const double t1 = now();

    KSP ksp;
    PC pc;
    KSPCreate(PETSC_COMM_SELF, &ksp);
    KSPSetOperators(ksp, A, A);
    KSPSetType(ksp, KSPBCGS);
    KSPSetPCSide(ksp, PC_RIGHT);
    KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED);
    KSPSetTolerances(ksp, tol, 0.0, PETSC_DEFAULT, PetscInt(maxit));
    KSPGetPC(ksp, &pc);
    PCSetType(pc, PCILU);
    PCFactorSetLevels(pc, 0);
    KSPSetUp(ksp);
    const double t2 = now();
    KSPSolve(ksp, b, x);
    const double t3 = now();
    PetscInt its = 0;
    KSPGetIterationNumber(ksp, &its);
    std::vector<double> xs(std::size_t(s.n));
    const PetscScalar* px = nullptr;
    VecGetArrayRead(x, &px);
    for (i64 i = 0; i < s.n; ++i) xs[std::size_t(i)] = px[i];
    VecRestoreArrayRead(x, &px);
    const double resid = true_residual(s, xs.data());
    // seconds: factorization and iterations; setup: the factorization
    // alone; the last field: the block matrix built from the entry list
    report("PETSC-BCGS-BAIJ-ILU0", s, i64(its), t3 - t1, t2 - t1, resid, t1 - t0);
    KSPDestroy(&ksp);
    VecDestroy(&x);
    VecDestroy(&b);
    MatDestroy(&A);
}
#endif

// The program's solver on PETSc (MATSLV = 7) through its own entry, in
// each variant of its method and preconditioner; setup: the values, the
// decoupling and the AMG and ILU set up; conversion: the block pattern and
// the positions of the entries (built on the first call of a variant).
// The variants of the solver on PETSc that are measured.
struct P7Variant {
    const char* name;
    P7Krylov k;
    P7Precond p;
    bool decouple, temperature, multiplicative;
    P7Choice choice() const {
        P7Choice c;
        c.krylov = k;
        c.precond = p;
        c.cpr.decouple = decouple;
        c.cpr.temperature = temperature;
        c.cpr.multiplicative = multiplicative;
        return c;
    }
};
const P7Variant kP7Variants[] = {
    {"P7-FGMRES-CPR-PT-DEC-MULT", P7Krylov::fgmres, P7Precond::cpr, true, true, true},
    {"P7-FGMRES-CPR-PT-DEC-ADD", P7Krylov::fgmres, P7Precond::cpr, true, true, false},
    {"P7-FGMRES-CPR-PT-NODEC-MULT", P7Krylov::fgmres, P7Precond::cpr, false, true, true},
    {"P7-FGMRES-CPR-PT-NODEC-ADD", P7Krylov::fgmres, P7Precond::cpr, false, true, false},
    {"P7-FGMRES-CPR-P-DEC-MULT", P7Krylov::fgmres, P7Precond::cpr, true, false, true},
    {"P7-FGMRES-CPR-P-DEC-ADD", P7Krylov::fgmres, P7Precond::cpr, true, false, false},
    {"P7-FGMRES-CPR-P-NODEC-MULT", P7Krylov::fgmres, P7Precond::cpr, false, false, true},
    {"P7-FGMRES-CPR-P-NODEC-ADD", P7Krylov::fgmres, P7Precond::cpr, false, false, false},
    {"P7-BCGS-CPR-PT-DEC-MULT", P7Krylov::bicgstab, P7Precond::cpr, true, true, true},
    {"P7-BCGS-CPR-PT-DEC-ADD", P7Krylov::bicgstab, P7Precond::cpr, true, true, false},
    {"P7-BCGS-CPR-P-DEC-MULT", P7Krylov::bicgstab, P7Precond::cpr, true, false, true},
    {"P7-BCGS-CPR-P-DEC-ADD", P7Krylov::bicgstab, P7Precond::cpr, true, false, false},
    {"P7-FGMRES-BILU0", P7Krylov::fgmres, P7Precond::ilu, true, true, true},
    {"P7-BCGS-BILU0", P7Krylov::bicgstab, P7Precond::ilu, true, true, true},
};

// The program's solver on PETSc (MATSLV = 7) through its own entry, in
// each variant of its method and preconditioner; setup: the values, the
// decoupling and the AMG and ILU set up; conversion: the block pattern and
// the positions of the entries (built on the first call of a variant).
// Iterations are negative when the solve did not converge.
void lineq7_variants(const System& s, double tol, i64 maxit) {
    const P7Choice saved = lineq7_choice();
    const i64 nmass = prm.NK < prm.NEQ ? prm.NK : prm.NEQ;
    std::vector<double> x(std::size_t(s.n), 0.0);
    for (const P7Variant& v : kP7Variants) {
        lineq7_choose(v.choice());
        i64 it = 0;
        double err = 0;
        // the first call builds the pattern; the second is the one measured
        double build = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const double t0 = now();
            const i64 code = LINEQ7(s.n, prm.NEQ, nmass, s.nz, s.irn.data(), s.icn.data(), s.co.data(), s.rhs.data(),
                                    x.data(), tol, maxit, it, err);
            const double t1 = now();
            if (pass == 0) {
                build = (t1 - t0) - lineq7_stats().setup_s - lineq7_stats().solve_s;
                continue;
            }
            const P7Stats& st = lineq7_stats();
            report(v.name, s, code == P7_CONVERGED ? it : -it, t1 - t0, st.setup_s, true_residual(s, x.data()), build);
            static const Layout L_PARTS("('P7SETUP ',A,' FILL ',1P,E10.3,' AMG ',E10.3,' ILU ',E10.3)");
            emit(wr_text(L_PARTS, v.name, st.fill_s, st.amg_s, st.ilu_s));
        }
    }
    lineq7_choose(saved);
}

// The state at the end of the run: a new Newton iteration from the last
// converged primary variables, assembled; false when the assembly failed.
bool assemble_last_state() {
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
    prm.ITER = 0;
    prm.KON = 1;
    EOS();
    prm.ITER = 1;
    // a deck without time steps: the first iteration of the first step
    if (prm.DELTEX <= 0.0) prm.DELTEX = prm.DELTEN;
    prm.DTFOR = prm.DELTEX * prm.FOR;
    MULTI();
    if (prm.STEPFAIL != 0) {
        emit("SOLVER assembly failed");
        return false;
    }
    return true;
}

bool write_system(const char* path) {
    const qxjac::Counts c{prm.NEQ, prm.NELA, lin.NZ, prm.NK < prm.NEQ ? prm.NK : prm.NEQ};
    return qxjac::write_jacobian(path, c, lin.IRN.at(1), lin.ICN.at(1), lin.CO.at(1), lin.R.at(1));
}

void solvers(bool with_ours, bool with_direct, long limit_mb, long limit_s) {
    const System s = capture_entries();
    if (with_ours) {
        ours("DSLUCS", DSLUCS, s);
        ours("DLUSTB", DLUSTB, s);
    }
#if QX_HAVE_PETSC
    if (petsc_start() == 0) {
        petsc(s, prm.CLOSUR > 0 ? prm.CLOSUR : 1.0e-6, lin.NMAXIT);
        lineq7_variants(s, prm.CLOSUR > 0 ? prm.CLOSUR : 1.0e-6, lin.NMAXIT);
    }
#endif
    if (with_direct) direct(s, limit_mb, limit_s);
#if QX_HAVE_PETSC
    petsc_end();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: run_deck DECK DIR [--solvers] [--no-direct] [--direct-mb=MB] [--direct-s=S] [--no-ours] [--p7=VARIANT] "
            "[--jacobian=FILE]\n",
                   stderr);
        return 2;
    }
    bool with_solvers = false, with_direct = true, with_ours = true;
    const char* jacobian = nullptr;
    long limit_mb = 8192, limit_s = 600;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--solvers") == 0) with_solvers = true;
        else if (std::strcmp(argv[i], "--no-direct") == 0) with_direct = false;
        else if (std::strcmp(argv[i], "--no-ours") == 0) with_ours = false;
        else if (std::strncmp(argv[i], "--jacobian=", 11) == 0) jacobian = argv[i] + 11;
        else if (std::strncmp(argv[i], "--direct-mb=", 12) == 0) limit_mb = std::atol(argv[i] + 12);
        else if (std::strncmp(argv[i], "--direct-s=", 11) == 0) limit_s = std::atol(argv[i] + 11);
        else if (std::strncmp(argv[i], "--p7=", 5) == 0) {
            bool known = false;
            for (const P7Variant& v : kP7Variants)
                if (std::strcmp(argv[i] + 5, v.name + 3) == 0) {
                    lineq7_choose(v.choice());
                    known = true;
                }
            if (!known) {
                std::fputs("run_deck: unknown --p7 variant\n", stderr);
                return 2;
            }
        }
    }
    const int fd = dup(fileno(stdout));
    g_out = fd >= 0 ? fdopen(fd, "w") : stderr;
    if (chdir(argv[2]) != 0 || !std::freopen(argv[1], "r", stdin) || !std::freopen("OUTPUT", "w", stdout)) {
        std::perror("run_deck");
        return 2;
    }
    const int status = QUORAX();
    if (status != 0) return status;
    const double total = now() - prm.T0;
    static const Layout L_LINE("(I8,1X,I8,1X,I6,1X,I6,1X,1P,5(E12.5,1X),I10)");
    emit(wr_text(L_LINE, prm.NEL, prm.NCON, cyc.NEWTON, prm.ITERC, total, prm.TINPUT, cyc.TEOS, cyc.TMULTI,
                 cyc.TLINEQ, i64(peak_rss_kb())));
    if ((with_solvers || jacobian) && assemble_last_state()) {
        if (jacobian && !write_system(jacobian)) {
            std::perror("run_deck: --jacobian");
            return 2;
        }
        if (with_solvers) solvers(with_ours, with_direct, limit_mb, limit_s);
    }
    flush_all();
    return 0;
}
