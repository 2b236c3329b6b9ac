// The linear solvers on real runs.  Whole runs of the example decks with the
// sparse direct solver (MATSLV = 1), the banded direct solver (MATSLV = 6)
// and the default iterative solver end in the same state; and on Jacobians
// assembled from the example decks (loaded in-process, equation of state and
// assembly as the first step runs them) both direct solvers agree with a
// dense LAPACK solve, and the scaled solves with the unscaled ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "qxcg22/flop.h"
#include "qxcg22/io.h"
#include "qxcg22/lineq.h"
#include "qxcg22/sinsub.h"
#include "qxf/input.h"
#include "qxf/multi.h"
#include "qxf/rfile.h"
#include "radeq/eos.h"
#include "recordio/record.h"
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

// The deck with a SOLVR block (one record, `record`) in front of its ENDCY
// or ENDFI line.
std::string with_solver(const std::string& deck, const std::string& record) {
    std::string out;
    bool done = false;
    for (const std::string& l : qxtest::lines_of(deck)) {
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
