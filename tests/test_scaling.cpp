// The row and column scaling MC19A: exact on matrices that are a scaling of
// unit magnitudes, a shrinking spread of log-magnitudes on badly scaled
// Jacobians, zero entries and empty rows left out, the workspace check and
// the version record.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qxcg22/scaling.h"
#include "recordio/units.h"
#include "support/qxtest.h"
#include "solvers_grid.h"

using namespace qx;
using qxgrid::sz;
using qxgrid::System;

namespace {

struct Scaled {
    std::vector<double> r, c;  // logarithms of the factors
};

Scaled scale(i64 n, const std::vector<i32>& irn, const std::vector<i32>& icn, const std::vector<double>& a) {
    Scaled s{std::vector<double>(sz(n), -9.0), std::vector<double>(sz(n), -9.0)};
    std::vector<double> w(sz(mc19a_work(n)), -7.0);
    MC19A(n, i64(a.size()), a.data(), irn.data(), icn.data(), s.r.data(), s.c.data(), w.data(), i64(w.size()));
    return s;
}

// Log-magnitudes of the nonzero entries after scaling.
std::vector<double> log_magnitudes(const System& m, const Scaled* s) {
    std::vector<double> out;
    for (size_t k = 0; k < m.co.size(); ++k) {
        if (m.co[k] == 0.0) continue;
        double v = std::log(std::fabs(m.co[k]));
        if (s) v += s->r[sz(m.irn[k] - 1)] + s->c[sz(m.icn[k] - 1)];
        out.push_back(v);
    }
    return out;
}

double sum_squares(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return s;
}

double spread(const std::vector<double>& v) {
    double lo = v[0], hi = v[0];
    for (double x : v) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return hi - lo;
}

// The matrix with row i multiplied by 10^pr(i) and column j by 10^pc(j).
System rescaled(System m, double decades, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uni(-decades, decades);
    std::vector<double> pr(sz(m.n())), pc(sz(m.n()));
    for (auto& v : pr) v = std::pow(10.0, uni(rng));
    for (auto& v : pc) v = std::pow(10.0, uni(rng));
    for (size_t k = 0; k < m.co.size(); ++k) m.co[k] *= pr[sz(m.irn[k] - 1)] * pc[sz(m.icn[k] - 1)];
    return m;
}

TEST(Scaling, ExactOnScaledUnitMagnitudes) {
    qxtest::Session session("scaling_exact");
    struct Case {
        const char* what;
        qxgrid::GridShape shape;
    };
    const Case cases[] = {
        {"1-D column, NEQ 2", {.nx = 30, .neq = 2, .seed = 3}},
        {"2-D grid, NEQ 3", {.nx = 6, .ny = 5, .neq = 3, .seed = 4}},
        {"3-D grid, NEQ 6", {.nx = 4, .ny = 3, .nz = 3, .neq = 6, .seed = 5}},
    };
    for (const Case& c : cases) {
        System m = qxgrid::make_grid(c.shape);
        // Entries of magnitude u(i)·v(j) with random signs: a diagonal
        // scaling of a matrix of unit magnitudes.
        std::mt19937_64 rng(77);
        std::uniform_real_distribution<double> uni(-8.0, 8.0);
        std::vector<double> u(sz(m.n())), v(sz(m.n()));
        for (auto& x : u) x = std::pow(10.0, uni(rng));
        for (auto& x : v) x = std::pow(10.0, uni(rng));
        for (size_t k = 0; k < m.co.size(); ++k)
            m.co[k] = (rng() % 2 ? 1.0 : -1.0) * u[sz(m.irn[k] - 1)] * v[sz(m.icn[k] - 1)];
        const Scaled s = scale(m.n(), m.irn, m.icn, m.co);
        for (double x : log_magnitudes(m, &s)) ASSERT_NEAR(x, 0.0, 1e-7) << c.what;
    }
}

TEST(Scaling, BadlyScaledJacobiansComeNearOne) {
    qxtest::Session session("scaling_bad");
    const qxgrid::GridShape shapes[] = {
        {.nx = 40, .neq = 2, .seed = 6},
        {.nx = 8, .ny = 7, .neq = 4, .zero_frac = 0.2, .seed = 7},
        {.nx = 5, .ny = 4, .nz = 4, .neq = 6, .seed = 8, .coupling = 30.0},
    };
    for (const auto& shape : shapes) {
        const System original = qxgrid::make_grid(shape);
        const System bad = rescaled(original, 6.0, shape.seed);
        const std::vector<double> before = log_magnitudes(bad, nullptr);
        const Scaled s = scale(bad.n(), bad.irn, bad.icn, bad.co);
        const std::vector<double> after = log_magnitudes(bad, &s);
        // The least-squares optimum is at least as good as undoing the
        // rescaling, which gives back the original magnitudes.
        EXPECT_LE(sum_squares(after), sum_squares(log_magnitudes(original, nullptr)) * (1 + 1e-6) + 1e-9);
        EXPECT_LT(spread(after), 0.2 * spread(before));
        EXPECT_LT(spread(after), spread(log_magnitudes(original, nullptr)) + 1e-6);
    }
}

TEST(Scaling, ZeroEntriesAndEmptyRowsAreLeftOut) {
    qxtest::Session session("scaling_zero");
    // Order 4: row 3 and column 2 hold only zeros; entry (1,1) is zero.
    const std::vector<i32> irn = {1, 1, 2, 2, 3, 3, 4, 4, 1};
    const std::vector<i32> icn = {1, 3, 1, 2, 2, 4, 3, 4, 4};
    const std::vector<double> a = {0.0, 100.0, 1.0e-3, 0.0, 0.0, 0.0, 5.0e4, 2.0, 7.0};
    const Scaled s = scale(4, irn, icn, a);
    EXPECT_EQ(s.r[2], 0.0);
    EXPECT_EQ(s.c[1], 0.0);
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] == 0.0) continue;
        const double v = std::log(std::fabs(a[k])) + s.r[sz(irn[k] - 1)] + s.c[sz(icn[k] - 1)];
        EXPECT_TRUE(std::isfinite(v));
    }
    // The nonzero entries form two connected parts: (2,1) alone, which
    // scales to exactly one, and the full 2 x 2 block of rows 1, 4 and
    // columns 3, 4, whose least-squares fit leaves a quarter of the
    // alternating sum of its log-magnitudes on every entry.
    const double e13 = std::log(100.0) + s.r[0] + s.c[2];
    const double e21 = std::log(1.0e-3) + s.r[1] + s.c[0];
    EXPECT_NEAR(e21, 0.0, 1e-9);
    const double alt = std::log(100.0) - std::log(7.0) - std::log(5.0e4) + std::log(2.0);
    EXPECT_NEAR(std::fabs(e13), std::fabs(alt) / 4.0, 1e-8);
}

TEST(Scaling, VersionRecordAndWorkspace) {
    qxtest::Session session("scaling_vers");
    std::string vers;
    attach_memory_output(U_VERS, &vers);
    const std::vector<i32> irn = {1, 2}, icn = {1, 2};
    const std::vector<double> a = {4.0, 0.25};
    const Scaled s = scale(2, irn, icn, a);
    EXPECT_NEAR(std::log(4.0) + s.r[0] + s.c[0], 0.0, 1e-12);
    EXPECT_NEAR(std::log(0.25) + s.r[1] + s.c[1], 0.0, 1e-12);
    scale(2, irn, icn, a);
    EXPECT_EQ(vers, "      MC19A                                    HARWELL SUBROUTINE FOR SCALING MATRIX\n");

    std::vector<double> r(2), c(2), w(sz(mc19a_work(2) - 1));
    EXPECT_EQ(session.call([&] { MC19A(2, 2, a.data(), irn.data(), icn.data(), r.data(), c.data(), w.data(), i64(w.size())); }),
              1);
    EXPECT_NE(session.report.find("WORK SPACE TOO SMALL"), std::string::npos);
}

}  // namespace
