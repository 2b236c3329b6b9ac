// The incomplete factorization of patterns made of full blocks: the block
// path leaves out the terms whose factor entries are not stored and must
// give the same bits as the scalar path in every factor entry, pivot,
// return value and work vector, including signed zeros, exact
// cancellations, shared neighbours, and the cases where it has to give way
// to the scalar path (values that are not finite, overflowing products,
// zero pivots, patterns that are not of full blocks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qxsolv/framework.h"

using namespace qx;

namespace {

struct Entries {
    i64 n = 0;
    std::vector<i32> irn, icn;
    std::vector<double> co;
    void add(i64 r, i64 c, double v) {
        irn.push_back(r);
        icn.push_back(c);
        co.push_back(v);
    }
};

// Elements of neq equations joined by the given pairs: a full diagonal
// block per element and two full blocks per pair, values drawn by `value`
// (diagonal entries by `diagonal`), entries in the order of the assembly.
template <class Value, class Diagonal>
Entries blocks(i64 nel, i64 neq, const std::vector<std::pair<i64, i64>>& pairs, Value value, Diagonal diagonal) {
    Entries e;
    e.n = nel * neq;
    for (i64 m = 1; m <= nel; ++m)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L)
                e.add((m - 1) * neq + K, (m - 1) * neq + L, K == L ? diagonal() : value());
    for (const auto& [m1, m2] : pairs)
        for (i64 K = 1; K <= neq; ++K)
            for (i64 L = 1; L <= neq; ++L) {
                e.add((m1 - 1) * neq + K, (m2 - 1) * neq + L, value());
                e.add((m2 - 1) * neq + K, (m1 - 1) * neq + L, value());
            }
    return e;
}

// Pairs of a 3-D grid, x fastest, optionally with the diagonals of the xy
// planes (triangles of elements: rows and columns share blocks).
std::vector<std::pair<i64, i64>> grid(int nx, int ny, int nz, bool diagonals = false) {
    const auto id = [&](int i, int j, int k) { return i64(1) + i + i64(nx) * (j + i64(ny) * k); };
    std::vector<std::pair<i64, i64>> p;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (i + 1 < nx) p.push_back({id(i, j, k), id(i + 1, j, k)});
                if (j + 1 < ny) p.push_back({id(i, j, k), id(i, j + 1, k)});
                if (k + 1 < nz) p.push_back({id(i, j, k), id(i, j, k + 1)});
                if (diagonals && i + 1 < nx && j + 1 < ny) p.push_back({id(i, j, k), id(i + 1, j + 1, k)});
            }
    return p;
}

struct Factors {
    i64 ret = 0;
    std::vector<i64> il, jl, iu, ju, nrow;
    std::vector<double> l, dinv, u, w;
};

// Converts the entries to compressed columns and factors them: path 0 is
// DSILUS itself, path 1 the scalar path, 2..6 the block path.
Factors factor(const Entries& e, i64 path) {
    const i64 n = e.n, nz = i64(e.co.size());
    std::vector<i32> ia = e.irn, ja = e.icn;
    std::vector<double> a = e.co;
    ja.resize(size_t(std::max(nz, n + 2)));
    std::vector<i64> iscr(size_t(nz + 2 * n + 2));
    std::vector<double> rscr(static_cast<size_t>(nz));
    EXPECT_TRUE(DS2Y(n, nz, ia.data(), ja.data(), a.data(), iscr.data(), i64(iscr.size()), rscr.data(), nz));
    i64 nl = 0, nu = 0;
    count_triangles(n, ia.data(), ja.data(), nl, nu);
    Factors f;
    f.il.assign(size_t(n + 1), 0);
    f.jl.assign(size_t(nl + 1), 0);
    f.iu.assign(size_t(nu + 1), 0);
    f.ju.assign(size_t(n + 1), 0);
    f.nrow.assign(size_t(n), 0);
    f.l.assign(size_t(nl + 1), 0.0);
    f.dinv.assign(size_t(n), 0.0);
    f.u.assign(size_t(nu + 1), 0.0);
    f.w.assign(size_t(4 * n), 0.0);
    std::vector<i64> ncol(size_t(n), 0);
    const auto args = [&](auto fn, auto... lead) {
        return fn(lead..., n, ia.data(), ja.data(), a.data(), f.il.data(), f.jl.data(), f.l.data(), f.dinv.data(),
                  f.iu.data(), f.ju.data(), f.u.data(), f.nrow.data(), ncol.data(), f.w.data());
    };
    f.ret = path == 0 ? args(DSILUS) : args(DSILUS_path, path);
    return f;
}

template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

// Where the first difference lies, for the failure message.
std::string differences(const Factors& x, const Factors& y) {
    std::string d;
    if (x.ret != y.ret) d += " return " + std::to_string(x.ret) + " vs " + std::to_string(y.ret);
    const std::pair<const char*, bool> parts[] = {
        {"il", same_bits(x.il, y.il)},     {"jl", same_bits(x.jl, y.jl)},     {"iu", same_bits(x.iu, y.iu)},
        {"ju", same_bits(x.ju, y.ju)},     {"nrow", same_bits(x.nrow, y.nrow)}, {"L", same_bits(x.l, y.l)},
        {"1/D", same_bits(x.dinv, y.dinv)}, {"U", same_bits(x.u, y.u)},     {"work", same_bits(x.w, y.w)}};
    for (const auto& [name, same] : parts)
        if (!same) d += std::string(" ") + name;
    return d;
}

std::mt19937_64 rng(20261221);

// Values: uniform, with a share of signed zeros.
auto uniform(double zeros = 0.0) {
    return [zeros] {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        if (u(rng) * 0.5 + 0.5 < zeros) return u(rng) < 0 ? -0.0 : 0.0;
        return u(rng);
    };
}
auto dominant(double base) {
    return [base] {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        return base + u(rng);
    };
}
// Small integers (and signed zeros): sums cancel exactly, so many factor
// entries and partial sums are zero.
auto small_integers() {
    return [] {
        const int v = int(rng() % 7) - 3;
        return v == 0 ? (rng() % 2 ? -0.0 : 0.0) : double(v);
    };
}
auto integer_diagonal() {
    return [] { return double(16 + int(rng() % 5)); };
}

struct Case {
    const char* name;
    Entries e;
    i64 b;             // block size the pattern is made of
    bool block_path;   // whether the block path vouches for its result
};

std::vector<Case> cases() {
    std::vector<Case> c;
    for (i64 neq = 2; neq <= 6; ++neq)
        c.push_back({"3-D grid", blocks(5 * 4 * 3, neq, grid(5, 4, 3), uniform(), dominant(4.0)), neq, true});
    c.push_back({"signed zeros", blocks(6 * 5 * 4, 6, grid(6, 5, 4), uniform(0.5), dominant(4.0)), 6, true});
    c.push_back({"whole blocks of zeros", blocks(6 * 5 * 4, 6, grid(6, 5, 4), uniform(0.97), dominant(2.0)), 6, true});
    c.push_back({"exact cancellations", blocks(6 * 5 * 4, 6, grid(6, 5, 4), small_integers(), integer_diagonal()), 6,
                 true});
    c.push_back({"exact cancellations, NEQ 3", blocks(7 * 6 * 3, 3, grid(7, 6, 3), small_integers(), integer_diagonal()),
                 3, true});
    c.push_back({"triangles of elements", blocks(6 * 5 * 2, 4, grid(6, 5, 2, true), uniform(0.3), dominant(6.0)), 4,
                 true});
    c.push_back({"triangles, integers", blocks(6 * 5 * 2, 6, grid(6, 5, 2, true), small_integers(), integer_diagonal()),
                 6, true});
    c.push_back({"one element", blocks(1, 6, {}, uniform(), dominant(4.0)), 6, true});
    c.push_back({"elements without neighbours", blocks(4, 5, {{1, 3}}, uniform(), dominant(4.0)), 5, true});
    c.push_back({"unsorted pairs", blocks(30, 6, {{7, 2}, {30, 1}, {5, 6}, {12, 29}, {2, 29}, {7, 29}, {18, 3}},
                                        uniform(0.2), dominant(3.0)),
                 6, true});
    {
        // every element joined to every other: more shared blocks than the
        // block path keeps room for
        std::vector<std::pair<i64, i64>> all;
        for (i64 m = 1; m <= 20; ++m)
            for (i64 o = m + 1; o <= 20; ++o) all.push_back({m, o});
        c.push_back({"complete graph", blocks(20, 2, all, uniform(), dominant(40.0)), 2, false});
    }
    {
        Entries e = blocks(60, 6, grid(5, 4, 3), uniform(), dominant(4.0));
        e.co[e.co.size() / 2] = std::numeric_limits<double>::infinity();
        c.push_back({"an infinite entry", e, 6, false});
    }
    {
        Entries e = blocks(60, 6, grid(5, 4, 3), uniform(), dominant(4.0));
        e.co[e.co.size() / 3] = std::numeric_limits<double>::quiet_NaN();
        c.push_back({"a NaN entry", e, 6, false});
    }
    {
        // L(i,j) near 1e200 and a pivot near 1e200: their product overflows,
        // so a left-out term would have been NaN
        Entries e = blocks(60, 6, grid(5, 4, 3), uniform(), dominant(4.0));
        for (size_t k = 0; k < e.co.size(); ++k) {
            if (e.irn[k] == 6 * 29 + 1 && e.icn[k] == 6 * 28 + 1) e.co[k] = 1e200;  // elements 30 and 29
            if (e.irn[k] == 6 * 40 + 1 && e.icn[k] == 6 * 40 + 1) e.co[k] = 1e200;
        }
        c.push_back({"overflowing products", e, 6, false});
    }
    {
        Entries e = blocks(60, 6, grid(5, 4, 3), uniform(), dominant(4.0));
        e.co[0] = 0.0;  // the first pivot
        c.push_back({"zero pivot", e, 6, false});
    }
    return c;
}

TEST(IncompleteFactorization, BlockPathGivesTheBitsOfTheScalarPath) {
    for (const Case& t : cases()) {
        SCOPED_TRACE(t.name);
        const Factors scalar = factor(t.e, 1);
        const Factors chosen = factor(t.e, 0);
        EXPECT_EQ(differences(chosen, scalar), "");
        const Factors blocked = factor(t.e, t.b);
        if (t.block_path) {
            EXPECT_EQ(blocked.ret, 0);
            EXPECT_EQ(differences(blocked, scalar), "");
        } else {
            EXPECT_EQ(blocked.ret, -1);
        }
    }
}

TEST(IncompleteFactorization, PatternsNotOfFullBlocksTakeTheScalarPath) {
    const Entries full = blocks(24, 6, grid(4, 3, 2), uniform(), dominant(4.0));
    Entries missing = full;  // one off-diagonal entry left out
    missing.irn.erase(missing.irn.begin() + 24 * 36 + 7);
    missing.icn.erase(missing.icn.begin() + 24 * 36 + 7);
    missing.co.erase(missing.co.begin() + 24 * 36 + 7);
    Entries twice = full;  // one entry twice
    twice.add(full.irn[24 * 36 + 9], full.icn[24 * 36 + 9], 0.25);
    Entries other_size = full;  // blocks of 6 are not blocks of 4
    for (const Entries* e : {&missing, &twice}) {
        EXPECT_EQ(factor(*e, 6).ret, -1);
        EXPECT_EQ(differences(factor(*e, 0), factor(*e, 1)), "");
    }
    EXPECT_EQ(factor(other_size, 4).ret, -1);
    // blocks of 6 are also blocks of 3 and of 2: those paths agree too
    for (i64 b : {3, 2}) {
        const Factors f = factor(full, b);
        EXPECT_EQ(f.ret, 0);
        EXPECT_EQ(differences(f, factor(full, 1)), "");
    }
}

}  // namespace
