// The direct sparse solver on Jacobian-shaped systems of the largest mesh
// of the build (MNEL elements, NEQ = 6): a 3-D grid and a 2-D grid of the
// same number of elements.  In one run, side by side:
//
//   LINEQ1_Fresh     a call of LINEQ1 that analyses (IREUSE = 0): analysis,
//                    factorisation and solve with all of LINEQ1's work
//   Bare_Fresh       bare UMFPACK on the same matrix, already compressed:
//                    umfpack_dl_symbolic + umfpack_dl_numeric +
//                    umfpack_dl_solve
//   LINEQ1_Refactor  a call of LINEQ1 that reuses the analysis (IREUSE = 1):
//                    what a direct-solver run pays every Newton iteration
//   Bare_Refactor    umfpack_dl_numeric with the kept analysis + umfpack_dl_solve
//   Bare_Analyse, Bare_Factor, Bare_RefactorOnly, Bare_Solve: the phases
//   DSLUCS           the default iterative solver through LINEQ (MATSLV 3)
//   MC19A            the row and column scaling of the matrix
//   SideBySide_Fresh, SideBySide_Refactor: LINEQ1 and bare UMFPACK alternating
//                    call by call (median times and their ratio)
//
// The argument is the strength of the connection blocks against the
// accumulation blocks (it grows with the time step).  Bare UMFPACK runs with
// LINEQ1's settings (pivot tolerance U = 0.1, U/100 for the diagonal of the
// symmetric strategy, nested dissection, UMFPACK's own row scaling).
#include <benchmark/benchmark.h>
#include <umfpack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qxcg22/lineq.h"
#include "qxcg22/lineq1.h"
#include "qxcg22/scaling.h"
#include "recordio/units.h"
#include "state/state.h"
#include "solvers_grid.h"

using namespace qx;

namespace {

enum Mesh { MESH3D = 3, MESH2D = 2 };

qxgrid::System make_problem(Mesh mesh, double coupling) {
    qxgrid::GridShape g{.neq = 6, .seed = 2024, .coupling = coupling, .conserve = 1.0};
    if (mesh == MESH3D) {
        int nx = int(std::cbrt(double(MNEL) / 1.5));
        while (nx > 1 && nx * nx * 2 > MNEL) --nx;
        g.nx = nx;
        g.ny = nx;
        g.nz = int(MNEL / (i64(nx) * nx));
    } else {
        int nx = int(std::sqrt(double(MNEL) * 5.0 / 3.0));  // 5 : 3
        g.nx = nx;
        g.ny = int(MNEL / nx);
    }
    return qxgrid::make_grid(g);
}

const qxgrid::System& problem(benchmark::State& state) {
    static std::map<std::pair<i64, i64>, qxgrid::System> cache;
    const auto key = std::make_pair(state.range(0), state.range(1));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, make_problem(Mesh(key.first), double(key.second))).first;
    return it->second;
}

using qxgrid::true_residual;

std::string g_sink;  // version records and LINEQ-file records

void start_run(const qxgrid::System& s, i64 matslv) {
    reset_state();
    attach_memory_output(U_VERS, &g_sink);
    attach_memory_output(U_LINEQ, &g_sink);
    qxgrid::load(s);
    // NEQ = NK + 1: five mass components and heat
    prm.NK = s.neq - 1;
    prm.NK1 = s.neq;
    prm.MATSLV = matslv;
    prm.ZPROCS.set("Z1");
    prm.OPROCS.set("O0");
    prm.CLOSUR = 1.0e-6;
    lin.NMAXIT = std::max<i64>(20, i64(0.1 * double(s.n())));
    prm.U = 0.1;
    prm.WNR = 1.0;
    prm.KCYC = 1;
    prm.ITER = 2;
}

// The right-hand side again (the solve overwrites it).
void reload_rhs(const qxgrid::System& s) {
    for (i64 j = 1; j <= s.n(); ++j) lin.R(j) = s.rhs[size_t(j - 1)];
}

void counters(benchmark::State& state, const qxgrid::System& s, const double* x) {
    state.counters["N"] = double(s.n());
    state.counters["NZ"] = double(s.nz());
    state.counters["residual"] = true_residual(s, x);
}

void BM_LINEQ1_Fresh(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    start_run(s, 1);
    for (auto _ : state) {
        lin.IREUSE = 0;
        reload_rhs(s);
        LINEQ1();
    }
    counters(state, s, lin.R.at(1));
    state.counters["LU_entries"] = double(slu.minicn);
}

void BM_LINEQ1_Refactor(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    start_run(s, 1);
    LINEQ1();  // the analysis; the columns stay in ICN2 from now on
    for (i64 k = 1; k <= s.nz(); ++k) lin.IWORK(k) = s.icn[size_t(k - 1)];
    for (auto _ : state) {
        reload_rhs(s);
        LINEQ1();
    }
    counters(state, s, lin.R.at(1));
    state.counters["analyses"] = double(slu.analyses);
}

// Bare UMFPACK on the compressed matrix, with LINEQ1's settings.  UMFPACK
// has no refactorisation with a kept pivot sequence: `refactor` is a
// numeric factorisation with the kept symbolic analysis, as in LINEQ1.
struct Bare {
    std::vector<SuiteSparse_long> ap, ai;
    std::vector<double> ax, b, x;
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    void* sym = nullptr;
    void* num = nullptr;
    explicit Bare(const qxgrid::System& s) {
        const i64 n = s.n();
        std::vector<std::map<i64, double>> cols(static_cast<size_t>(n));
        for (size_t k = 0; k < s.co.size(); ++k) cols[size_t(s.icn[k] - 1)][s.irn[k] - 1] += s.co[k];
        ap.push_back(0);
        for (const auto& col : cols) {
            for (const auto& [row, v] : col) {
                ai.push_back(row);
                ax.push_back(v);
            }
            ap.push_back(SuiteSparse_long(ai.size()));
        }
        b = s.rhs;
        x.assign(b.size(), 0.0);
        umfpack_dl_defaults(control);
        control[UMFPACK_PIVOT_TOLERANCE] = 0.1;
        control[UMFPACK_SYM_PIVOT_TOLERANCE] = 0.1 / 100.0;
        control[UMFPACK_ORDERING] = UMFPACK_ORDERING_METIS;
    }
    SuiteSparse_long n() const { return SuiteSparse_long(ap.size()) - 1; }
    void analyse() {
        if (sym) umfpack_dl_free_symbolic(&sym);
        umfpack_dl_symbolic(n(), n(), ap.data(), ai.data(), ax.data(), &sym, control, info);
    }
    void factor() {
        if (num) umfpack_dl_free_numeric(&num);
        umfpack_dl_numeric(ap.data(), ai.data(), ax.data(), sym, &num, control, info);
    }
    void refactor() { factor(); }
    void solve(const qxgrid::System& s) {
        umfpack_dl_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), x.data(), s.rhs.data(), num, control, info);
        b = x;
    }
    double entries() const { return info[UMFPACK_LNZ] + info[UMFPACK_UNZ] - double(n()); }
    ~Bare() {
        if (num) umfpack_dl_free_numeric(&num);
        if (sym) umfpack_dl_free_symbolic(&sym);
    }
};

void BM_Bare_Fresh(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    Bare k(s);
    for (auto _ : state) {
        k.analyse();
        k.factor();
        k.solve(s);
    }
    counters(state, s, k.b.data());
    state.counters["LU_entries"] = k.entries();
}

void BM_Bare_Refactor(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    Bare k(s);
    k.analyse();
    k.factor();
    for (auto _ : state) {
        k.refactor();
        k.solve(s);
    }
    counters(state, s, k.b.data());
}

void BM_Bare_Analyse(benchmark::State& state) {
    Bare k(problem(state));
    for (auto _ : state) k.analyse();
}

void BM_Bare_Factor(benchmark::State& state) {
    Bare k(problem(state));
    k.analyse();
    for (auto _ : state) k.factor();
}

void BM_Bare_RefactorOnly(benchmark::State& state) {
    Bare k(problem(state));
    k.analyse();
    k.factor();
    for (auto _ : state) k.refactor();
}

void BM_Bare_Solve(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    Bare k(s);
    k.analyse();
    k.factor();
    for (auto _ : state) k.solve(s);
    counters(state, s, k.b.data());
}

// The default iterative solver through the driver: the entry list is
// loaded afresh before each call (the solver converts it in place).
void BM_DSLUCS(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    start_run(s, 3);
    for (auto _ : state) {
        state.PauseTiming();
        for (i64 k = 1; k <= s.nz(); ++k) {
            lin.IRN(k) = s.irn[size_t(k - 1)];
            lin.ICN(k) = s.icn[size_t(k - 1)];
            lin.CO(k) = s.co[size_t(k - 1)];
        }
        reload_rhs(s);
        g_sink.clear();
        state.ResumeTiming();
        LINEQ();
    }
    counters(state, s, lin.R.at(1));
    state.counters["iterations"] = double(lin.ITC) / double(state.iterations());
}

// The row and column scaling of the matrix (what MOP(17) >= 7 adds to every
// call).
void BM_MC19A(benchmark::State& state) {
    const qxgrid::System& s = problem(state);
    std::vector<double> r(size_t(s.n())), c(size_t(s.n())), w(size_t(mc19a_work(s.n())));
    g_sink.clear();
    attach_memory_output(U_VERS, &g_sink);
    i64 iterations = 0;
    for (auto _ : state) {
        iterations = MC19A(s.n(), s.nz(), s.co.data(), s.irn.data(), s.icn.data(), r.data(), c.data(), w.data(),
                           i64(w.size()));
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["iterations"] = double(iterations);
}

// LINEQ1 and bare UMFPACK alternately on the same matrix, call by call, so that
// both see the same load of the machine: the counters give the median time
// of each and their ratio.
void side_by_side(benchmark::State& state, bool fresh) {
    const qxgrid::System& s = problem(state);
    start_run(s, 1);
    LINEQ1();
    for (i64 k = 1; k <= s.nz(); ++k) lin.IWORK(k) = s.icn[size_t(k - 1)];
    Bare k(s);
    k.analyse();
    k.factor();
    using clock = std::chrono::steady_clock;
    std::vector<double> ours, bare;
    for (auto _ : state) {
        reload_rhs(s);
        if (fresh) lin.IREUSE = 0;
        const auto t0 = clock::now();
        LINEQ1();
        const auto t1 = clock::now();
        if (fresh) {
            k.analyse();
            k.factor();
        } else {
            k.refactor();
        }
        k.solve(s);
        const auto t2 = clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bare.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["LINEQ1_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ours) / median(bare);
    state.counters["residual"] = true_residual(s, lin.R.at(1));
}
void BM_SideBySide_Fresh(benchmark::State& state) { side_by_side(state, true); }
void BM_SideBySide_Refactor(benchmark::State& state) { side_by_side(state, false); }

void meshes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mesh", "coupling"});
    for (i64 mesh : {3, 2})
        for (i64 coupling : {10, 1000}) b->Args({mesh, coupling});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SideBySide_Fresh)->Apply(meshes)->MinTime(20);
BENCHMARK(BM_SideBySide_Refactor)->Apply(meshes)->MinTime(20);
BENCHMARK(BM_LINEQ1_Fresh)->Apply(meshes);
BENCHMARK(BM_Bare_Fresh)->Apply(meshes);
BENCHMARK(BM_LINEQ1_Refactor)->Apply(meshes);
BENCHMARK(BM_Bare_Refactor)->Apply(meshes);
BENCHMARK(BM_Bare_Analyse)->Apply(meshes);
BENCHMARK(BM_Bare_Factor)->Apply(meshes);
BENCHMARK(BM_Bare_RefactorOnly)->Apply(meshes);
BENCHMARK(BM_Bare_Solve)->Apply(meshes);
BENCHMARK(BM_DSLUCS)->Apply(meshes);
BENCHMARK(BM_MC19A)->Apply(meshes);

}  // namespace

BENCHMARK_MAIN();
