// Cost of the property routines and of one element's secondary-parameter
// sets (NEQ+1 = 7 sets, non-isothermal, NB = 8) in each phase state: the
// equation of state runs NEQ+1 times per element per Newton iteration.
#include <benchmark/benchmark.h>

#include <string>

#include "qxf/relpcap.h"
#include "qxf/water.h"
#include "radeq/eos.h"
#include "radeq/mixture.h"
#include "recordio/units.h"
#include "state/state.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

// Times single property routines on fixed inputs, then the evaluation of one whole element. Every
// benchmark first calls setup_state, which rebuilds the global state with three elements and runs
// EOS once, so no benchmark depends on what another left behind. The element benchmarks go on from
// there through element_sets, which picks element 1, 2 or 3 and times eos_element alone. g_report
// collects what is written to U_OUT, and element_sets takes text in it as a sign of failure.
std::string g_report;

// A small mesh of one element per phase state, initialized by a first call.
void setup_state() {
    reset_state();
    attach_memory_output(U_VERS, nullptr);
    attach_memory_output(U_SAVE, nullptr);
    attach_memory_output(U_OUT, &g_report);
    qxfix::radeq_defaults();
    prm.TEXP = 1.8;
    qxfix::radeq_sizes();
    qxfix::one_rock(0.3);
    qxfix::van_genuchten_curves(1);  // van Genuchten-Mualem with a Corey gas curve
    // The row order is tied to the element numbers: row 0 fills element 1, and BM_ElementLiquid,
    // BM_ElementGas and BM_ElementTwoPhase ask for elements 1, 2 and 3. Reordering the rows would
    // time another state under the old name.
    const double x[3][6] = {{5.0e5, 0.2, 1.0e-6, 1.0e-7, 1.0e-6, 60.0},
                            {1.0e5, 0.01, 1.0e-8, 1.0e-9, 0.5, 150.0},
                            {2.0e5, 0.1, 1.0e-6, 1.0e-7, 10.4, 90.0}};
    for (i64 n = 1; n <= 3; ++n) {
        elm.ELEM(n).set(n == 1 ? "LIQ 1" : n == 2 ? "GAS 1" : "TWO 1");
        elm.MATERIAL(n) = 1;
        elm.POROSITY(n) = 0.3;
        for (i64 k = 1; k <= 6; ++k) elm.X(ix_initial(n, k)) = x[n - 1][k - 1];
    }
    prm.NEL = prm.NELA = 3;
    prm.KC = 0;
    // This call has to come after the loop has filled X and NEL, and before KC, KCYC and ITER are
    // set for the timed work. Values go in through ix_initial here, while element_sets reads them
    // through ix_prim.
    EOS();
    prm.KC = 1;
    prm.KCYC = 1;
    prm.ITER = 1;
    // Drops the text of the first call, so that the check in element_sets sees only later output.
    g_report.clear();
}

void BM_SAT(benchmark::State& st) {
    setup_state();
    double T = 150.0, ps = 0.0;
    for (auto _ : st) {
        // The compiler must assume that T may have changed here, so it can't compute the result
        // once and reuse it for all passes. The same call on the output keeps the result from
        // being discarded as unused.
        benchmark::DoNotOptimize(T);
        SAT(T, ps);
        benchmark::DoNotOptimize(ps);
    }
}
BENCHMARK(BM_SAT);

void BM_COWAT(benchmark::State& st) {
    setup_state();
    double T = 150.0, P = 1.0e6, d = 0.0, u = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        COWAT(T, P, d, u);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(u);
    }
}
BENCHMARK(BM_COWAT);

void BM_SUPST(benchmark::State& st) {
    setup_state();
    double T = 150.0, P = 1.0e5, d = 0.0, u = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        SUPST(T, P, d, u);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(u);
    }
}
BENCHMARK(BM_SUPST);

void BM_VISW(benchmark::State& st) {
    setup_state();
    double T = 60.0, P = 1.0e6, PS = 2.0e4, v = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        VISW(T, P, PS, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VISW);

void BM_VISS(benchmark::State& st) {
    setup_state();
    double T = 150.0, P = 1.0e5, D = 0.6, v = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        VISS(T, P, D, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VISS);

void BM_SIGMA(benchmark::State& st) {
    setup_state();
    double T = 60.0, s = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        SIGMA(T, s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SIGMA);

void BM_VISCO(benchmark::State& st) {
    setup_state();
    double T = 150.0, P = 1.0e5, XA = 0.5, DV = 0.3, v = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(T);
        VISCO(T, P, XA, DV, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VISCO);

void BM_PP7R(benchmark::State& st) {
    setup_state();
    double T = 150.0, P = 1.0e5, XA = 0.5, ps0 = 5.0e4, dv = 0.0, uv = 0.0;
    for (auto _ : st) {
        // PP7R takes ps as a variable that it may overwrite, so each pass starts again from ps0
        // and does the same work.
        double ps = ps0;
        benchmark::DoNotOptimize(ps);
        PP7R(P, T, XA, 1.0e-8, 1.0e-9, ps, dv, uv);
        benchmark::DoNotOptimize(ps);
    }
}
BENCHMARK(BM_PP7R);

void BM_RELP_PCAP(benchmark::State& st) {
    setup_state();
    double SG = 0.4, krl = 0.0, krg = 0.0, pc = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(SG);
        RELP(SG, krl, krg, 1);
        // The two curves take different saturations: with SG = 0.4, RELP gets 0.4 and PCAP gets 1
        // - 0.4 = 0.6.
        PCAP(1.0 - SG, 90.0, pc, 1);
        benchmark::DoNotOptimize(krl);
        benchmark::DoNotOptimize(pc);
    }
}
BENCHMARK(BM_RELP_PCAP);

// All seven sets of one element, as a Newton iteration evaluates them.
void element_sets(benchmark::State& st, i64 n) {
    setup_state();
    PhaseState ps = PhaseState::liquid;
    for (i64 k = 1; k <= 6; ++k) eos.XX(k) = elm.X(ix_prim(n, k));
    // The phase is determined once, outside the loop, so its cost is not part of the measured
    // time.
    phase_state(n, ps);
    for (auto _ : st) {
        const bool ok = eos_element(n, ps);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Checked after the loop to keep the test out of the timing. A step failure or a single line
    // of report turns the result into an error instead of a misleading time.
    if (prm.STEPFAIL != 0 || !g_report.empty()) st.SkipWithError("the element did not evaluate cleanly");
}
void BM_ElementLiquid(benchmark::State& st) { element_sets(st, 1); }
void BM_ElementGas(benchmark::State& st) { element_sets(st, 2); }
void BM_ElementTwoPhase(benchmark::State& st) { element_sets(st, 3); }
BENCHMARK(BM_ElementLiquid);
BENCHMARK(BM_ElementGas);
BENCHMARK(BM_ElementTwoPhase);

}  // namespace

BENCHMARK_MAIN();
