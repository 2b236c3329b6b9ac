// The linear solvers on real runs.  Whole runs of the example decks with the
// sparse direct solver (MATSLV = 1), the banded direct solver (MATSLV = 6)
// and the default iterative solver end in the same state; and on Jacobians
// assembled from the example decks (loaded in-process, equation of state and
// assembly as the first step runs them) both direct solvers agree with a
// dense LAPACK solve, and the scaled solves with the unscaled ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "qxcg22/lineq.h"
#include "qxf/multi.h"
#include "qxsolv/solvers.h"
#include "radeq/eos.h"
#include "solvers_grid.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxgrid::sz;

namespace {

std::string example(const std::string& name) {
    return qxtest::read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name);
}

// ---------------------------------------------------------------------------
// Whole runs

// The deck with the SOLVR record `record`: in place of the record of its
// SOLVR block, or in a block of its own in front of its ENDCY or ENDFI line.
std::string with_solver(const std::string& deck, const std::string& record) {
    std::string out;
    bool done = false, replace = false;
    for (const std::string& l : qxtest::lines_of(deck)) {
        if (replace) {
            out += record + "\n";
            replace = false;
            continue;
        }
        if (!done && l.compare(0, 5, "SOLVR") == 0) replace = done = true;
        if (!done && (l.compare(0, 5, "ENDCY") == 0 || l.compare(0, 5, "ENDFI") == 0)) {
            out += "SOLVR----1----*----2----*----3\n" + record + "\n";
            done = true;
        }
        out += l + "\n";
    }
    EXPECT_TRUE(done) << "no ENDCY or ENDFI line";
    return out;
}

// A real number of the restart file; the exponent of a value below 1e-99
// is written without its letter (0.2335472403670-118).
double real_field(const std::string& s) {
    std::string t = s;
    const auto sign = t.find_last_of("+-");
    if (sign != std::string::npos && sign > 0 && std::isdigit(static_cast<unsigned char>(t[sign - 1])))
        t.insert(sign, "E");
    return std::strtod(t.c_str(), nullptr);
}

struct Save {
    std::vector<std::string> names;
    std::vector<std::vector<double>> x;  // primary variables per element
    std::string restart;                 // KCYC, ITERC, domains, start time, time
};

// SAVE: a header, per element (A5,10X,E15.8) and its primary variables
// four per record (4E20.13), then "+++  " and the restart record.
Save parse_save(const std::string& text, std::size_t nk1) {
    Save s;
    const auto lines = qxtest::lines_of(text);
    const std::size_t per = (nk1 + 3) / 4;
    std::size_t i = 1;
    while (i + per < lines.size() && lines[i].compare(0, 5, "+++  ") != 0) {
        s.names.push_back(lines[i].substr(0, 5));
        std::vector<double> v;
        for (std::size_t r = 1; r <= per; ++r)
            for (std::size_t c = 0; c + 20 <= lines[i + r].size() && v.size() < nk1; c += 20)
                v.push_back(real_field(lines[i + r].substr(c, 20)));
        s.x.push_back(v);
        i += 1 + per;
    }
    if (i + 1 < lines.size()) s.restart = lines[i + 1];
    return s;
}

int restart_kcyc(const Save& s) { return std::atoi(s.restart.substr(0, 5).c_str()); }
double restart_time(const Save& s) { return s.restart.size() >= 45 ? real_field(s.restart.substr(30, 15)) : -1.0; }

// Largest deviation of b from a, over the primary variables of every
// element, in units of the tolerance rtol*max(|a|,|b|) + stol*scale + atol,
// scale being the largest magnitude of the variable over the elements.
double deviation(const Save& a, const Save& b, double rtol, double stol, double atol, std::string& where) {
    double worst = 0.0;
    for (std::size_t k = 0; k < a.x.front().size(); ++k) {
        double scale = 0.0;
        for (const auto& x : a.x) scale = std::max(scale, k < x.size() ? std::fabs(x[k]) : 0.0);
        for (std::size_t n = 0; n < a.x.size() && n < b.x.size(); ++n) {
            if (k >= a.x[n].size() || k >= b.x[n].size()) continue;
            const double u = a.x[n][k], v = b.x[n][k];
            const double d = std::fabs(u - v) / (rtol * std::max(std::fabs(u), std::fabs(v)) + stol * scale + atol);
            if (d > worst) {
                worst = d;
                where = a.names[n] + " variable " + std::to_string(k + 1);
            }
        }
    }
    return worst;
}

struct RunCase {
    const char* deck;
    std::size_t nk1;  // primary variables per element in SAVE
    double re1;       // the deck's convergence criterion
    bool same_steps;  // the solvers take the same time steps
};

// With every solver each step ends when every residual is below RE1 of its
// accumulation term, so two runs end within about RE1 of each other (the
// direct solves differ by rounding only, the iterative one stops at CLOSUR
// = 1e-6 of the residual, and a different last Newton iterate moves the
// state by up to RE1): primary variables agree to 2*RE1 relative.  The
// fractions of a component that is absent carry round-off noise that grows
// over the steps (brine, never injected: 1.1e-12 against 2e-15 in the
// section deck, 2.7e-11 against 1.3e-14 in the well deck): 1e-10 absolute.
// Where a step converges in a number of iterations right at a threshold,
// rounding decides between k and k+1 iterations and, through the doubling
// of MOP(16), the later step sizes: in the radial well deck the three
// solvers take 110, 106 and 104 steps to the same end time.  Different
// steps mean a different time-discretisation error, largest at the front
// of the injected nuclide (7e-4 of the largest fraction, 6e-5 of the
// largest temperature): there 2e-3 of the variable's largest magnitude.
const RunCase kRuns[] = {
    {"heat1d.in", 6, 1.0e-6, true},    {"theis.in", 5, 1.0e-6, true},   {"decay_chain.in", 5, 1.0e-6, true},
    {"gas_injection.in", 5, 1.0e-5, true}, {"fractured.in", 6, 1.0e-5, true}, {"column.in", 6, 1.0e-5, true},
    {"tube.in", 6, 1.0e-5, true},      {"section.in", 6, 1.0e-5, true}, {"well.in", 6, 1.0e-5, false},
};

struct Variant {
    const char* name;
    const char* solvr;  // the SOLVR record; none: the deck as it stands (MOP(21) = 0, the default solver)
};
const Variant kVariants[] = {
    {"sparse LU (MATSLV = 1)", "1  Z0   O0"},
    {"banded LU (MATSLV = 6)", "6  Z0   O0"},
    {"default iterative solver", nullptr},
};

// A deck that has a SOLVR block gets its record replaced.
TEST(SolverRuns, DeckVariantsCarryOneSolverRecord) {
    const std::string twice = with_solver(with_solver(example("column.in"), "1  Z0   O0"), "6  Z0   O0");
    std::size_t blocks = 0;
    for (auto at = twice.find("\nSOLVR"); at != std::string::npos; at = twice.find("\nSOLVR", at + 1)) ++blocks;
    EXPECT_EQ(blocks, 1u);
    EXPECT_NE(twice.find("\n6  Z0   O0\nENDCY"), std::string::npos);
    EXPECT_EQ(twice.find("\n1  Z0   O0\n"), std::string::npos);
}

TEST(SolverRuns, ExampleDecksEndInTheSameStateWithEverySolver) {
    constexpr std::size_t nv = std::size(kVariants);
    std::vector<std::future<qxtest::RunResult>> runs;
    for (const RunCase& c : kRuns) {
        const std::string deck = example(c.deck);
        ASSERT_FALSE(deck.empty()) << c.deck;
        for (std::size_t v = 0; v < nv; ++v) {
            const std::string text = kVariants[v].solvr ? with_solver(deck, kVariants[v].solvr) : deck;
            const std::string dir = qxtest::scratch_dir("solver-run-" + std::to_string(v) + "-" + c.deck);
            runs.push_back(std::async(std::launch::async, [text, dir] { return qxtest::run_deck(text, dir); }));
        }
    }
    std::size_t at = 0;
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.deck);
        std::vector<Save> saves;
        for (std::size_t v = 0; v < nv; ++v) {
            const qxtest::RunResult r = runs[at++].get();
            EXPECT_EQ(r.status, 0) << kVariants[v].name << r.errors;
            const std::string matslv = std::string("The solution method indicator MATSLV = ") + (v == 0 ? " 1" : v == 1 ? " 6" : " 3");
            EXPECT_NE(r.report.find(matslv + "\n"), std::string::npos) << kVariants[v].name;
            EXPECT_EQ(r.report.find("LINEQ1 FAILS"), std::string::npos) << kVariants[v].name;
            saves.push_back(parse_save(qxtest::read_file(r.dir + "/SAVE"), c.nk1));
            ASSERT_FALSE(saves.back().x.empty()) << kVariants[v].name;
        }
        for (std::size_t v = 1; v < nv; ++v) {
            EXPECT_EQ(saves[v].names, saves[0].names) << kVariants[v].name;
            EXPECT_EQ(restart_time(saves[v]), restart_time(saves[0])) << kVariants[v].name;
            if (c.same_steps) {
                EXPECT_EQ(restart_kcyc(saves[v]), restart_kcyc(saves[0])) << kVariants[v].name;
            }
            std::string where;
            const double stol = c.same_steps ? 0.0 : 2.0e-3;
            const double dev = deviation(saves[0], saves[v], 2.0 * c.re1, stol, 1.0e-10, where);
            EXPECT_LE(dev, 1.0) << kVariants[v].name << " against MATSLV = 1 at " << where;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Jacobians of real runs

namespace {

// A Jacobian as the assembly left it, with its right-hand side.
struct Jacobian {
    i64 n = 0, neq = 0, iter = 0;
    std::vector<i32> irn, icn;
    std::vector<double> co, rhs;
};

Jacobian take_jacobian() {
    Jacobian j;
    j.neq = prm.NEQ;
    j.n = prm.NEQ * prm.NELA;
    j.iter = prm.ITER;
    for (i64 k = 1; k <= lin.NZ; ++k) {
        j.irn.push_back(lin.IRN(k));
        // while the sparse solver reuses its analysis the assembly writes
        // the columns into ICN2
        j.icn.push_back(lin.IREUSE == 1 ? lin.IWORK(k) : lin.ICN(k));
        j.co.push_back(lin.CO(k));
    }
    for (i64 i = 1; i <= j.n; ++i) j.rhs.push_back(lin.R(i));
    return j;
}

// The Jacobian back in the entry list, as the assembly writes it.
void put_jacobian(const Jacobian& j) {
    lin.NZ = i64(j.co.size());
    for (i64 k = 1; k <= lin.NZ; ++k) {
        lin.IRN(k) = j.irn[sz(k - 1)];
        if (lin.IREUSE == 1) lin.IWORK(k) = j.icn[sz(k - 1)];
        else lin.ICN(k) = j.icn[sz(k - 1)];
        lin.CO(k) = j.co[sz(k - 1)];
    }
    for (i64 i = 1; i <= j.n; ++i) lin.R(i) = j.rhs[sz(i - 1)];
}

// Row factors dr (1 / largest magnitude of the row) and column factors dc
// (1 / largest magnitude of the column of the row-scaled matrix).
struct Equilibration {
    std::vector<double> dr, dc;
};
Equilibration equilibrate(const Jacobian& j) {
    Equilibration e{std::vector<double>(sz(j.n), 0.0), std::vector<double>(sz(j.n), 0.0)};
    for (size_t k = 0; k < j.co.size(); ++k) {
        double& m = e.dr[sz(j.irn[k] - 1)];
        m = std::max(m, std::fabs(j.co[k]));
    }
    for (auto& v : e.dr) v = v > 0 ? 1.0 / v : 1.0;
    for (size_t k = 0; k < j.co.size(); ++k) {
        double& m = e.dc[sz(j.icn[k] - 1)];
        m = std::max(m, std::fabs(j.co[k]) * e.dr[sz(j.irn[k] - 1)]);
    }
    for (auto& v : e.dc) v = v > 0 ? 1.0 / v : 1.0;
    return e;
}

// Relative residual of x in the equilibrated system (dr A dc)(x/dc) = dr b:
// |dr (b - A x)| / (|dr A dc| |x/dc| + |dr b|) in the largest-magnitude
// norm.  Unlike the plain residual it weighs a mass balance of a trace
// component as much as the energy balance.
double relative_residual(const Jacobian& j, const Equilibration& e, const std::vector<double>& x) {
    std::vector<double> r = j.rhs, rowsum(sz(j.n), 0.0);
    for (size_t k = 0; k < j.co.size(); ++k) {
        const size_t i = sz(j.irn[k] - 1), c = sz(j.icn[k] - 1);
        r[i] -= j.co[k] * x[c];
        rowsum[i] += std::fabs(j.co[k]) * e.dr[i] * e.dc[c];
    }
    double rn = 0, an = 0, xn = 0, bn = 0;
    for (size_t i = 0; i < sz(j.n); ++i) {
        rn = std::max(rn, std::fabs(r[i]) * e.dr[i]);
        an = std::max(an, rowsum[i]);
        xn = std::max(xn, std::fabs(x[i]) / e.dc[i]);
        bn = std::max(bn, std::fabs(j.rhs[i]) * e.dr[i]);
    }
    return rn / (an * xn + bn);
}

// Relative distance of x from y in the equilibrated unknowns x/dc.
double distance(const Equilibration& e, const std::vector<double>& x, const std::vector<double>& y) {
    double d = 0, m = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        d = std::max(d, std::fabs(x[i] - y[i]) / e.dc[i]);
        m = std::max(m, std::fabs(y[i]) / e.dc[i]);
    }
    return m > 0 ? d / m : d;
}

// One solve through the solver driver, as the Newton loop calls it; the
// increments DX are kept as they were.
std::vector<double> solve(const Jacobian& j, i64 matslv, i64 mop17, bool reuse = false) {
    std::vector<double> dx(sz(prm.NEL * prm.NK1));
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) dx[sz(i - 1)] = elm.DX(i);
    prm.MATSLV = matslv;
    prm.MOP(17) = mop17;
    lin.IREUSE = reuse ? 1 : 0;
    lin.ICALL = 0;  // the band widths of each system
    put_jacobian(j);
    LINEQ();
    EXPECT_EQ(prm.STEPFAIL, 0);
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = dx[sz(i - 1)];
    return std::vector<double>(lin.R.at(1), lin.R.at(1) + j.n);
}

// The main sequence up to the time-step cycle: files, title, deck, loading
// and the solver parameters.
void load_deck() { qxtest::load_to_cycle(); }

// The start of the time-step cycle and the first `iterations` Newton
// iterations of its first step.  Each assembled Jacobian is handed to
// `visit` with the increments of the Newton loop's own solve: the sparse LU
// refactorising with the analysis of the iteration before (the first
// iteration analyses).
template <class Visit>
void first_step(i64 iterations, Visit visit) {
    lin.ASSEMBLE = MULTI;
    prm.KC = 0;
    prm.SUMTIM = prm.TSTART0;
    prm.KON = 1;
    prm.DELT = prm.DELTEN;
    lin.IREUSE = 0;
    lin.MA = 0;
    prm.ITER = 0;
    EOS();
    prm.KCYC += 1;
    prm.KC = 1;
    prm.DELTEX = prm.DELT;
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
    for (i64 it = 1; it <= iterations; ++it) {
        prm.ITER = it;
        prm.ITERC += 1;
        prm.DTFOR = prm.DELTEX * prm.FOR;
        MULTI();
        ASSERT_EQ(prm.STEPFAIL, 0);
        const Jacobian j = take_jacobian();
        const i64 reuse = lin.IREUSE;
        prm.MATSLV = 1;
        prm.MOP(17) = 0;
        LINEQ();
        ASSERT_EQ(prm.STEPFAIL, 0);
        const std::vector<double> newton(lin.R.at(1), lin.R.at(1) + j.n);
        EXPECT_EQ(reuse, it == 1 ? 0 : 1);
        visit(j, newton);
        lin.IREUSE = 1;
        EOS();
        ASSERT_EQ(prm.STEPFAIL, 0);
    }
}

// Small decks of every kind: heat conduction alone; single-phase flow on a
// radial mesh; a sorbing decay chain; gas appearing in a liquid column; a
// closed two-phase tube with heat and diffusion; a MINC mesh with a well on
// deliverability; a vertical section and a layered radial mesh with gravity.
const char* const kJacobianDecks[] = {"heat1d.in", "theis.in", "decay_chain.in", "gas_injection.in", "column.in",
                                       "tube.in", "fractured.in", "section.in", "well.in"};

// Runs `check` on the Jacobians of the first three Newton iterations of
// the deck.
template <class Check>
void on_jacobians(const char* deck, Check check, const std::string& text = "") {
    SCOPED_TRACE(deck);
    qxtest::Session s(std::string("solver-jacobian-") + deck);
    s.deck(text.empty() ? example(deck) : text);
    ASSERT_EQ(s.call(load_deck), -1) << s.report;
    const int st = s.call([&] {
        first_step(3, [&](const Jacobian& j, const std::vector<double>& newton) {
            SCOPED_TRACE("iteration " + std::to_string(j.iter));
            check(j, newton);
        });
    });
    EXPECT_EQ(st, -1) << s.report;
}

// The Jacobians span up to 60 decades and their plain condition numbers
// reach 1e17, but row and column equilibration brings them below 1e8:
// every solve by LU with pivoting leaves a relative residual of the
// equilibrated system near rounding (at most 3e-13 seen; the threshold
// pivoting of the sparse LU, U = 0.1, gives up to 20 times the residual of
// the partial pivoting of LAPACK), and the solutions agree to within
// rounding times that condition (at most 4e-9 seen).
constexpr double kResidual = 1.0e-12;
constexpr double kDistance = 1.0e-7;

TEST(SolverJacobians, DirectSolversAgreeWithADenseSolve) {
    for (const char* deck : kJacobianDecks)
        on_jacobians(deck, [](const Jacobian& j, const std::vector<double>& newton) {
            const Equilibration e = equilibrate(j);
            const std::vector<double> dense = qxgrid::dense_solve(j.n, j.irn, j.icn, j.co, j.rhs);
            const std::vector<double> sparse = solve(j, 1, 0), band = solve(j, 6, 0);
            EXPECT_LE(relative_residual(j, e, dense), kResidual);
            EXPECT_LE(relative_residual(j, e, sparse), kResidual);
            EXPECT_LE(relative_residual(j, e, band), kResidual);
            EXPECT_LE(relative_residual(j, e, newton), kResidual) << "refactorised";
            EXPECT_LE(distance(e, sparse, dense), kDistance);
            EXPECT_LE(distance(e, band, dense), kDistance);
            EXPECT_LE(distance(e, newton, dense), kDistance) << "refactorised";
            // the factorisations with the analysis of the iteration before
            // meet no small pivot: every pivot passed the threshold test
            EXPECT_EQ(lin.IPIV, 0);
        });
}

// MOP(17) = 7 scales every system; 5 the first iteration of each step only;
// 1, 2 and 3 only after a singular matrix or a small pivot, which these
// systems do not give: those solve unscaled, to the last bit.
TEST(SolverJacobians, ScalingOptions) {
    for (const char* deck : kJacobianDecks)
        on_jacobians(deck, [](const Jacobian& j, const std::vector<double>&) {
            const std::vector<double> unscaled = solve(j, 1, 0), scaled = solve(j, 1, 7);
            EXPECT_EQ(solve(j, 1, 5), j.iter == 1 ? scaled : unscaled);
            for (i64 mop17 : {1, 2, 3}) EXPECT_EQ(solve(j, 1, mop17), unscaled) << "MOP(17) = " << mop17;
        });
}

// Where the scaling factors stay moderate the scaled solve agrees with the
// unscaled one as closely as two LU solves can.
TEST(SolverJacobians, ScaledSolvesAgreeWithUnscaledOnes) {
    for (const char* deck : {"heat1d.in", "decay_chain.in", "gas_injection.in", "column.in", "tube.in"})
        on_jacobians(deck, [](const Jacobian& j, const std::vector<double>&) {
            const Equilibration e = equilibrate(j);
            const std::vector<double> unscaled = solve(j, 1, 0), scaled = solve(j, 1, 7);
            EXPECT_LE(relative_residual(j, e, scaled), kResidual);
            EXPECT_LE(distance(e, scaled, unscaled), kDistance);
        });
}

// On the Jacobians of the second and later Newton iterations of these decks
// the row and column factors of the least-squares scaling (an optimum the
// routine does reach) span up to 1e+-57, and the scaled matrix has a
// condition number of 1e98 (theis) where the equilibrated one has 2e3: the
// scaled solve alone leaves relative residuals up to 0.15.  The solver
// checks the backward error of every scaled solve and solves unscaled, with
// scaling switched off for the rest of the run, when it is not near the
// rounding unit.
TEST(SolverJacobians, ScaledSolvesAgreeWithUnscaledOnesOnRadialAndLayeredMeshes) {
    for (const char* deck : {"theis.in", "fractured.in", "section.in", "well.in"})
        on_jacobians(deck, [](const Jacobian& j, const std::vector<double>&) {
            const Equilibration e = equilibrate(j);
            const std::vector<double> unscaled = solve(j, 1, 0), scaled = solve(j, 1, 7);
            EXPECT_LE(relative_residual(j, e, scaled), kResidual);
            EXPECT_LE(distance(e, scaled, unscaled), kDistance);
        });
}

// Where the scaled solve is sound, it is kept: its backward error is
// measured row by row, max |r_i| / (||A_i||_1 ||x||_inf + |b_i|), which a
// row of a component that is absent (its unknowns zero) does not inflate,
// and scaling stays on, call after call.
TEST(SolverJacobians, SoundScaledSolvesKeepScalingOn) {
    for (const char* deck : {"heat1d.in", "decay_chain.in", "gas_injection.in", "column.in", "tube.in"})
        on_jacobians(deck, [](const Jacobian& j, const std::vector<double>&) {
            const std::vector<double> unscaled = solve(j, 1, 0), scaled = solve(j, 1, 7);
            EXPECT_FALSE(slu.scaling_off);
            EXPECT_NE(scaled, unscaled) << "solved scaled";
        });
}

// A whole well test with scaling on every call (MOP(17) = 7) ends like the
// unscaled one: the first inaccurate scaled solve is replaced, once, with a
// warning, and the run takes the unscaled path from then on.
TEST(SolverRuns, ScalingThatSpoilsTheSolveIsSwitchedOff) {
    std::string deck;
    for (const std::string& l : qxtest::lines_of(example("theis.in"))) deck += l + "\n";
    const std::size_t param = deck.find("PARAM");
    ASSERT_NE(param, std::string::npos);
    const std::size_t rec = deck.find('\n', param) + 1;
    ASSERT_GT(deck.size(), rec + 32);
    std::string scaled = deck;
    scaled[rec + 32] = '7';  // MOP(17)
    const std::string solvr = "1  O0   Z0    8.0e-1    1.0e-7";
    const qxtest::RunResult a = qxtest::run_deck(with_solver(deck, solvr), qxtest::scratch_dir("solver-run-unscaled"));
    const qxtest::RunResult b = qxtest::run_deck(with_solver(scaled, solvr), qxtest::scratch_dir("solver-run-scaled"));
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_EQ(b.status, 0) << b.errors;
    const std::string warning = "THE SCALED SOLUTION DOES NOT SOLVE THE SYSTEM";
    EXPECT_EQ(a.report.find(warning), std::string::npos);
    const std::size_t w = b.report.find(warning);
    ASSERT_NE(w, std::string::npos) << "scaling on every call";
    EXPECT_EQ(b.report.find(warning, w + 1), std::string::npos) << "once";
    EXPECT_EQ(b.report.find("NUMERICALLY SINGULAR"), std::string::npos);
    const Save sa = parse_save(qxtest::read_file(a.dir + "/SAVE"), 6), sb = parse_save(qxtest::read_file(b.dir + "/SAVE"), 6);
    ASSERT_FALSE(sa.x.empty());
    EXPECT_EQ(restart_time(sb), restart_time(sa));
    std::string where;
    EXPECT_LE(deviation(sb, sa, 2.0e-5, 0.0, 1.0e-10, where), 1.0) << where;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion map and factor pattern kept across calls

namespace {

// What an iterative solver leaves: the three lists (the column list whole,
// beyond its pointers too), the factors with their positions and pattern,
// the iterate and the results written to the LINEQ file.
struct Solved {
    std::vector<i32> ia, ja;
    std::vector<i64> ipattern;
    std::vector<double> a, factors, x;
    i64 it = 0, ierr = 0;
    double err = 0;
};

// The system through the entry routine of `matslv` as the driver calls it
// (tolerance 1e-6, limit max(20, N/10)), converting afresh (kept null) or
// through `kept`.
Solved iterate(const Jacobian& j, i64 matslv, IterativePattern* kept) {
    const i64 n = j.n, nz = i64(j.co.size());
    Solved s;
    s.ia = j.irn;
    s.ja = j.icn;
    s.ja.resize(sz(std::max(nz, n + 2)), 0);
    s.a = j.co;
    s.x.assign(sz(n), 0.0);
    // workspaces as the driver's, holding what an earlier call left
    std::vector<double> rwork(sz(NRWORK), -3.0);
    std::vector<i64> iwork(sz(NIWORK), -3);
    double tol = 1.0e-6;
    const i64 itmax = std::max<i64>(20, n / 10);
    double* rw = rwork.data();
    i64* iw = iwork.data();
    switch (matslv) {
        case 2:
            DSLUBC(n, j.rhs.data(), s.x.data(), nz, s.ia.data(), s.ja.data(), s.a.data(), tol, itmax, s.it, s.err,
                   s.ierr, 0, rw, NRWORK, iw, NIWORK, kept);
            break;
        case 3:
            DSLUCS(n, j.rhs.data(), s.x.data(), nz, s.ia.data(), s.ja.data(), s.a.data(), tol, itmax, s.it, s.err,
                   s.ierr, 0, rw, NRWORK, iw, NIWORK, kept);
            break;
        case 4:
            DSLUGM(n, j.rhs.data(), s.x.data(), nz, s.ia.data(), s.ja.data(), s.a.data(), 30, tol, itmax, s.it,
                   s.err, s.ierr, 0, rw, NRWORK, iw, NIWORK, kept);
            break;
        default:
            DLUSTB(n, j.rhs.data(), s.x.data(), nz, s.ia.data(), s.ja.data(), s.a.data(), tol, itmax, s.it, s.err,
                   s.ierr, 0, rw, NRWORK, iw, NIWORK, kept);
            break;
    }
    // IWORK(1..10): the positions of the factors; then L row pointers and
    // columns, U rows and column pointers and the row cursors, up to the
    // scratch list of the block path (position 8 is not set: it holds what
    // the conversion's scratch left there).  RWORK: L, 1/D and U.
    if (s.ierr == 1 || s.ierr == 3) return s;
    const auto IW = [&](i64 i) { return iwork[sz(i - 1)]; };
    const i64 locnc = IW(4) + n + 1 + n, nu = IW(4) - IW(3);
    s.ipattern.assign(iwork.begin(), iwork.begin() + (locnc - 1));
    s.ipattern[7] = 0;
    // DSLUGM sets its method parameters in positions 11..30 only when it
    // gets to iterate: after a zero pivot they hold scratch as well
    if (matslv == 4 && s.ierr == 7) std::fill(s.ipattern.begin() + 10, s.ipattern.begin() + 30, 0);
    s.factors.assign(rwork.begin(), rwork.begin() + (IW(7) - 1 + nu));
    return s;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

void expect_same(const Solved& fresh, const Solved& kept, const std::string& what) {
    EXPECT_EQ(kept.ia, fresh.ia) << what;
    EXPECT_EQ(kept.ja, fresh.ja) << what;
    EXPECT_TRUE(same_bits(kept.a, fresh.a)) << what;
    EXPECT_EQ(kept.ipattern, fresh.ipattern) << what;
    EXPECT_TRUE(same_bits(kept.factors, fresh.factors)) << what;
    EXPECT_TRUE(same_bits(kept.x, fresh.x)) << what;
    EXPECT_EQ(kept.it, fresh.it) << what;
    EXPECT_EQ(kept.ierr, fresh.ierr) << what;
    EXPECT_EQ(std::memcmp(&kept.err, &fresh.err, sizeof(double)), 0) << what;
}

}  // namespace

// On the Jacobians of the first three Newton iterations of every example
// deck, each iterative solver gives with its map kept across calls (built
// at the first call, then values only) the bits it gives converting
// afresh.  A list whose pattern changes (one entry moves to another column
// or row, two entries trade places, one fewer entry, an entry twice, a
// column without its diagonal, a second diagonal entry ahead of the first),
// each against the map of the list before it, gets a new map and still the
// bits of a fresh conversion; one whose change leaves every entry in its
// place in the conversion's order keeps the map.
TEST(SolverJacobians, KeptConversionMapGivesTheBitsOfAFreshConversion) {
    i64 moved_up = 0;  // Jacobians with an entry that can move one row up in its place
    for (const char* deck : kJacobianDecks) {
        IterativePattern kept;
        size_pattern(kept, MNZ, MPRIM);
        i64 calls = 0;
        on_jacobians(deck, [&](const Jacobian& j, const std::vector<double>&) {
            for (i64 matslv = 2; matslv <= 5; ++matslv) {
                const std::string what = "MATSLV = " + std::to_string(matslv);
                expect_same(iterate(j, matslv, nullptr), iterate(j, matslv, &kept), what);
                ++calls;
            }
            EXPECT_EQ(kept.builds, 1);
            EXPECT_EQ(kept.reuses, calls - 1);
            if (j.iter != 3) return;

            const i64 nz = i64(j.co.size());
            Jacobian swapped = j;
            std::swap(swapped.irn[0], swapped.irn[sz(nz - 1)]);
            std::swap(swapped.icn[0], swapped.icn[sz(nz - 1)]);
            std::swap(swapped.co[0], swapped.co[sz(nz - 1)]);
            Jacobian row = j, column = j;
            row.irn[sz(nz - 1)] = row.irn[sz(nz - 1)] == 1 ? 2 : 1;
            column.icn[sz(nz - 1)] = column.icn[sz(nz - 1)] == 1 ? 2 : 1;
            Jacobian shorter = j;
            shorter.irn.pop_back();
            shorter.icn.pop_back();
            shorter.co.pop_back();
            // the last entry a second one at the place of the first (the
            // diagonal of the first column: the first in the list goes
            // first), or of the first one below the diagonal
            Jacobian twice_diagonal = j, twice_below = j;
            twice_diagonal.irn.back() = j.irn[0];
            twice_diagonal.icn.back() = j.icn[0];
            std::size_t below = 0;
            while (below < j.irn.size() && j.irn[below] <= j.icn[below]) ++below;
            ASSERT_LT(below, j.irn.size());
            twice_below.irn.back() = j.irn[below];
            twice_below.icn.back() = j.icn[below];
            // an entry one row up where that keeps its place among the rows
            // of its column: the map still orders the list as the conversion
            // does, and the factors take the new pattern
            Jacobian up = j, off_diagonal = j;
            {
                std::vector<std::pair<i64, i64>> taken;  // (column, row)
                for (std::size_t k = 0; k < j.irn.size(); ++k) taken.emplace_back(j.icn[k], j.irn[k]);
                std::sort(taken.begin(), taken.end());
                // (an entry off the diagonal, which is always taken: the
                // entry stays on its side of it)
                std::size_t k = 0;
                while (k < j.irn.size() &&
                       (j.irn[k] == 1 || j.irn[k] == j.icn[k] ||
                        std::binary_search(taken.begin(), taken.end(), std::pair<i64, i64>(j.icn[k], j.irn[k] - 1))))
                    ++k;
                if (k < j.irn.size()) {
                    up.irn[k] -= 1;
                    ++moved_up;
                }
                // the diagonal entry of the last column one row up: a column
                // without its diagonal (and a zero pivot)
                std::size_t d = 0;
                while (d < j.irn.size() && !(j.irn[d] == j.n && j.icn[d] == j.n)) ++d;
                ASSERT_LT(d, j.irn.size());
                off_diagonal.irn[d] -= 1;
            }
            // a neighbour of a diagonal entry in its column, ahead of it in
            // the list, made a second diagonal entry: in its place among the
            // rows, but the conversion puts the first of them in front
            Jacobian earlier_diagonal = j;
            {
                std::vector<std::size_t> diag(sz(j.n + 1), j.irn.size());
                for (std::size_t k = j.irn.size(); k-- > 0;)
                    if (j.irn[k] == j.icn[k]) diag[sz(j.icn[k])] = k;
                // (the last such: its column has other rows on both sides)
                std::size_t k = j.irn.size();
                while (k-- > 0 && !(std::abs(j.irn[k] - j.icn[k]) == 1 && k < diag[sz(j.icn[k])])) {
                }
                ASSERT_LT(k, j.irn.size());
                earlier_diagonal.irn[k] = j.icn[k];
            }
            i64 builds = kept.builds;
            const struct {
                const char* name;
                const Jacobian* changed;
                bool new_map;
            } changes[] = {{"to another column", &column, true}, {"to another row", &row, true},
                           {"swapped", &swapped, true},          {"shorter", &shorter, true},
                           {"as before", &j, true},              {"one row up in its place", &up, false},
                           {"twice on the diagonal", &twice_diagonal, true},
                           {"twice below the diagonal", &twice_below, true},
                           {"as before", &j, true},              {"diagonal one row up", &off_diagonal, true},
                           {"as before", &j, true},              {"a diagonal entry earlier", &earlier_diagonal, true},
                           {"as before", &j, true}};
            for (const auto& [name, changed, new_map] : changes) {
                for (i64 matslv = 2; matslv <= 5; ++matslv)
                    expect_same(iterate(*changed, matslv, nullptr), iterate(*changed, matslv, &kept),
                                std::string(name) + ", MATSLV = " + std::to_string(matslv));
                if (new_map) ++builds;
                EXPECT_EQ(kept.builds, builds) << name << (new_map ? ": one new map, then values only" : ": no new map");
            }
        });
    }
    EXPECT_GE(moved_up, 5);
}

// A map that has no room for the matrix, because the capacities it was
// sized for do not fit its 32-bit lists or are smaller than the matrix,
// leaves every call to a fresh conversion: the same bits, and no map
// built.
TEST(SolverJacobians, AMapWithoutRoomForTheMatrixConvertsAfresh) {
    const i64 beyond = i64(INT32_MAX) + 1;
    EXPECT_TRUE(pattern_fits(INT32_MAX, INT32_MAX));
    EXPECT_FALSE(pattern_fits(beyond, 9000));
    EXPECT_FALSE(pattern_fits(414000, beyond));
    for (const char* deck : {"theis.in", "fractured.in"}) {
        on_jacobians(deck, [&](const Jacobian& j, const std::vector<double>&) {
            const i64 nz = i64(j.co.size());
            const struct {
                const char* what;
                i64 mnz, mprim;
            } cases[] = {{"entries beyond 32 bits", beyond, MPRIM},
                         {"unknowns beyond 32 bits", MNZ, beyond},
                         {"one entry fewer than the matrix", nz - 1, MPRIM},
                         {"unknowns fewer than the matrix", MNZ, j.n - 1}};
            for (const auto& c : cases) {
                IterativePattern kept;
                size_pattern(kept, c.mnz, c.mprim);
                if (!pattern_fits(c.mnz, c.mprim)) {
                    EXPECT_EQ(kept.from.capacity() + kept.ja.capacity(), 0) << c.what;
                }
                for (i64 matslv = 2; matslv <= 5; ++matslv)
                    expect_same(iterate(j, matslv, nullptr), iterate(j, matslv, &kept),
                                std::string(c.what) + ", MATSLV = " + std::to_string(matslv));
                EXPECT_EQ(kept.builds + kept.reuses, 0) << c.what;
            }
        });
    }
}


// Allocations from the free store while `g_counting` is set.
namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace

void* operator new(std::size_t bytes) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
    throw std::bad_alloc();
}
// (GCC takes the free() of a replaced operator delete for a mismatch with
// the new-expressions it inlines.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// The calls of the driver's kind, the one that builds the map and the ones
// that only gather values, take no storage from the free store: the map
// lives in the lists it was given when it was sized.  (A first call of each
// solver without a map does what a solver does once in a process, such as
// setting up its record layouts.)
TEST(SolverJacobians, CallsThroughAKeptMapAllocateNothing) {
    for (const char* deck : {"tube.in", "fractured.in", "well.in"}) {
        IterativePattern kept;
        size_pattern(kept, MNZ, MPRIM);
        on_jacobians(deck, [&](const Jacobian& j, const std::vector<double>&) {
            const i64 n = j.n, nz = i64(j.co.size());
            std::vector<i32> ia(sz(nz)), ja(sz(std::max(nz, n + 2)));
            std::vector<i64> iwork(sz(NIWORK));
            std::vector<double> a(sz(nz)), x(sz(n)), rwork(sz(NRWORK));
            const auto solve = [&](i64 matslv, IterativePattern* k) {
                std::copy(j.irn.begin(), j.irn.end(), ia.begin());
                std::copy(j.icn.begin(), j.icn.end(), ja.begin());
                std::copy(j.co.begin(), j.co.end(), a.begin());
                std::fill(x.begin(), x.end(), 0.0);
                double tol = 1.0e-6, err = 0.0;
                i64 it = 0, ierr = 0;
                const i64 itmax = std::max<i64>(20, n / 10);
                const bool counting = k != nullptr;
                g_allocations = 0;
                g_counting = counting;
                switch (matslv) {
                    case 2:
                        DSLUBC(n, j.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, itmax, it, err, ierr,
                               0, rwork.data(), NRWORK, iwork.data(), NIWORK, k);
                        break;
                    case 3:
                        DSLUCS(n, j.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, itmax, it, err, ierr,
                               0, rwork.data(), NRWORK, iwork.data(), NIWORK, k);
                        break;
                    case 4:
                        DSLUGM(n, j.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), 30, tol, itmax, it, err,
                               ierr, 0, rwork.data(), NRWORK, iwork.data(), NIWORK, k);
                        break;
                    default:
                        DLUSTB(n, j.rhs.data(), x.data(), nz, ia.data(), ja.data(), a.data(), tol, itmax, it, err, ierr,
                               0, rwork.data(), NRWORK, iwork.data(), NIWORK, k);
                        break;
                }
                g_counting = false;
                EXPECT_NE(ierr, 3) << "MATSLV = " << matslv;
                return g_allocations;
            };
            const i64 builds = kept.builds, reuses = kept.reuses;
            if (j.iter == 1)
                for (i64 matslv = 2; matslv <= 5; ++matslv) solve(matslv, nullptr);
            long allocations = 0;
            for (i64 matslv = 2; matslv <= 5; ++matslv) allocations += solve(matslv, &kept);
            EXPECT_EQ(allocations, 0);
            EXPECT_EQ(kept.builds - builds + kept.reuses - reuses, 4);
            EXPECT_EQ(kept.builds, 1) << "one map for the run";
        });
    }
}

// ---------------------------------------------------------------------------
// Fill of the direct solver

// A heated block of 6 x 5 x 4 elements (a 1 kW heater in a corner, water
// at 1 MPa and 20 C, DELTEN 1e5 s), whose energy rows are 1e6 to 1e10 times
// its mass rows.  Unless the rows are scaled, the LU pivots off the
// fill-reducing ordering of its analysis, in 97 of the 120 energy columns:
// 31 581 entries in the factors of the first Newton iteration, 61 899 and
// 64 675 in the second and third.  With the rows scaled it keeps to the
// ordering's diagonal: 17 162 entries, then 31 979 (the Jacobian fills in
// as the heat spreads).  The analysis' own bound, 255 672, says nothing,
// nor does the fill of a diagonal factorisation of that ordering with its
// zeros kept, 97 704: the library drops exact zeros.  The factors stay
// within 1.2 times those measured counts and on the diagonal, the analysis
// of the first iteration serving the later ones, and every solve leaves a
// relative residual near rounding.
TEST(SolverJacobians, DirectSolverFactorsKeepToTheOrderingOfItsAnalysis) {
    const std::string deck = qxtest::read_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/heated_block.in");
    ASSERT_FALSE(deck.empty());
    i64 calls = 0;
    on_jacobians(
        "heated_block.in",
        [&](const Jacobian& j, const std::vector<double>& newton) {
            ++calls;
            EXPECT_EQ(j.n, 720);
            const double measured = j.iter == 1 ? 17162.0 : 31979.0;
            EXPECT_LE(double(slu.minicn), 1.2 * measured) << slu.minicn << " in iteration " << j.iter;
            EXPECT_EQ(slu.offdiagonal, 0);
            EXPECT_EQ(slu.analyses, 1);
            EXPECT_LE(relative_residual(j, equilibrate(j), newton), kResidual);
        },
        deck);
    EXPECT_EQ(calls, 3);
}
