// The linear solvers on a real Jacobian: the deck is loaded in-process (its
// MESH already in the working directory), the equation of state and the
// assembly run as the first Newton iteration of the first step does, and
// the assembled system is handed to the solvers, one line per measurement,
// median seconds over REPEATS calls:
//
//   real_jacobian DECK DIR [REPEATS] [--no-old] [--no-direct] [--no-klu] [--no-umfpack] [--no-lineq1]
//                 [--min] [--variants=LIST]
//
//   SETUP        what an iterative solver does before it iterates
//                (conversion to compressed columns, pattern and values of
//                the incomplete factors): FACTOR a call that converts
//                afresh, REFACTOR a call through the map kept from the
//                call before (the driver's way); ESTIMATE and ENTRIES hold
//                nothing
//
//   KLU-OLD      KLU without row scaling and with pivot tolerance U
//                (skipped with --no-old, it takes minutes at 15000
//                elements)
//   KLU          KLU with its own row scaling and pivot tolerance U/100:
//                analysis, factorisation, refactorisation, solve
//                (--no-klu leaves out both)
//   UMFPACK      UMFPACK with its defaults: symbolic analysis, numeric
//                factorisation (the per-call work: UMFPACK has no
//                refactorisation with a kept pivot sequence), solve;
//                --no-umfpack leaves it out
//   UMF-...      with --variants=LIST (names, or "all"): UMFPACK with other
//                settings (row scaling by the largest entry or none, the
//                unsymmetric or symmetric strategy, the column order fixed
//                or refined, other pivot thresholds, nested dissection,
//                the best of two orderings, LINEQ1's settings), each with a
//                second line: floating-point operations of the
//                factorisation, pivots off the diagonal, strategy used and
//                the fill of a diagonal factorisation with zeros kept
//   LINEQ1       the direct solver through the driver: a call that
//                analyses (FACTOR) and calls that reuse the analysis
//                (REFACTOR), each with its solve, alternating with
//   BARE         the bare library's per-call work on the same matrix
//                (numeric factorisation + solve with LINEQ1's settings),
//                and the ratio of the two; --no-lineq1 leaves them out
//   --min        the fastest of the REPEATS runs instead of their median
//
// Fields: NAME N NNZ FACTOR_ENTRIES ESTIMATE ANALYSE FACTOR REFACTOR SOLVE
// BACKWARD_ERROR; the backward error is the row-wise
// max |b - A x|_i / (||A_i||_1 ||x||_inf + |b_i|).
#include <klu.h>
#include <umfpack.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/entry_list.h"
#include "qxcg22/flop.h"
#include "qxcg22/io.h"
#include "qxcg22/lineq.h"
#include "qxcg22/sinsub.h"
#include "qxf/input.h"
#include "qxf/multi.h"
#include "qxf/rfile.h"
#include "qxsolv/framework.h"
#include "radeq/eos.h"
#include "recordio/record.h"
#include "state/state.h"

using namespace qx;

namespace {

std::FILE* g_out = nullptr;

using clk = std::chrono::steady_clock;

// Set by --min: the fastest of the runs instead of their median (on a
// loaded machine the fastest run is the one least disturbed).
bool g_fastest = false;

// Median (or fastest) seconds of `reps` runs of f.
double median_seconds(int reps, const std::function<void()>& f) {
    std::vector<double> t;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = clk::now();
        f();
        t.push_back(std::chrono::duration<double>(clk::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return g_fastest ? t.front() : t[t.size() / 2];
}

// The assembled system, and the same in compressed columns (0-based,
// repeated pairs summed).
struct System : EntryList {
    std::vector<i64> ap, ai;
    std::vector<double> ax;
};

System capture() {
    System s;
    static_cast<EntryList&>(s) = capture_entries();
    std::vector<std::vector<std::pair<i64, double>>> cols(static_cast<size_t>(s.n));
    for (i64 k = 0; k < s.nz; ++k) cols[size_t(s.icn[size_t(k)] - 1)].push_back({s.irn[size_t(k)] - 1, s.co[size_t(k)]});
    s.ap.push_back(0);
    for (auto& c : cols) {
        std::stable_sort(c.begin(), c.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t q = 0; q < c.size(); ++q) {
            if (q > 0 && c[q].first == c[q - 1].first) {
                s.ax.back() += c[q].second;
                continue;
            }
            s.ai.push_back(c[q].first);
            s.ax.push_back(c[q].second);
        }
        s.ap.push_back(i64(s.ai.size()));
    }
    return s;
}

double backward_error(const System& s, const std::vector<double>& x) {
    std::vector<double> r = s.rhs, rowsum(size_t(s.n), 0.0);
    double xn = 0.0;
    for (double v : x) xn = std::max(xn, std::fabs(v));
    for (i64 k = 0; k < s.nz; ++k) {
        const size_t i = size_t(s.irn[size_t(k)] - 1);
        r[i] -= s.co[size_t(k)] * x[size_t(s.icn[size_t(k)] - 1)];
        rowsum[i] += std::fabs(s.co[size_t(k)]);
    }
    double w = 0.0;
    for (size_t i = 0; i < size_t(s.n); ++i) {
        const double d = rowsum[i] * xn + std::fabs(s.rhs[i]);
        if (d > 0) w = std::max(w, std::fabs(r[i]) / d);
    }
    return w;
}

void emit(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), g_out);
    std::fputc('\n', g_out);
    std::fflush(g_out);
}

void line(const char* name, const System& s, double entries, double estimate, double analyse, double factor,
          double refactor, double solve, double berr) {
    static const Layout L_LINE("(A10,1X,I8,1X,I10,1X,I12,1X,I12,4(1X,F10.4),1X,1P,E10.2)");
    emit(wr_text(L_LINE, name, s.n, i64(s.ai.size()), i64(entries), i64(estimate), analyse, factor, refactor, solve,
                 berr));
}

void klu(const char* name, const System& s, int reps, int scale, double tol) {
    klu_l_common c;
    klu_l_defaults(&c);
    c.scale = scale;
    c.tol = tol;
    c.btf = 1;
    c.halt_if_singular = 1;
    i64* ap = const_cast<i64*>(s.ap.data());
    i64* ai = const_cast<i64*>(s.ai.data());
    double* ax = const_cast<double*>(s.ax.data());
    klu_l_symbolic* sym = nullptr;
    const double ta = median_seconds(reps, [&] {
        if (sym) klu_l_free_symbolic(&sym, &c);
        sym = klu_l_analyze(s.n, ap, ai, &c);
    });
    klu_l_numeric* num = nullptr;
    const double tf = median_seconds(reps, [&] {
        if (num) klu_l_free_numeric(&num, &c);
        num = klu_l_factor(ap, ai, ax, sym, &c);
    });
    if (!num) {
        static const Layout L_FAILED("(A,' FACTORISATION FAILED, STATUS ',I3)");
        emit(wr_text(L_FAILED, name, i64(c.status)));
        return;
    }
    const double tr = median_seconds(reps, [&] { klu_l_refactor(ap, ai, ax, sym, num, &c); });
    std::vector<double> x;
    const double ts = median_seconds(reps, [&] {
        x = s.rhs;
        klu_l_solve(sym, num, s.n, 1, x.data(), &c);
    });
    line(name, s, double(num->lnz + num->unz + num->nzoff), sym->lnz + sym->unz + double(sym->nzoff), ta, tf, tr, ts,
         backward_error(s, x));
    klu_l_free_numeric(&num, &c);
    klu_l_free_symbolic(&sym, &c);
}

// Settings of UMFPACK tried against its defaults; `lineq1_settings` are
// those LINEQ1 uses (nested dissection, the pivot thresholds from U).
struct UmfpackSettings {
    const char* name;
    double strategy = UMFPACK_DEFAULT_STRATEGY;
    double scale = UMFPACK_DEFAULT_SCALE;
    double tol = UMFPACK_DEFAULT_PIVOT_TOLERANCE;
    double sym_tol = UMFPACK_DEFAULT_SYM_PIVOT_TOLERANCE;
    double fixq = UMFPACK_DEFAULT_FIXQ;
    double ordering = UMFPACK_DEFAULT_ORDERING;
};

UmfpackSettings lineq1_settings(const char* name) {
    const double u = prm.U == 0.0 ? 0.1 : prm.U;
    return {.name = name, .tol = u, .sym_tol = u / 100.0, .ordering = UMFPACK_ORDERING_METIS};
}

void set_control(double* control, const UmfpackSettings& v) {
    umfpack_dl_defaults(control);
    control[UMFPACK_STRATEGY] = v.strategy;
    control[UMFPACK_SCALE] = v.scale;
    control[UMFPACK_PIVOT_TOLERANCE] = v.tol;
    control[UMFPACK_SYM_PIVOT_TOLERANCE] = v.sym_tol;
    control[UMFPACK_FIXQ] = v.fixq;
    control[UMFPACK_ORDERING] = v.ordering;
}

void umfpack(const System& s, int reps, const UmfpackSettings& v) {
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    set_control(control, v);
    const i64* ap = s.ap.data();
    const i64* ai = s.ai.data();
    const double* ax = s.ax.data();
    void* sym = nullptr;
    const double ta = median_seconds(reps, [&] {
        if (sym) umfpack_dl_free_symbolic(&sym);
        umfpack_dl_symbolic(s.n, s.n, ap, ai, ax, &sym, control, info);
    });
    const double estimate = info[UMFPACK_LNZ_ESTIMATE] + info[UMFPACK_UNZ_ESTIMATE] - double(s.n);
    const double symmetric = info[UMFPACK_SYMMETRIC_LUNZ], strategy = info[UMFPACK_STRATEGY_USED];
    void* num = nullptr;
    const double tf = median_seconds(reps, [&] {
        if (num) umfpack_dl_free_numeric(&num);
        umfpack_dl_numeric(ap, ai, ax, sym, &num, control, info);
    });
    const double entries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ] - double(s.n);
    const double factor_flops = info[UMFPACK_FLOPS], offdiag = info[UMFPACK_NOFF_DIAG];
    std::vector<double> x(size_t(s.n));
    const double ts = median_seconds(reps, [&] {
        umfpack_dl_solve(UMFPACK_A, ap, ai, ax, x.data(), s.rhs.data(), num, control, info);
    });
    line(v.name, s, entries, estimate, ta, tf, tf, ts, backward_error(s, x));
    static const Layout L_MORE("(A10,'   FLOPS',1P,E10.3,'   OFF-DIAGONAL PIVOTS',I8,'   STRATEGY',I2,"
                               "'   DIAGONAL FILL WITH ZEROS',I12)");
    emit(wr_text(L_MORE, v.name, factor_flops, i64(offdiag), i64(strategy), i64(symmetric)));
    umfpack_dl_free_numeric(&num);
    umfpack_dl_free_symbolic(&sym);
}

// UMFPACK's settings measured for the direct solver, those named in
// `which` (a comma-separated list of names, or "all").
void umfpack_variants(const System& s, int reps, const std::string& which) {
    const UmfpackSettings variants[] = {
        {.name = "UMF-DEF"},
        {.name = "UMF-MAX", .scale = UMFPACK_SCALE_MAX},
        {.name = "UMF-NOSC", .scale = UMFPACK_SCALE_NONE},
        {.name = "UMF-UNSYM", .strategy = UMFPACK_STRATEGY_UNSYMMETRIC},
        {.name = "UMF-SYM", .strategy = UMFPACK_STRATEGY_SYMMETRIC},
        {.name = "UMF-FIXQ", .fixq = 1},
        {.name = "UMF-NOFIXQ", .fixq = -1},
        {.name = "UMF-TOL.01", .tol = 0.01},
        {.name = "UMF-TOL.5", .tol = 0.5},
        {.name = "UMF-STOL.1", .sym_tol = 0.1},
        {.name = "UMF-METIS", .ordering = UMFPACK_ORDERING_METIS},
        {.name = "UMF-CHOLMD", .ordering = UMFPACK_ORDERING_CHOLMOD},
        lineq1_settings("UMF-LINEQ1"),
    };
    for (const UmfpackSettings& v : variants)
        if (which == "all" || ("," + which + ",").find("," + std::string(v.name) + ",") != std::string::npos)
            umfpack(s, reps, v);
}

// The setup of the iterative solvers, afresh and through a kept map.
void setup(const System& s, int reps) {
    std::vector<i32> ia, ja;
    std::vector<double> a;
    const auto load = [&] {
        ia = s.irn;
        ja = s.icn;
        ja.resize(size_t(std::max(s.nz, s.n + 2)));
        a = s.co;
    };
    IterativePattern kept;
    size_pattern(kept, MNZ, MPRIM);
    i64 vec = 0;
    const auto once = [&](IterativePattern* k) {
        prepare_ilu(s.n, s.nz, ia.data(), ja.data(), a.data(), 11, 7 * s.n, lin.RWORK.at(1), NRWORK, lin.IWORK.at(1),
                    NIWORK, vec, k);
    };
    std::vector<double> fresh, mapped;
    for (int r = 0; r < reps; ++r) {
        load();
        auto t0 = clk::now();
        once(nullptr);
        fresh.push_back(std::chrono::duration<double>(clk::now() - t0).count());
        load();
        once(&kept);  // builds the map (or finds it)
        load();
        t0 = clk::now();
        once(&kept);
        mapped.push_back(std::chrono::duration<double>(clk::now() - t0).count());
    }
    std::sort(fresh.begin(), fresh.end());
    std::sort(mapped.begin(), mapped.end());
    line("SETUP", s, 0.0, 0.0, 0.0, fresh[fresh.size() / 2], mapped[mapped.size() / 2], 0.0, 0.0);
}

void put(const System& s) {
    lin.NZ = s.nz;
    for (i64 k = 1; k <= s.nz; ++k) {
        lin.IRN(k) = s.irn[size_t(k - 1)];
        if (lin.IREUSE == 1) lin.IWORK(k) = s.icn[size_t(k - 1)];
        else lin.ICN(k) = s.icn[size_t(k - 1)];
        lin.CO(k) = s.co[size_t(k - 1)];
    }
    for (i64 i = 1; i <= s.n; ++i) lin.R(i) = s.rhs[size_t(i - 1)];
}

// LINEQ1 through the driver: a call that analyses, then calls that reuse
// the analysis, each alternating with the bare library's per-call work on
// the same matrix (numeric factorisation + solve, LINEQ1's settings), so
// that both see the same load of the machine.
void lineq1(const System& s, int reps) {
    prm.MATSLV = 1;
    prm.MOP(6) = 0;
    prm.MOP(17) = 0;
    std::vector<double> x;
    lin.IREUSE = 0;
    put(s);
    const auto t0 = clk::now();
    LINEQ();
    const double fresh = std::chrono::duration<double>(clk::now() - t0).count();
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    set_control(control, lineq1_settings("BARE"));
    void* sym = nullptr;
    umfpack_dl_symbolic(s.n, s.n, s.ap.data(), s.ai.data(), s.ax.data(), &sym, control, info);
    std::vector<double> xb(size_t(s.n));
    // the refactorisations: the entry list put back first, as the assembly
    // writes it, outside the clock
    std::vector<double> t, bare;
    for (int r = 0; r < reps; ++r) {
        put(s);
        const auto t1 = clk::now();
        LINEQ();
        const auto t2 = clk::now();
        void* num = nullptr;
        umfpack_dl_numeric(s.ap.data(), s.ai.data(), s.ax.data(), sym, &num, control, info);
        umfpack_dl_solve(UMFPACK_A, s.ap.data(), s.ai.data(), s.ax.data(), xb.data(), s.rhs.data(), num, control, info);
        umfpack_dl_free_numeric(&num);
        const auto t3 = clk::now();
        t.push_back(std::chrono::duration<double>(t2 - t1).count());
        bare.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    umfpack_dl_free_symbolic(&sym);
    std::sort(t.begin(), t.end());
    std::sort(bare.begin(), bare.end());
    const size_t mid = g_fastest ? 0 : t.size() / 2;
    x.assign(lin.R.at(1), lin.R.at(1) + s.n);
    line("LINEQ1", s, double(slu.minicn), 0.0, 0.0, fresh, t[mid], 0.0,
         prm.STEPFAIL == 0 ? backward_error(s, x) : -1.0);
    line("BARE", s, 0.0, 0.0, 0.0, 0.0, bare[mid], 0.0, backward_error(s, xb));
    static const Layout L_RATIO("('LINEQ1 / BARE PER CALL',F8.3)");
    emit(wr_text(L_RATIO, t[mid] / bare[mid]));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: real_jacobian DECK DIR [REPEATS] [--no-old] [--no-direct] [--no-klu] [--no-umfpack] [--no-lineq1] [--min] [--variants=LIST]\n", stderr);
        return 2;
    }
    const int reps = argc > 3 && argv[3][0] != '-' ? std::max(1, std::atoi(argv[3])) : 3;
    bool old = true, direct = true, with_klu = true, with_umfpack = true, with_lineq1 = true;
    std::string variants;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-old") == 0) old = false;
        if (std::strcmp(argv[i], "--no-direct") == 0) direct = false;
        if (std::strcmp(argv[i], "--no-klu") == 0) with_klu = false;
        if (std::strcmp(argv[i], "--no-umfpack") == 0) with_umfpack = false;
        if (std::strcmp(argv[i], "--no-lineq1") == 0) with_lineq1 = false;
        if (std::strcmp(argv[i], "--min") == 0) g_fastest = true;
        if (std::strncmp(argv[i], "--variants=", 11) == 0) variants = argv[i] + 11;
    }
    const int fd = dup(fileno(stdout));
    g_out = fd >= 0 ? fdopen(fd, "w") : stderr;
    if (chdir(argv[2]) != 0 || !std::freopen(argv[1], "r", stdin) || !std::freopen("OUTPUT", "w", stdout)) {
        std::perror("real_jacobian");
        return 2;
    }
    static const Layout L_TITLE("(A80)");
    IO();
    rd(U_IN, L_TITLE, prm.TITLE);
    INPUT();
    FLOP();
    RFILE();
    SINSUB();
    lin.ASSEMBLE = MULTI;
    prm.KC = 0;
    prm.SUMTIM = prm.TSTART0;
    prm.KON = 1;
    prm.DELT = prm.DELTEN;
    prm.ITER = 0;
    EOS();
    prm.KCYC += 1;
    prm.KC = 1;
    prm.DELTEX = prm.DELT;
    prm.ITER = 1;
    prm.ITERC += 1;
    prm.DTFOR = prm.DELTEX * prm.FOR;
    MULTI();
    if (prm.STEPFAIL != 0) {
        std::fputs("real_jacobian: the assembly failed\n", stderr);
        return 1;
    }
    const System s = capture();
    emit("NAME              N        NNZ      ENTRIES     ESTIMATE    ANALYSE     FACTOR   REFACTOR      SOLVE       BERR");
    setup(s, reps);
    if (direct) {
        const double u = prm.U == 0.0 ? 0.1 : prm.U;
        if (old && with_klu) klu("KLU-OLD", s, 1, -1, u);
        if (with_klu) klu("KLU", s, reps, 2, u / 100.0);
        if (with_umfpack) umfpack(s, reps, {.name = "UMFPACK"});
        if (!variants.empty()) umfpack_variants(s, reps, variants);
        if (with_lineq1) lineq1(s, reps);
    }
    flush_all();
    return 0;
}
