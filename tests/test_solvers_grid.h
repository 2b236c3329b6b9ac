// Jacobian-shaped test systems: NEQ x NEQ blocks on a 1-D, 2-D or 3-D grid
// of active elements, with a few inactive (boundary) elements, entries laid
// out as the assembly lays them out (diagonal blocks first, then two blocks
// per connection of two active elements), non-symmetric, optionally with
// zero entries on the main diagonal; and a dense direct solve to compare
// with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "state/state.h"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);

namespace qxgrid {

using qx::i64;

inline std::size_t sz(i64 n) { return static_cast<std::size_t>(n); }

struct GridShape {
    int nx = 1, ny = 1, nz = 1;  // active elements nx*ny*nz, numbered x fastest
    int neq = 2;
    int inactive = 0;     // inactive elements, each joined to one active element
    double zero_frac = 0; // share of elements whose first diagonal entry is exactly 0
    unsigned seed = 1;
    double coupling = 1.0;  // strength of the connection blocks
    bool shuffle = true;    // connections in random order and orientation
    double conserve = 0.8;  // an off-diagonal block is -(conserve..1) times its
                            // part of the diagonal block (1: the flux depends on
                            // differences only, as in a conservative scheme)
};

struct System {
    i64 neq = 0, nel = 0, nela = 0;
    std::vector<i64> conel1, conel2;  // connections (all of them)
    std::vector<i64> irn, icn;        // the entry list, 1-based indices
    std::vector<double> co;
    std::vector<double> rhs;
    i64 n() const { return neq * nela; }
    i64 nz() const { return i64(irn.size()); }
};

inline System make_grid(const GridShape& g) {
    std::mt19937_64 rng(g.seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    System s;
    s.neq = g.neq;
    s.nela = i64(g.nx) * g.ny * g.nz;
    s.nel = s.nela + g.inactive;
    const auto id = [&](int i, int j, int k) { return i64(1) + i + i64(g.nx) * (j + i64(g.ny) * k); };
    std::vector<std::pair<i64, i64>> pairs;
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                if (i + 1 < g.nx) pairs.push_back({id(i, j, k), id(i + 1, j, k)});
                if (j + 1 < g.ny) pairs.push_back({id(i, j, k), id(i, j + 1, k)});
                if (k + 1 < g.nz) pairs.push_back({id(i, j, k), id(i, j, k + 1)});
            }
    for (int b = 0; b < g.inactive; ++b) pairs.push_back({1 + i64(b) * 7 % s.nela, s.nela + 1 + b});
    if (g.shuffle) {
        std::shuffle(pairs.begin(), pairs.end(), rng);
        for (auto& p : pairs)
            if (rng() % 2) std::swap(p.first, p.second);
    }
    for (auto& p : pairs) {
        s.conel1.push_back(p.first);
        s.conel2.push_back(p.second);
    }

    const i64 neq = s.neq, nela = s.nela;
    // Accumulation blocks: a dominant diagonal and a non-symmetric rest.
    std::vector<double> diag(sz(nela * neq * neq));
    const auto D = [&](i64 n, i64 K, i64 L) -> double& { return diag[sz(((n - 1) * neq + (K - 1)) * neq + (L - 1))]; };
    for (i64 n = 1; n <= nela; ++n)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) D(n, K, L) = K == L ? 1.5 + 0.5 * uni(rng) : 0.3 * uni(rng);
    // Connection blocks: a flux-like coupling; the derivative of the flux
    // with respect to the own element's variables enters the diagonal block.
    struct Block {
        i64 r, c;
        std::vector<double> v;
    };
    std::vector<Block> off;
    for (size_t c = 0; c < pairs.size(); ++c) {
        const i64 n1 = pairs[c].first, n2 = pairs[c].second;
        if (n1 > nela && n2 > nela) continue;
        const double t = g.coupling * (0.5 + 0.5 * (uni(rng) + 1.0));
        for (int side = 0; side < 2; ++side) {
            const i64 r = side == 0 ? n1 : n2, o = side == 0 ? n2 : n1;
            if (r > nela) continue;
            std::vector<double> b(sz(neq * neq));
            for (i64 K = 1; K <= neq; ++K)
                for (i64 L = 1; L <= neq; ++L)
                    b[sz((K - 1) * neq + (L - 1))] = t * (K == L ? 1.0 + 0.2 * uni(rng) : 0.25 * uni(rng));
            for (i64 K = 1; K <= neq; ++K)
                for (i64 L = 1; L <= neq; ++L) D(r, K, L) += b[sz((K - 1) * neq + (L - 1))];
            if (o <= nela) {
                for (auto& v : b) v = -v * (g.conserve + (1.0 - g.conserve) * (uni(rng) + 1.0) / 2.0);
                off.push_back({r, o, b});
            }
        }
    }
    // Zero diagonal entries: equation 1 of some elements does not depend on
    // its own first variable (nor on the neighbours' first variables).
    // Element 1 keeps its entry: it has no lower neighbours, so its pivot
    // would stay exactly as small as the replacement of a zero by 1.0e-25.
    std::vector<char> zero(sz(nela + 1), 0);
    if (neq > 1 && g.zero_frac > 0)
        for (i64 n = 2; n <= nela; ++n)
            if ((uni(rng) + 1.0) / 2.0 < g.zero_frac) {
                zero[sz(n)] = 1;
                D(n, 1, 1) = 0.0;
                D(n, 2, 1) = 2.0 + uni(rng);  // another equation holds the variable
            }
    for (auto& b : off)
        if (zero[sz(b.r)]) b.v[0] = 0.0;

    // The entry list in the assembly layout.
    for (i64 n = 1; n <= nela; ++n)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                s.irn.push_back((n - 1) * neq + K);
                s.icn.push_back((n - 1) * neq + L);
                s.co.push_back(D(n, K, L));
            }
    // Per connection joining two active elements: (n1 rows, n2 columns), then
    // (n2 rows, n1 columns), interleaved for K (outer), L (inner).
    size_t ob = 0;
    for (size_t c = 0; c < pairs.size(); ++c) {
        const i64 n1 = pairs[c].first, n2 = pairs[c].second;
        if (n1 > nela || n2 > nela) continue;  // no off-diagonal blocks
        const Block& b12 = off[ob++];
        const Block& b21 = off[ob++];
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                s.irn.push_back((n1 - 1) * neq + K);
                s.icn.push_back((n2 - 1) * neq + L);
                s.co.push_back(b12.v[sz((K - 1) * neq + (L - 1))]);
                s.irn.push_back((n2 - 1) * neq + K);
                s.icn.push_back((n1 - 1) * neq + L);
                s.co.push_back(b21.v[sz((K - 1) * neq + (L - 1))]);
            }
    }
    s.rhs.resize(sz(s.n()));
    for (auto& v : s.rhs) v = uni(rng);
    return s;
}

// Dense solution of the system (LAPACK, partial pivoting).
inline std::vector<double> dense_solve(i64 n, const std::vector<i64>& irn, const std::vector<i64>& icn,
                                       const std::vector<double>& co, const std::vector<double>& rhs) {
    std::vector<double> a(sz(n * n), 0.0), x = rhs;
    for (size_t k = 0; k < co.size(); ++k) a[sz((icn[k] - 1) * n + (irn[k] - 1))] += co[k];
    std::vector<int> ipiv(sz(n));
    const int nn = int(n), one = 1;
    int info = 0;
    dgesv_(&nn, &one, a.data(), &nn, ipiv.data(), x.data(), &nn, &info);
    if (info != 0) x.assign(sz(n), NAN);
    return x;
}

inline std::vector<double> dense_solve(const System& s) { return dense_solve(s.n(), s.irn, s.icn, s.co, s.rhs); }

// Relative distance ||x - y|| / ||y||.
inline double rel_diff(const double* x, const std::vector<double>& y) {
    double d = 0, m = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        d += (x[i] - y[i]) * (x[i] - y[i]);
        m += y[i] * y[i];
    }
    return std::sqrt(d / m);
}

// Puts the system into the global state as the assembly leaves it.
inline void load(const System& s) {
    using namespace qx;
    prm.NEQ = s.neq;
    prm.NK = s.neq;
    prm.NK1 = s.neq + 1;
    prm.NEL = s.nel;
    prm.NELA = s.nela;
    prm.NCON = i64(s.conel1.size());
    for (i64 c = 1; c <= prm.NCON; ++c) {
        con.CONEL1(c) = s.conel1[sz(c - 1)];
        con.CONEL2(c) = s.conel2[sz(c - 1)];
    }
    for (i64 n = 1; n <= s.nel; ++n) {
        char name[6];
        std::snprintf(name, sizeof name, "E%04d", int(n % 10000));
        elm.ELEM(n).set(name);
    }
    lin.NZ = s.nz();
    for (i64 i = 1; i <= lin.NZ; ++i) {
        lin.IRN(i) = s.irn[sz(i - 1)];
        lin.ICN(i) = s.icn[sz(i - 1)];
        lin.CO(i) = s.co[sz(i - 1)];
    }
    for (i64 j = 1; j <= s.n(); ++j) lin.R(j) = s.rhs[sz(j - 1)];
}

}  // namespace qxgrid
