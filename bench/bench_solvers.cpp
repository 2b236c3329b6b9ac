// The iterative solvers on a Jacobian-shaped system at the largest capacity
// of the build (3-D grid of MNEL elements, NEQ = 6), and, in the same run,
// Eigen's BiCGSTAB with IncompleteLUT on the same system, all to the same
// true relative residual ||b - A x|| / ||b||.
//
// Each timed solve starts from the entry list as the assembly leaves it:
// ours convert it in place, factor and iterate; Eigen builds its matrix
// from the triplets, factors and iterates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "qxsolv/framework.h"
#include "qxsolv/solvers.h"
#include "state/capacity.h"
#include "solvers_grid.h"

#if QX_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#endif

using namespace qx;

namespace {

constexpr double kTarget = 1.0e-7;  // true relative residual to reach

// The largest 3-D grid of MNEL elements with a 1 : 1 : 1.5 shape; the
// coupling is the strength of the connection blocks against the
// accumulation blocks (it grows with the time step).
qxgrid::System make_problem(double coupling) {
    int nx = int(std::cbrt(double(MNEL) / 1.5));
    while (nx > 1 && nx * nx * 2 > MNEL) --nx;
    const int nz = int(MNEL / (i64(nx) * nx));
    return qxgrid::make_grid(
        {.nx = nx, .ny = nx, .nz = nz, .neq = 6, .seed = 2024, .coupling = coupling, .conserve = 1.0});
}

const qxgrid::System& problem(i64 coupling) {
    static std::map<i64, qxgrid::System> cache;
    auto it = cache.find(coupling);
    if (it == cache.end()) it = cache.emplace(coupling, make_problem(double(coupling))).first;
    return it->second;
}

using qxgrid::true_residual;

// The solver arrays at the largest capacity of the build.
struct Arrays : qxgrid::SolverArrays {
    Arrays() : SolverArrays(MPRIM, MNZ) {}
};

using Entry = qxgrid::SolverEntry;

struct Outcome {
    i64 it = 0, ierr = 0;
    double err = 0, resid = 0;
};

Outcome solve_once(Entry entry, Arrays& w, const qxgrid::System& s, double tol) {
    w.load(s);
    Outcome o;
    entry(s.n(), s.rhs.data(), w.x.data(), s.nz(), w.ia.data(), w.ja.data(), w.a.data(), tol, 100000, o.it, o.err,
          o.ierr, 0, w.rwork.data(), NRWORK, w.iwork.data(), NIWORK);
    o.resid = true_residual(s, w.x.data());
    return o;
}

// The stopping tolerance that makes the solver reach the target residual
// (CGS stops on the preconditioned residual, so it may need a smaller one).
double calibrated_tol(Entry entry, Arrays& w, const qxgrid::System& s) {
    double tol = kTarget;
    for (int i = 0; i < 40; ++i) {
        if (solve_once(entry, w, s, tol).resid <= kTarget) return tol;
        tol *= 0.5;
    }
    return tol;
}

void run_ours(benchmark::State& state, Entry entry) {
    const qxgrid::System& s = problem(state.range(0));
    static Arrays w;
    const double tol = calibrated_tol(entry, w, s);
    Outcome o;
    for (auto _ : state) {
        state.PauseTiming();
        w.load(s);
        state.ResumeTiming();
        o = Outcome{};
        double t = tol;
        entry(s.n(), s.rhs.data(), w.x.data(), s.nz(), w.ia.data(), w.ja.data(), w.a.data(), t, 100000, o.it, o.err,
              o.ierr, 0, w.rwork.data(), NRWORK, w.iwork.data(), NIWORK);
        benchmark::DoNotOptimize(w.x.data());
    }
    state.counters["N"] = double(s.n());
    state.counters["NZ"] = double(s.nz());
    state.counters["iterations"] = double(o.it);
    state.counters["IERR"] = double(o.ierr);
    state.counters["tol"] = tol;
    state.counters["residual"] = true_residual(s, w.x.data());
}

void BM_DSLUCS(benchmark::State& state) { run_ours(state, DSLUCS); }
void BM_DLUSTB(benchmark::State& state) { run_ours(state, DLUSTB); }
BENCHMARK(BM_DSLUCS)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DLUSTB)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Conversion and incomplete factorization alone.
void BM_Setup_ILU0(benchmark::State& state) {
    const qxgrid::System& s = problem(10);
    static Arrays w;
    for (auto _ : state) {
        state.PauseTiming();
        w.load(s);
        state.ResumeTiming();
        i64 vec = 0;
        benchmark::DoNotOptimize(prepare_ilu(s.n(), s.nz(), w.ia.data(), w.ja.data(), w.a.data(), 11, 7 * s.n(),
                                             w.rwork.data(), NRWORK, w.iwork.data(), NIWORK, vec));
    }
}
BENCHMARK(BM_Setup_ILU0)->Unit(benchmark::kMillisecond);

// The conversion to compressed columns alone: through the scratch lists of
// the workspaces (Arg 1, as the solvers do it) or in place, with only the
// 2n+2 integers the sort needs (Arg 0).
void BM_Convert_DS2Y(benchmark::State& state) {
    const qxgrid::System& s = problem(10);
    static Arrays w;
    const bool scratch = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.load(s);
        state.ResumeTiming();
        benchmark::DoNotOptimize(DS2Y(s.n(), s.nz(), w.ia.data(), w.ja.data(), w.a.data(), w.iwork.data(),
                                      scratch ? NIWORK : 2 * s.n() + 2, w.rwork.data(), scratch ? NRWORK : 0));
    }
}
BENCHMARK(BM_Convert_DS2Y)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The operators of one iteration: product with the matrix and
// preconditioner solve, on the converted matrix and its factors.
struct Factored {
    Arrays w;
    std::vector<double> x, y;
    Factored() {
        const qxgrid::System& s = problem(1000);
        w.load(s);
        i64 vec = 0;
        prepare_ilu(s.n(), s.nz(), w.ia.data(), w.ja.data(), w.a.data(), 11, 7 * s.n(), w.rwork.data(), NRWORK,
                    w.iwork.data(), NIWORK, vec);
        x.assign(size_t(s.n()), 1.0);
        y.assign(size_t(s.n()), 0.0);
    }
};
Factored& factored() {
    static Factored f;
    return f;
}
void BM_Op_DSMV(benchmark::State& state) {
    Factored& f = factored();
    const i64 n = problem(1000).n(), nz = problem(1000).nz();
    for (auto _ : state) {
        DSMV(n, f.x.data(), f.y.data(), nz, f.w.ia.data(), f.w.ja.data(), f.w.a.data());
        benchmark::DoNotOptimize(f.y.data());
    }
}
void BM_Op_DSLUI(benchmark::State& state) {
    Factored& f = factored();
    const i64 n = problem(1000).n();
    for (auto _ : state) {
        DSLUI(n, f.x.data(), f.y.data(), f.w.rwork.data(), f.w.iwork.data());
        benchmark::DoNotOptimize(f.y.data());
    }
}
BENCHMARK(BM_Op_DSMV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Op_DSLUI)->Unit(benchmark::kMicrosecond);

#if QX_HAVE_EIGEN
using SpMat = Eigen::SparseMatrix<double, Eigen::RowMajor>;

void eigen_bicgstab(benchmark::State& state, int fill, double droptol) {
    const qxgrid::System& s = problem(state.range(0));
    std::vector<Eigen::Triplet<double>> trip;
    trip.reserve(s.co.size());
    for (size_t k = 0; k < s.co.size(); ++k) trip.emplace_back(int(s.irn[k] - 1), int(s.icn[k] - 1), s.co[k]);
    Eigen::Map<const Eigen::VectorXd> b(s.rhs.data(), s.n());
    Eigen::VectorXd x;
    long iters = 0;
    double t_build = 0, t_factor = 0, t_iterate = 0;
    using clock = std::chrono::steady_clock;
    const auto secs = [](clock::time_point a, clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    for (auto _ : state) {
        const auto t0 = clock::now();
        SpMat A(s.n(), s.n());
        A.setFromTriplets(trip.begin(), trip.end());
        const auto t1 = clock::now();
        Eigen::BiCGSTAB<SpMat, Eigen::IncompleteLUT<double>> solver;
        if (fill > 0) {
            solver.preconditioner().setFillfactor(fill);
            solver.preconditioner().setDroptol(droptol);
        }
        solver.setTolerance(kTarget);
        solver.setMaxIterations(100000);
        solver.compute(A);
        const auto t2 = clock::now();
        x = solver.solve(b);
        const auto t3 = clock::now();
        iters = long(solver.iterations());
        t_build += secs(t0, t1);
        t_factor += secs(t1, t2);
        t_iterate += secs(t2, t3);
        benchmark::DoNotOptimize(x.data());
    }
    const double runs = double(state.iterations());
    state.counters["iterations"] = double(iters);
    state.counters["residual"] = true_residual(s, x.data());
    state.counters["build_ms"] = 1e3 * t_build / runs;
    state.counters["factor_ms"] = 1e3 * t_factor / runs;
    state.counters["iterate_ms"] = 1e3 * t_iterate / runs;
}

void eigen_ops(benchmark::State& state, bool solve) {
    const qxgrid::System& s = problem(1000);
    std::vector<Eigen::Triplet<double>> trip;
    for (size_t k = 0; k < s.co.size(); ++k) trip.emplace_back(int(s.irn[k] - 1), int(s.icn[k] - 1), s.co[k]);
    SpMat A(s.n(), s.n());
    A.setFromTriplets(trip.begin(), trip.end());
    Eigen::IncompleteLUT<double> ilu;
    ilu.setFillfactor(1);
    ilu.setDroptol(1e-4);
    if (solve) ilu.compute(A);
    Eigen::VectorXd x = Eigen::VectorXd::Ones(s.n()), y(s.n());
    for (auto _ : state) {
        if (solve) y = ilu.solve(x);
        else y.noalias() = A * x;
        benchmark::DoNotOptimize(y.data());
    }
}
void BM_Eigen_Op_SpMV(benchmark::State& state) { eigen_ops(state, false); }
void BM_Eigen_Op_ILUT_fill1_solve(benchmark::State& state) { eigen_ops(state, true); }
BENCHMARK(BM_Eigen_Op_SpMV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Eigen_Op_ILUT_fill1_solve)->Unit(benchmark::kMicrosecond);

void BM_Eigen_BiCGSTAB_ILUT_default(benchmark::State& state) { eigen_bicgstab(state, 0, 0); }
void BM_Eigen_BiCGSTAB_ILUT_fill1(benchmark::State& state) { eigen_bicgstab(state, 1, 1e-4); }
BENCHMARK(BM_Eigen_BiCGSTAB_ILUT_default)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eigen_BiCGSTAB_ILUT_fill1)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
