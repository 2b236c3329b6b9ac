// The iterative solvers on a Jacobian-shaped system (3-D grid of NX*NY*NZ
// elements, NEQ = 6), phase by phase: conversion to compressed columns,
// incomplete factorization, product with the matrix (and its transpose),
// preconditioner solve (and its transpose), then each entry routine as a
// whole.  For every solver it prints the iterations, IERR, ERR and a
// checksum of the bits of the solution and of the converted lists, so that
// two builds can be compared for identical results:
//
//   solver_phases NX NY NZ [COUPLING] [REPEATS] [ZERO_FRACTION] [INACTIVE] [NEQ] [CONSERVE]
//                 [SIGNED_ZEROS]
//
// SIGNED_ZEROS: the share of off-diagonal values replaced by +0.0 or -0.0,
// as an assembly leaves derivatives that do not depend on a variable.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qxsolv/framework.h"
#include "qxsolv/solvers.h"
#include "solvers_grid.h"

using namespace qx;

namespace {

using clk = std::chrono::steady_clock;
double since(clk::time_point t) { return std::chrono::duration<double>(clk::now() - t).count(); }

unsigned long long fnv(const void* p, size_t bytes, unsigned long long h = 1469598103934665603ULL) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ULL;
    return h;
}

using Work = qxgrid::SolverArrays;
using Entry = qxgrid::SolverEntry;

void gmres30(i64 n, const double* b, double* x, i64 nz, i32* ia, i32* ja, double* a, double& tol, i64 itmax,
             i64& iter, double& err, i64& ierr, int iunit, double* rwork, i64 lenw, i64* iwork, i64 leniw) {
    DSLUGM(n, b, x, nz, ia, ja, a, 30, tol, itmax, iter, err, ierr, iunit, rwork, lenw, iwork, leniw);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: solver_phases NX NY NZ [COUPLING] [REPEATS] [ZERO_FRACTION] [INACTIVE] [NEQ] [CONSERVE] [SIGNED_ZEROS]\n");
        return 2;
    }
    qxgrid::GridShape g;
    g.nx = std::atoi(argv[1]);
    g.ny = std::atoi(argv[2]);
    g.nz = std::atoi(argv[3]);
    g.neq = argc > 8 ? std::atoi(argv[8]) : 6;
    g.seed = 2024;
    g.coupling = argc > 4 ? std::atof(argv[4]) : 100.0;
    const int reps = argc > 5 ? std::atoi(argv[5]) : 3;
    g.zero_frac = argc > 6 ? std::atof(argv[6]) : 0.0;
    g.inactive = argc > 7 ? std::atoi(argv[7]) : 0;
    g.conserve = argc > 9 ? std::atof(argv[9]) : 1.0;
    qxgrid::System s = qxgrid::make_grid(g);
    if (argc > 10) {
        const double share = std::atof(argv[10]);
        unsigned long long r = 88172645463325252ULL;
        for (size_t k = 0; k < s.co.size(); ++k) {
            r ^= r << 13;
            r ^= r >> 7;
            r ^= r << 17;
            if (s.irn[k] != s.icn[k] && double(r % 1000000) < share * 1e6) s.co[k] = (r >> 40) % 2 ? -0.0 : 0.0;
        }
    }
    const i64 n = s.n(), nz = s.nz();
    std::printf("grid %dx%dx%d  N %lld  NZ %lld  coupling %g\n", g.nx, g.ny, g.nz, (long long)n, (long long)nz,
                g.coupling);
    Work w(n, nz);

    // phases
    double t_conv = 1e30, t_ilu = 1e30, t_mv = 1e30, t_mtv = 1e30, t_ui = 1e30, t_uti = 1e30;
    std::vector<double> v(size_t(n), 1.0), y(static_cast<size_t>(n));
    for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0 + 1e-3 * double(i % 17);
    for (int r = 0; r < reps; ++r) {
        w.load(s);
        auto t = clk::now();
        DS2Y(n, nz, w.ia.data(), w.ja.data(), w.a.data(), w.iwork.data(), i64(w.iwork.size()), w.rwork.data(),
             i64(w.rwork.size()));
        t_conv = std::min(t_conv, since(t));
        t = clk::now();
        i64 vec = 0;
        prepare_ilu(n, nz, w.ia.data(), w.ja.data(), w.a.data(), 11, 7 * n, w.rwork.data(), i64(w.rwork.size()),
                    w.iwork.data(), i64(w.iwork.size()), vec);
        t_ilu = std::min(t_ilu, since(t));
        t = clk::now();
        DSMV(n, v.data(), y.data(), nz, w.ia.data(), w.ja.data(), w.a.data());
        t_mv = std::min(t_mv, since(t));
        t = clk::now();
        DSMTV(n, v.data(), y.data(), nz, w.ia.data(), w.ja.data(), w.a.data());
        t_mtv = std::min(t_mtv, since(t));
        t = clk::now();
        DSLUI(n, v.data(), y.data(), w.rwork.data(), w.iwork.data());
        t_ui = std::min(t_ui, since(t));
        t = clk::now();
        DSLUTI(n, v.data(), y.data(), w.rwork.data(), w.iwork.data());
        t_uti = std::min(t_uti, since(t));
    }
    std::printf("phases (s): conversion %.4f  factorization %.4f  DSMV %.5f  DSMTV %.5f  DSLUI %.5f  DSLUTI %.5f\n",
                t_conv, t_ilu, t_mv, t_mtv, t_ui, t_uti);
    {
        // checksums of the converted lists and the factors
        const i64 nl_nu = nz - n;
        unsigned long long h = fnv(w.ia.data(), size_t(nz) * sizeof(i32));
        h = fnv(w.ja.data(), size_t(n + 2) * sizeof(i32), h);
        h = fnv(w.a.data(), size_t(nz) * 8, h);
        unsigned long long hf = fnv(w.rwork.data(), size_t(nl_nu + n) * 8);
        DSMV(n, v.data(), y.data(), nz, w.ia.data(), w.ja.data(), w.a.data());
        unsigned long long hm = fnv(y.data(), size_t(n) * 8);
        DSMTV(n, v.data(), y.data(), nz, w.ia.data(), w.ja.data(), w.a.data());
        hm = fnv(y.data(), size_t(n) * 8, hm);
        DSLUI(n, v.data(), y.data(), w.rwork.data(), w.iwork.data());
        unsigned long long hp = fnv(y.data(), size_t(n) * 8);
        DSLUTI(n, v.data(), y.data(), w.rwork.data(), w.iwork.data());
        hp = fnv(y.data(), size_t(n) * 8, hp);
        std::printf("checksums: lists %016llx  factor values %016llx  products %016llx  solves %016llx\n", h, hf, hm,
                    hp);
    }

    const struct {
        const char* name;
        Entry entry;
    } solvers[] = {{"DSLUBC", DSLUBC}, {"DSLUCS", DSLUCS}, {"DSLUGM", gmres30}, {"DLUSTB", DLUSTB}};
    for (const auto& sv : solvers) {
        double best = 1e30;
        i64 it = 0, ierr = 0;
        double err = 0;
        for (int r = 0; r < reps; ++r) {
            w.load(s);
            double tol = 1e-12;
            const auto t = clk::now();
            sv.entry(n, s.rhs.data(), w.x.data(), nz, w.ia.data(), w.ja.data(), w.a.data(), tol, std::max<i64>(20, n / 10),
                     it, err, ierr, 0, w.rwork.data(), i64(w.rwork.size()), w.iwork.data(), i64(w.iwork.size()));
            best = std::min(best, since(t));
        }
        std::printf("%-7s %8.4f s  IT %4lld  IERR %lld  ERR %a  x %016llx\n", sv.name, best, (long long)it,
                    (long long)ierr, err, fnv(w.x.data(), size_t(n) * 8));
    }
    return 0;
}
