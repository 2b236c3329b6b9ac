// Cost of one assembly of the balance equations on a 3-D block mesh in the
// two-phase, non-isothermal, diffusive state, beside one call of the
// equation of state on the same mesh.  The counters give the time per
// element set (NELA * (NEQ+1) evaluations: the accumulation terms alone, and
// the equation of state) and per connection state (NCON * (2*NEQ+1)
// evaluations, of the whole assembly).
#include <benchmark/benchmark.h>

#include <string>

#include "qxf/multi.h"
#include "radeq/eos.h"
#include "recordio/units.h"
#include "state/state.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

std::string g_report;

// 15 x 10 x 10 blocks of 10 m.
constexpr i64 NXB = 15;
constexpr i64 NYB = 10;
constexpr i64 NZB = 10;
static_assert(NXB * NYB * NZB <= DEFAULT_CAP.MNEL);

i64 block(i64 i, i64 j, i64 k) { return 1 + i + NXB * (j + NYB * k); }

void link(i64 a, i64 b, i64 isot, double beta) {
    const i64 c = ++prm.NCON;
    con.CONEL1(c) = a;
    con.CONEL2(c) = b;
    con.ISOT(c) = isot;
    con.DEL1(c) = con.DEL2(c) = 5.0;
    con.AREA(c) = 100.0;
    con.BETA(c) = beta;
}

void setup_mesh() {
    reset_state();
    attach_memory_output(U_VERS, nullptr);
    attach_memory_output(U_SAVE, nullptr);
    attach_memory_output(U_OUT, &g_report);
    qxfix::radeq_defaults();
    prm.TEXP = 1.8;
    prm.GF = 9.81;
    prm.WUP = 1.0;
    prm.FOR = 1.0;
    prm.RE2 = 1.0;
    prm.DELTEX = 1.0e5;
    prm.DTFOR = 1.0e5;
    prm.DIFFUSET = 1;
    for (i64 k = 1; k <= 5; ++k) {
        prm.FDDIAG(1, k) = 2.0e-5;
        prm.FDDIAG(2, k) = 1.0e-9;
    }
    qxfix::radeq_sizes();
    qxfix::one_rock(0.3);
    mat.DROK(1) = 2600.0;
    for (i64 i = 1; i <= 3; ++i) mat.PER(i, 1) = 1.0e-13;
    mat.KWET(1) = 2.0;
    mat.KDRY(1) = 1.5;
    mat.SPHEAT(1) = 1000.0;
    mat.KDIST(3, 1) = 1.0e-3;
    qxfix::van_genuchten_curves(1);
    for (i64 k = 0; k < NZB; ++k)
        for (i64 j = 0; j < NYB; ++j)
            for (i64 i = 0; i < NXB; ++i) {
                const i64 n = block(i, j, k);
                const double f = 1.0 + 0.01 * double((i + 2 * j + 3 * k) % 7);
                elm.ELEM(n).set("B" + std::to_string(n));
                elm.MATERIAL(n) = 1;
                elm.POROSITY(n) = 0.3;
                elm.VOLUME(n) = 1000.0;
                const double x[6] = {2.0e5 + 1.0e3 * double(k), 0.01 * f, 1.0e-6 * f, 1.0e-7 * f, 10.3 + 0.02 * f,
                                     90.0 + double(k)};
                for (i64 q = 1; q <= 6; ++q) elm.X((n - 1) * 6 + q) = x[q - 1];
            }
    prm.NEL = prm.NELA = NXB * NYB * NZB;
    for (i64 k = 0; k < NZB; ++k)
        for (i64 j = 0; j < NYB; ++j)
            for (i64 i = 0; i < NXB; ++i) {
                if (i + 1 < NXB) link(block(i, j, k), block(i + 1, j, k), 1, 0.0);
                if (j + 1 < NYB) link(block(i, j, k), block(i, j + 1, k), 2, 0.0);
                if (k + 1 < NZB) link(block(i, j, k), block(i, j, k + 1), 3, -1.0);  // layer k+1 lies above
            }
    prm.KC = 0;
    EOS();
    prm.KC = 1;
    prm.KCYC = 1;
    prm.ITER = 1;
    MULTI();
    prm.ITER = 2;
    g_report.clear();
}

// Time per element set, or (whole assembly) per connection state; the
// connection share alone is the difference of the two assembly benchmarks.
void counters(benchmark::State& st, bool connections) {
    const double sets = double(prm.NELA * prm.NEQ1), states = double(prm.NCON * prm.NEQ2);
    using C = benchmark::Counter;
    st.counters["elements"] = double(prm.NELA);
    st.counters["connections"] = double(prm.NCON);
    if (connections)
        st.counters["per_connection_state"] = C(states, C::kIsIterationInvariantRate | C::kInvert);
    else
        st.counters["per_element_set"] = C(sets, C::kIsIterationInvariantRate | C::kInvert);
}

void BM_MULTI(benchmark::State& st) {
    setup_mesh();
    for (auto _ : st) {
        MULTI();
        benchmark::DoNotOptimize(prm.RESMAX);
        benchmark::ClobberMemory();
    }
    if (!g_report.empty() || prm.RESMAX == 0.0) st.SkipWithError("the assembly did not run cleanly");
    counters(st, true);
}
BENCHMARK(BM_MULTI)->Unit(benchmark::kMicrosecond);

// The accumulation terms alone (the mesh without its connections).
void BM_MULTI_Accumulation(benchmark::State& st) {
    setup_mesh();
    const i64 ncon = prm.NCON;
    prm.NCON = 0;
    for (auto _ : st) {
        MULTI();
        benchmark::DoNotOptimize(prm.RESMAX);
        benchmark::ClobberMemory();
    }
    counters(st, false);
    prm.NCON = ncon;
}
BENCHMARK(BM_MULTI_Accumulation)->Unit(benchmark::kMicrosecond);

void BM_EOS(benchmark::State& st) {
    setup_mesh();
    for (auto _ : st) {
        EOS();
        benchmark::ClobberMemory();
    }
    if (prm.STEPFAIL != 0 || !g_report.empty()) st.SkipWithError("the equation of state did not run cleanly");
    counters(st, false);
}
BENCHMARK(BM_EOS)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
