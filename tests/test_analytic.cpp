// Whole runs against analytical solutions: heat conduction into a
// semi-infinite rock (erfc), drawdown around a pumped well in a confined
// aquifer (Theis, exponential integral), radioactive decay of a sorbing
// parent into its daughter (Bateman, and the exact recurrences of the
// implicit and of the time-centred schemes), the balance tables against the
// injected and decayed amounts, and a seamless restart from SAVE.
//
// The decks run as separate programs in scratch directories; the results
// are read back from SAVE, the FOFT time series, MESH and the balance
// tables of the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "qxf/water.h"
#include "recordio/record.h"
#include "support/qxtest.h"

using namespace qxtest;

namespace {

// ---------------------------------------------------------------------------
// Analytical functions

constexpr double kEuler = 0.57721566490153286;

// Exponential integral E1(x), x > 0: the power series below x = 1, the
// continued fraction (modified Lentz) above; both to about 1e-15 relative.
double expint_e1(double x) {
    if (x <= 1.0) {
        double sum = 0.0, term = 1.0;
        for (int k = 1; k < 60; ++k) {
            term *= -x / k;
            sum -= term / k;
            if (std::fabs(term / k) < 1e-17 * std::fabs(sum)) break;
        }
        return -kEuler - std::log(x) + sum;
    }
    const double tiny = 1e-300;
    double b = x + 1.0, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < 300; ++i) {
        const double a = -static_cast<double>(i) * i;
        b += 2.0;
        d = 1.0 / (a * d + b);
        c = b + a / c;
        const double del = c * d;
        h *= del;
        if (std::fabs(del - 1.0) < 1e-16) break;
    }
    return h * std::exp(-x);
}

// Temperature of a semi-infinite medium at T0 whose face is held at T1 from
// time 0 on, at depth x after time t, thermal diffusivity kappa.
double step_heating(double T0, double T1, double kappa, double x, double t) {
    return T0 + (T1 - T0) * std::erfc(x / (2.0 * std::sqrt(kappa * t)));
}

// Pressure drawdown of the Theis solution: mass rate q (kg/s) from a
// confined aquifer of thickness H, permeability k, hydraulic diffusivity
// diff = k/(phi*mu*ct), liquid density rho and viscosity mu.
double theis_drawdown(double q, double mu, double k, double H, double rho, double diff, double r, double t) {
    return q * mu / (4.0 * M_PI * k * H * rho) * expint_e1(r * r / (4.0 * diff * t));
}

// Bateman solution of the chain parent (1) -> daughter (2) for masses:
// m2 gains r*lambda1*m1 (r the ratio of molar masses).
struct Chain {
    double m1, m2;
};
Chain bateman(Chain m0, double l1, double l2, double r, double t) {
    return {m0.m1 * std::exp(-l1 * t),
            m0.m2 * std::exp(-l2 * t) + r * l1 * m0.m1 * (std::exp(-l1 * t) - std::exp(-l2 * t)) / (l2 - l1)};
}

// Decay constant as the simulator forms it: the six-digit constant 0.693147
// over the half-life.
double decay_constant(double half_life) { return 0.693147 / std::fabs(half_life); }

// ---------------------------------------------------------------------------
// Result files

double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

struct SaveEntry {
    std::string name;
    double porosity = 0;
    std::vector<double> x;
};
struct SaveFile {
    std::vector<SaveEntry> elems;
    std::vector<std::string> lines;  // the whole file
    int kcyc = 0, iterc = 0;
    double tstart = 0, time = 0;
};

// SAVE (INCON layout): header, per element (A5,10X,E15.8) and nk1 values
// (4E20.13) four per record, "+++  ", the restart record (3I5,2E15.8).
SaveFile parse_save(const std::string& text, int nk1 = 6) {
    SaveFile s;
    s.lines = lines_of(text);
    const int per = (nk1 + 3) / 4;
    std::size_t i = 1;
    while (i < s.lines.size() && s.lines[i].compare(0, 5, "+++  ") != 0) {
        SaveEntry e;
        e.name = s.lines[i].substr(0, 5);
        e.porosity = num(s.lines[i].substr(15, 15));
        for (int r = 1; r <= per; ++r)
            for (std::size_t c = 0; c + 20 <= s.lines[i + r].size() && e.x.size() < static_cast<std::size_t>(nk1); c += 20)
                e.x.push_back(num(s.lines[i + r].substr(c, 20)));
        s.elems.push_back(e);
        i += 1 + per;
    }
    if (i + 1 < s.lines.size()) {
        const std::string& r = s.lines[i + 1];
        s.kcyc = std::atoi(r.substr(0, 5).c_str());
        s.iterc = std::atoi(r.substr(5, 5).c_str());
        s.tstart = num(r.substr(15, 15));
        s.time = num(r.substr(30, 15));
    }
    return s;
}

// One FOFT record: KCYC, time and per element its index, P, T, XB, ...
struct FoftRecord {
    int kcyc = 0;
    double time = 0;
    std::vector<int> elem;
    std::vector<double> p, t;
};
std::vector<FoftRecord> parse_foft(const std::string& text) {
    std::vector<FoftRecord> out;
    for (const std::string& l : lines_of(text)) {
        std::vector<std::string> f;
        std::size_t a = 0;
        while (a <= l.size()) {
            std::size_t b = l.find(',', a);
            if (b == std::string::npos) b = l.size();
            f.push_back(l.substr(a, b - a));
            a = b + 1;
        }
        if (f.size() < 8) continue;
        FoftRecord r;
        r.kcyc = std::atoi(f[0].c_str());
        r.time = num(f[1]);
        for (std::size_t g = 2; g + 5 < f.size(); g += 6) {
            r.elem.push_back(std::atoi(f[g].c_str()));
            r.p.push_back(num(f[g + 1]));
            r.t.push_back(num(f[g + 2]));
        }
        out.push_back(r);
    }
    return out;
}

// The balance tables of a report: time and, per component (water, brine,
// RN1, RN2, air), the gas, aqueous, adsorbed and total masses.
struct Balance {
    double time = 0;
    double cm[5][4] = {};
};
std::vector<Balance> parse_balances(const std::string& report) {
    static const char* rows[5] = {"WATER      *", "BRINE      *", "RN1        *", "RN2        *", "AIR        *"};
    std::vector<Balance> out;
    const auto lines = lines_of(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("VOLUME- AND MASS-BALANCES") == std::string::npos) continue;
        Balance b;
        std::size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const auto at = lines[j].find("THE TIME IS ");
            if (at != std::string::npos) {
                b.time = num(lines[j].substr(at + 12, 12));
                break;
            }
        }
        int found = 0;
        for (; j < lines.size() && found < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                const auto at = lines[j].find(rows[k]);
                if (at == std::string::npos) continue;
                const char* p = lines[j].c_str() + at + 12;
                for (int q = 0; q < 4; ++q) {
                    char* end = nullptr;
                    b.cm[k][q] = std::strtod(p, &end);
                    p = end;
                }
                ++found;
            }
        EXPECT_EQ(found, 5) << "balance table at line " << i;
        out.push_back(b);
    }
    return out;
}

// x coordinates (columns 51-60) of the elements of a MESH file.
std::vector<double> mesh_x(const std::string& text) {
    std::vector<double> x;
    const auto lines = lines_of(text);
    for (std::size_t i = 1; i < lines.size() && lines[i].compare(0, 5, "     ") != 0 && !lines[i].empty(); ++i)
        x.push_back(lines[i].size() >= 60 ? num(lines[i].substr(50, 10)) : 0.0);
    return x;
}

std::string example(const std::string& name) { return read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name); }

// Deck fields.
std::string e10(double v) { return qx::wr_text(qx::Layout("(1PE10.3)"), v); }
std::string e20(double v) { return qx::wr_text(qx::Layout("(E20.13)"), v); }
std::string i5(long v) { return rj(std::to_string(v), 5); }

// ---------------------------------------------------------------------------
// The analytical functions themselves

TEST(AnalyticFunctions, ExponentialIntegralMatchesTabulatedValues) {
    struct Case {
        double x, e1;
    };
    // reference values to 15 digits
    const Case cases[] = {
        {1e-6, 13.2382958930625},       {0.001, 6.33153936413615},    {0.1, 1.82292395841939},
        {0.5, 0.559773594776161},       {1.0, 0.219383934395520},     {1.5, 0.100019582406633},
        {2.0, 0.0489005107080611},      {5.0, 0.00114829559127533},   {10.0, 4.15696892968532e-6},
        {30.0, 3.02155201068881e-15},
    };
    for (const Case& c : cases) EXPECT_NEAR(expint_e1(c.x), c.e1, 1e-13 * c.e1) << c.x;
}

TEST(AnalyticFunctions, ExponentialIntegralIsSmoothWhereTheMethodsMeet) {
    // the series serves x <= 1, the continued fraction x > 1; dE1/dx = -exp(-x)/x
    const double h = 1e-7;
    EXPECT_NEAR((expint_e1(1.0 + h) - expint_e1(1.0 - h)) / (2 * h), -std::exp(-1.0), 1e-7);
    EXPECT_NEAR(expint_e1(1.0 + 1e-12), expint_e1(1.0), 1e-12);
}

TEST(AnalyticFunctions, StepHeatingAndBatemanKnownValues) {
    // erfc(0.5) = 0.479500122186953
    EXPECT_NEAR(step_heating(20, 80, 1.0, 1.0, 1.0), 20 + 60 * 0.479500122186953, 1e-12);
    EXPECT_DOUBLE_EQ(step_heating(20, 80, 1.0, 0.0, 5.0), 80.0);
    // after one half-life of the parent half of it is left; a daughter of a
    // twice longer half-life holds r*l1/(l2-l1)*(1/2 - 1/sqrt 2) of the start
    const double l1 = std::log(2.0), l2 = 0.5 * std::log(2.0);
    Chain c = bateman({1.0, 0.0}, l1, l2, 0.9, 1.0);
    EXPECT_NEAR(c.m1, 0.5, 1e-15);
    EXPECT_NEAR(c.m2, 0.9 * l1 / (l2 - l1) * (0.5 - std::sqrt(0.5)), 1e-15);
}

// ---------------------------------------------------------------------------
// Heat conduction: examples/heat1d.in

TEST(HeatConduction, ColumnFollowsTheErfcSolution) {
    auto r = run_deck(example("heat1d.in"), scratch_dir("heat1d"));
    ASSERT_EQ(r.status, 0) << r.errors;
    const double kappa = 2.0 / (2600.0 * 1000.0), T0 = 20.0, T1 = 80.0, dx = 0.1;
    SaveFile s = parse_save(read_file(r.dir + "/SAVE"));
    ASSERT_EQ(s.elems.size(), 51u);
    EXPECT_DOUBLE_EQ(s.time, 8.64e5);
    EXPECT_EQ(s.elems[50].name, "BND 1");
    EXPECT_NEAR(s.elems[50].x[5], T1, 1e-9) << "the boundary block keeps its temperature";
    // At 10 days: backward Euler in time (steps up to 5e3 s) and second-order
    // differences in space (0.1 m against a diffusion length of 0.9 m) leave
    // errors of about 0.2 deg-C; 0.4 deg-C is 0.7 % of the step of 60 deg-C.
    double worst = 0.0;
    for (int i = 0; i < 50; ++i) {
        const double x = (i + 0.5) * dx;
        const double err = s.elems[i].x[5] - step_heating(T0, T1, kappa, x, s.time);
        worst = std::max(worst, std::fabs(err));
        EXPECT_NEAR(s.elems[i].x[5], step_heating(T0, T1, kappa, x, s.time), 0.4) << s.elems[i].name;
    }
    EXPECT_GT(worst, 1e-3) << "a discrete solution is not exact: the comparison is not vacuous";
    // The far end is still undisturbed (a semi-infinite medium).
    EXPECT_NEAR(s.elems[49].x[5], T0, 0.05);
    // Time series of blocks 1, 5 and 20 from 1 day on (E10.4, 0.01 deg-C):
    // the first steps are short and the early error is larger; from one day
    // on it stays below 0.6 deg-C (1 % of the step).
    auto foft = parse_foft(read_file(r.dir + "/FOFT"));
    ASSERT_GT(foft.size(), 20u);
    int checked = 0;
    for (const FoftRecord& f : foft) {
        ASSERT_EQ(f.elem.size(), 3u);
        EXPECT_EQ(f.elem[0], 1);
        EXPECT_EQ(f.elem[2], 20);
        if (f.time < 86400.0) continue;
        for (std::size_t g = 0; g < 3; ++g) {
            const double x = (f.elem[g] - 0.5) * dx;
            EXPECT_NEAR(f.t[g], step_heating(T0, T1, kappa, x, f.time), 0.6) << f.time << " block " << f.elem[g];
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
    EXPECT_DOUBLE_EQ(foft.back().time, 8.64e5);
}

// ---------------------------------------------------------------------------
// Theis well test: examples/theis.in

TEST(TheisWellTest, DrawdownFollowsTheTheisSolution) {
    auto r = run_deck(example("theis.in"), scratch_dir("theis"));
    ASSERT_EQ(r.status, 0) << r.errors;
    SaveFile s = parse_save(read_file(r.dir + "/SAVE"));
    auto xr = mesh_x(read_file(r.dir + "/MESH"));
    ASSERT_EQ(s.elems.size(), 61u);
    ASSERT_EQ(xr.size(), 61u);
    EXPECT_DOUBLE_EQ(s.time, 1.0e5);

    // Aquifer and fluid: liquid water at the initial 5 MPa and 20 deg-C.
    const double P0 = 5.0e6, T = 20.0, k = 1e-12, H = 10.0, phi = 0.2, cpore = 1e-8, q = 5.0;
    double rho = 0, u = 0, rho_hi = 0, rho_lo = 0, psat = 0, mu = 0;
    {
        Session props("theis-properties");  // the routines register their versions
        qx::COWAT(T, P0, rho, u);
        qx::COWAT(T, P0 + 1e4, rho_hi, u);
        qx::COWAT(T, P0 - 1e4, rho_lo, u);
        qx::SAT(T, psat);
        qx::VISW(T, P0, psat, mu);
    }
    const double cw = (rho_hi - rho_lo) / (2e4 * rho);
    ASSERT_GT(cw, 3e-10);
    ASSERT_LT(cw, 6e-10);
    const double diff = k / (phi * mu * (cpore + cw));

    // The line-source solution holds once the well radius (0.1 m) and the
    // wellbore storage of the innermost blocks no longer matter and the
    // steps (up to 2e3 s) are short against r**2/(4*diff): where u <= 0.2
    // the drawdown agrees within 1 % (0.3 % in practice); at larger u the
    // front is smeared over blocks that grow by 21 % outward, and only the
    // absolute error is bounded (1 % of the drawdown at the well).
    const double at_well = theis_drawdown(q, mu, k, H, rho, diff, xr[0], s.time);
    int near = 0;
    for (std::size_t i = 0; i < s.elems.size(); ++i) {
        const double uu = xr[i] * xr[i] / (4 * diff * s.time);
        const double expect = theis_drawdown(q, mu, k, H, rho, diff, xr[i], s.time);
        const double got = P0 - s.elems[i].x[0];
        if (uu <= 0.2) {
            EXPECT_NEAR(got, expect, 0.01 * expect) << s.elems[i].name << " r = " << xr[i];
            ++near;
        } else {
            EXPECT_NEAR(got, expect, 0.01 * at_well) << s.elems[i].name << " r = " << xr[i];
        }
    }
    EXPECT_GE(near, 35);

    // Time series at r = 3.9 m (block 20) and 25.7 m (block 30) (pressure in
    // E10.4, 1 kPa). The steps double from 1 s, so early on each step is as
    // long as the time already simulated and backward Euler lags by a few
    // percent; from 2e4 s on the steps (2e3 s) are a tenth of the time and
    // the drawdown agrees within 1 % plus 1 kPa.
    auto foft = parse_foft(read_file(r.dir + "/FOFT"));
    int checked = 0;
    for (const FoftRecord& f : foft) {
        if (f.time < 2e4) continue;
        for (std::size_t g = 1; g < 3; ++g) {
            const double expect = theis_drawdown(q, mu, k, H, rho, diff, xr[f.elem[g] - 1], f.time);
            EXPECT_NEAR(P0 - f.p[g], expect, 0.01 * expect + 1e3) << f.time << " block " << f.elem[g];
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

// ---------------------------------------------------------------------------
// Radioactive decay in one closed element

struct DecayCase {
    const char* what;
    double half1, half2;  // negative: time-centred decay
    double kd1, kd2;      // distribution coefficients (m3/kg)
    double dt;
    int steps;
};

constexpr double kPor = 0.3, kRock = 2600.0, kMol1 = 237.0, kMol2 = 233.0;
constexpr double kX1 = 1e-6, kX2 = 2e-7;  // initial mass fractions in the liquid

std::string selec_block(double half1, double half2) {
    return "SELEC\n" + i5(6) + "\n\n\n\n\n" + e10(half1) + e10(kMol1) + "\n" + e10(half2) + e10(kMol2) + "\n";
}

// One liquid-saturated element of 1 m3 without connections, fixed steps.
std::string closed_element_deck(const DecayCase& c) {
    std::string d = "DECAY OF A SORBING PARENT IN ONE CLOSED ELEMENT\n";
    d += "ROCKS\n" + lj("SAND", 5) + i5(1) + e10(kRock) + e10(kPor) + e10(1e-12) + e10(1e-12) + e10(1e-12) + e10(2.0) + e10(1000.0) + "\n";
    d += std::string(50, ' ') + e10(c.kd1) + e10(c.kd2) + "\n\n";
    d += "MULTI\n" + i5(5) + i5(5) + i5(2) + i5(6) + "\n";
    d += selec_block(c.half1, c.half2);
    d += "PARAM\n" + std::string("20 1") + "9999   0" + "9999" + std::string(24, '0') + "\n";
    d += e10(0.0) + e10(c.dt * c.steps) + e10(c.dt) + "\n";
    // tight convergence: relative residuals of 1e-12 for every mass
    d += e10(1e-12) + e10(1e-20) + "\n";
    d += e20(1e5) + e20(0.0) + e20(kX1) + e20(kX2) + "\n" + e20(0.0) + e20(20.0) + "\n";
    d += "ELEME\n" + std::string("A1  1") + std::string(10, ' ') + lj("SAND", 5) + e10(1.0) + "\n\n";
    d += "CONNE\n\n";
    d += "START\nENDCY\n";
    return d;
}

struct DecayRun {
    double x1, x2;  // final mass fractions
    std::vector<Balance> balances;
};

DecayRun run_closed_element(const DecayCase& c, const std::string& dir) {
    auto r = run_deck(closed_element_deck(c), scratch_dir(dir));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.report.find("REDUCE TIME STEP"), std::string::npos) << c.what;
    SaveFile s = parse_save(read_file(r.dir + "/SAVE"));
    EXPECT_EQ(s.elems.size(), 1u);
    EXPECT_EQ(s.kcyc, c.steps) << c.what << ": every step converged at the given size";
    EXPECT_NEAR(s.time, c.dt * c.steps, 1e-9 * s.time);
    DecayRun out{0, 0, parse_balances(r.report)};
    if (!s.elems.empty()) {
        out.x1 = s.elems[0].x[2];
        out.x2 = s.elems[0].x[3];
    }
    return out;
}

// Both nuclides are held in the liquid and, sorbed, on the grains: the mass
// per unit volume is X*rho*(phi + Kd*rock*(1 - phi)).  The water mass
// rho*phi*(1 - X1 - X2) of a closed element does not change, so the masses
// of the two nuclides are proportional to X/(1 - X1 - X2) with these
// capacity factors; the liquid density need not be known.
double capacity(double kd) { return kPor + kd * kRock * (1.0 - kPor); }
Chain masses(double x1, double x2, const DecayCase& c) {
    const double w = 1.0 - x1 - x2;
    return {capacity(c.kd1) * x1 / w, capacity(c.kd2) * x2 / w};
}

// The discrete solution of the scheme: fully implicit decay,
//   m1' (1 + l1 dt) = m1,   m2' (1 + l2 dt) - r l1 dt m1' = m2,
// or, with a negative half-life, time-centred decay,
//   m1' (1 + l1 dt/2) = m1 (1 - l1 dt/2),
//   m2' (1 + l2 dt/2) - r l1 dt/2 m1' = m2 (1 - l2 dt/2) + r l1 dt/2 m1.
Chain recurrence(Chain m, const DecayCase& c) {
    const double l1 = decay_constant(c.half1), l2 = decay_constant(c.half2), r = kMol2 / kMol1;
    const bool centred = c.half1 < 0 || c.half2 < 0;
    for (int n = 0; n < c.steps; ++n) {
        Chain next;
        if (centred) {
            next.m1 = m.m1 * (1 - 0.5 * l1 * c.dt) / (1 + 0.5 * l1 * c.dt);
            next.m2 = (m.m2 * (1 - 0.5 * l2 * c.dt) + 0.5 * r * l1 * c.dt * (m.m1 + next.m1)) / (1 + 0.5 * l2 * c.dt);
        } else {
            next.m1 = m.m1 / (1 + l1 * c.dt);
            next.m2 = (m.m2 + r * l1 * c.dt * next.m1) / (1 + l2 * c.dt);
        }
        m = next;
    }
    return m;
}

const DecayCase kDecayCases[] = {
    {"implicit, both sorbing", 1e6, 2e6, 1e-4, 5e-5, 1e5, 20},
    {"implicit, daughter not sorbing", 1e6, 2e6, 1e-4, 0.0, 1e5, 20},
    {"implicit, no sorption", 1e6, 2e6, 0.0, 0.0, 1e5, 20},
    {"implicit, daughter short-lived", 1e6, 2e5, 2e-4, 0.0, 5e4, 30},
    {"time-centred (negative half-lives)", -1e6, -2e6, 1e-4, 5e-5, 1e5, 20},
    {"time-centred, parent only negative", -1e6, 2e6, 1e-4, 0.0, 1e5, 20},
};

TEST(RadioactiveDecay, ReproducesTheDiscreteRecurrenceToRoundOff) {
    for (const DecayCase& c : kDecayCases) {
        DecayRun run = run_closed_element(c, "decay-recurrence");
        const Chain start = masses(kX1, kX2, c);
        const Chain expect = recurrence(start, c);
        const Chain got = masses(run.x1, run.x2, c);
        // SAVE carries 13 digits; each step converges to relative residuals
        // of 1e-12, so after 20 to 30 steps the scheme is reproduced within
        // a few 1e-11.  The six-digit 0.693147 instead of ln 2 alone would
        // shift the result by 3e-7, a different scheme by 1e-3 or more.
        EXPECT_NEAR(got.m1, expect.m1, 5e-11 * expect.m1) << c.what;
        EXPECT_NEAR(got.m2, expect.m2, 5e-11 * expect.m2) << c.what;
        EXPECT_LT(got.m1, 0.5 * start.m1) << c.what;
    }
}

TEST(RadioactiveDecay, FollowsTheBatemanSolution) {
    struct Case {
        DecayCase c;
        double tol;
    };
    // Backward Euler lags the exponential by about N*(l*dt)**2/2 relative
    // (0.5 % with l*dt = 0.0069 over 200 steps), the time-centred scheme by
    // about N*(l*dt)**3/12 (6e-4 with l*dt = 0.069 over 20 steps).
    const Case cases[] = {
        {{"implicit", 1e6, 2e6, 1e-4, 5e-5, 1e4, 200}, 0.01},
        {{"time-centred", -1e6, -2e6, 1e-4, 5e-5, 1e5, 20}, 1.5e-3},
    };
    for (const Case& k : cases) {
        DecayRun run = run_closed_element(k.c, "decay-bateman");
        const double t = k.c.dt * k.c.steps;
        const Chain expect = bateman(masses(kX1, kX2, k.c), decay_constant(k.c.half1), decay_constant(k.c.half2), kMol2 / kMol1, t);
        const Chain got = masses(run.x1, run.x2, k.c);
        EXPECT_NEAR(got.m1, expect.m1, k.tol * expect.m1) << k.c.what;
        EXPECT_NEAR(got.m2, expect.m2, k.tol * expect.m2) << k.c.what;
        // The balance tables split each nuclide into the liquid and the
        // sorbed part in the ratio Kd*rock*(1 - phi)/phi (9 printed digits).
        ASSERT_EQ(run.balances.size(), 2u) << "initial and final balances";
        const Balance& b = run.balances.back();
        EXPECT_DOUBLE_EQ(b.time, t);
        EXPECT_NEAR(b.cm[2][2], b.cm[2][1] * k.c.kd1 * kRock * (1 - kPor) / kPor, 3e-8 * b.cm[2][2]);
        EXPECT_NEAR(b.cm[3][2], b.cm[3][1] * k.c.kd2 * kRock * (1 - kPor) / kPor, 3e-8 * b.cm[3][2]);
        EXPECT_NEAR(b.cm[2][3], b.cm[2][1] + b.cm[2][2], 3e-8 * b.cm[2][3]);
        // totals in the tables against the Bateman masses, scaled by the
        // initial inventory
        const Balance& b0 = run.balances.front();
        const Chain m0 = masses(kX1, kX2, k.c);
        EXPECT_NEAR(b.cm[2][3] / b0.cm[2][3], expect.m1 / m0.m1, k.tol * expect.m1 / m0.m1) << k.c.what;
    }
}

// ---------------------------------------------------------------------------
// Balances and restart of a closed column with injection

// Ten elements in a row, closed on every side; element 1 takes water and
// the parent nuclide at constant rates.  Fixed steps.
constexpr double kQWater = 1e-6, kQParent = 1e-9, kHalf1 = 1e6, kHalf2 = 2e6, kKd1 = 1e-4, kKd2 = 5e-5;

std::string closed_column_deck(double tstart_end, double dt, bool start_block) {
    std::string d = "CLOSED COLUMN WITH INJECTION OF WATER AND OF A DECAYING PARENT\n";
    d += "ROCKS\n" + lj("SAND", 5) + i5(1) + e10(kRock) + e10(kPor) + e10(1e-12) + e10(1e-12) + e10(1e-12) + e10(2.0) + e10(1000.0) + "\n";
    d += std::string(50, ' ') + e10(kKd1) + e10(kKd2) + "\n\n";
    d += "MULTI\n" + i5(5) + i5(5) + i5(2) + i5(6) + "\n";
    d += selec_block(kHalf1, kHalf2);
    d += "PARAM\n" + std::string("20 1") + "9999   0" + "9999" + std::string(24, '0') + "\n";
    d += e10(0.0) + e10(tstart_end) + e10(dt) + "\n";
    d += e10(1e-10) + e10(1e-20) + "\n";
    d += e20(1e6) + e20(0.0) + e20(1e-8) + e20(1e-9) + "\n" + e20(0.0) + e20(20.0) + "\n";
    d += "ELEME\n" + std::string("A1  1") + i5(9) + i5(1) + lj("SAND", 5) + e10(1.0) + "\n\n";
    d += "CONNE\n" + std::string("A1  1A1  2") + i5(8) + i5(1) + i5(1) + i5(1) + e10(0.5) + e10(0.5) + e10(1.0) + "\n\n";
    d += "GENER\n" + std::string("A1  1INJ 1") + std::string(20, ' ') + "     COM1 " + e10(kQWater) + e10(8.4e4) + "\n";
    d += std::string("A1  1INJ 2") + std::string(20, ' ') + "     COM3 " + e10(kQParent) + e10(8.4e4) + "\n\n";
    if (start_block) d += "START\n";
    d += "ENDCY\n";
    return d;
}

TEST(Balances, FinalInventoryIsInitialPlusInjectedMinusDecayed) {
    const double dt = 1e5;
    const int steps = 20;
    auto r = run_deck(closed_column_deck(dt * steps, dt, true), scratch_dir("balances"));
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.report.find("REDUCE TIME STEP"), std::string::npos) << "every step has the given length";
    auto b = parse_balances(r.report);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_DOUBLE_EQ(b[0].time, 0.0);
    EXPECT_DOUBLE_EQ(b[1].time, dt * steps);
    // Flows between the elements cancel in the sum over the column, so the
    // totals obey the element equations summed: water grows by the
    // injected mass; the parent total m1 and the daughter total m2 follow
    //   m1' (1 + l1 dt) = m1 + q dt,   m2' (1 + l2 dt) = m2 + r l1 dt m1'.
    // The tables print 9 digits; every element converges to 1e-10 relative.
    const double w0 = b[0].cm[0][3], w1 = b[1].cm[0][3];
    EXPECT_NEAR(w1, w0 + kQWater * dt * steps, 2e-8 * w1);
    const double l1 = decay_constant(kHalf1), l2 = decay_constant(kHalf2), ratio = kMol2 / kMol1;
    double m1 = b[0].cm[2][3], m2 = b[0].cm[3][3], decayed = 0.0;
    for (int n = 0; n < steps; ++n) {
        const double next = (m1 + kQParent * dt) / (1 + l1 * dt);
        decayed += l1 * dt * next;
        m1 = next;
        m2 = (m2 + ratio * l1 * dt * m1) / (1 + l2 * dt);
    }
    EXPECT_NEAR(b[1].cm[2][3], m1, 2e-8 * m1);
    EXPECT_NEAR(b[1].cm[3][3], m2, 2e-8 * m2);
    // the same as a balance: initial + injected - decayed
    EXPECT_NEAR(b[1].cm[2][3], b[0].cm[2][3] + kQParent * dt * steps - decayed, 2e-8 * m1);
    EXPECT_GT(decayed, 0.3 * kQParent * dt * steps) << "decay is a sizeable term of the balance";
    // nothing brings brine or air
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(b[1].cm[1][q], 0.0);
        EXPECT_EQ(b[1].cm[4][q], 0.0);
    }
}

// A rock column of 10 blocks (porosity 0.1, permeability 1e-15 m2, water
// at 5 MPa and 20 deg-C) heated through its face by a block of 1e50 m3 at
// 90 deg-C: conduction, thermal expansion of the water and the flow it
// drives. Fixed steps.
std::string heated_column_deck(double timax, double dt, bool start_block) {
    std::string d = "HEATED COLUMN OF POROUS ROCK\n";
    d += "ROCKS\n" + lj("ROCK", 5) + i5(0) + e10(kRock) + e10(0.1) + e10(1e-15) + e10(1e-15) + e10(1e-15) + e10(2.0) + e10(1000.0) + "\n";
    d += "\n";
    d += "MULTI\n" + i5(5) + i5(6) + i5(2) + i5(6) + "\n";
    d += selec_block(kHalf1, kHalf2);
    d += "PARAM\n" + std::string("20 1") + "9999   0" + "9999" + std::string(24, '0') + "\n";
    d += e10(0.0) + e10(timax) + e10(dt) + "\n";
    d += e10(1e-10) + "\n";
    d += e20(5e6) + e20(0.0) + e20(0.0) + e20(0.0) + "\n" + e20(0.0) + e20(20.0) + "\n";
    d += "ELEME\n" + std::string("A1  1") + i5(9) + i5(1) + lj("ROCK", 5) + e10(0.1) + "\n";
    d += std::string("BND 1") + std::string(10, ' ') + lj("ROCK", 5) + e10(1e50) + "\n\n";
    d += "CONNE\n" + std::string("BND 1A1  1") + std::string(15, ' ') + i5(1) + e10(0.0) + e10(0.05) + e10(1.0) + "\n";
    d += std::string("A1  1A1  2") + i5(8) + i5(1) + i5(1) + i5(1) + e10(0.05) + e10(0.05) + e10(1.0) + "\n\n";
    if (start_block) {
        d += "INCON\n" + std::string("BND 1") + std::string(25, ' ') + "\n";
        d += e20(5e6) + e20(0.0) + e20(0.0) + e20(0.0) + "\n" + e20(0.0) + e20(90.0) + "\n\n";
        d += "START\n";
    }
    d += "ENDCY\n";
    return d;
}

TEST(Restart, RunOnFromSaveEqualsOneRun) {
    struct Case {
        const char* what;
        std::string (*deck)(double, double, bool);
        double dt;
        int steps;
        std::size_t elements;
        double tol;  // relative
    };
    // The restart carries 13 digits of every variable and 9 of the
    // porosity (constant here: without pore compressibility and expansivity
    // a rounded porosity would shift the pore volume by 1e-9 at once).
    // In the isothermal column each step converges to relative residuals of
    // 1e-10 and Newton reaches round-off, so the end states agree within a
    // few units of the 12th digit.  The stored heat of a block is its
    // temperature times rho*c, so a relative residual of 1e-10 leaves the
    // temperature of the last iterate free within 1e-10 of its value; the
    // restarted run stops at another iterate within that, hence 5e-11.
    const Case cases[] = {
        {"closed column with injection, sorption and decay", closed_column_deck, 1e5, 20, 10, 5e-12},
        {"heated column (heat, expansion and flow)", heated_column_deck, 2e3, 20, 11, 5e-11},
    };
    for (const Case& c : cases) {
        const double T = c.dt * c.steps;
        auto whole = run_deck(c.deck(T, c.dt, true), scratch_dir("restart-whole"));
        ASSERT_EQ(whole.status, 0) << c.what << whole.errors;
        auto first = run_deck(c.deck(T / 2, c.dt, true), scratch_dir("restart-first"));
        ASSERT_EQ(first.status, 0) << c.what << first.errors;
        // the second half starts from the SAVE of the first, copied to INCON
        const std::string dir = scratch_dir("restart-second");
        write_file(dir + "/INCON", read_file(first.dir + "/SAVE"));
        auto second = run_deck(c.deck(T, c.dt, false), dir);
        ASSERT_EQ(second.status, 0) << c.what << second.errors;
        for (const auto* r : {&whole, &first, &second})
            EXPECT_EQ(r->report.find("REDUCE TIME STEP"), std::string::npos) << c.what << ": every step has the given length";

        SaveFile a = parse_save(read_file(whole.dir + "/SAVE"));
        SaveFile h = parse_save(read_file(first.dir + "/SAVE"));
        SaveFile b = parse_save(read_file(second.dir + "/SAVE"));
        EXPECT_EQ(h.kcyc, c.steps / 2) << c.what;
        EXPECT_DOUBLE_EQ(h.time, T / 2) << c.what;
        ASSERT_EQ(a.elems.size(), c.elements) << c.what;
        ASSERT_EQ(b.elems.size(), a.elems.size()) << c.what;
        EXPECT_EQ(b.kcyc, a.kcyc) << c.what;
        EXPECT_EQ(b.iterc, a.iterc) << c.what;
        EXPECT_DOUBLE_EQ(b.time, a.time) << c.what;
        EXPECT_DOUBLE_EQ(b.tstart, a.tstart) << c.what;
        EXPECT_EQ(b.lines.front(), a.lines.front()) << c.what;
        double moved = 0.0;
        for (std::size_t n = 0; n < a.elems.size(); ++n) {
            EXPECT_EQ(b.elems[n].name, a.elems[n].name) << c.what;
            EXPECT_EQ(b.elems[n].porosity, a.elems[n].porosity) << c.what;
            for (std::size_t k = 0; k < 6; ++k) {
                EXPECT_NEAR(b.elems[n].x[k], a.elems[n].x[k], c.tol * std::fabs(a.elems[n].x[k]))
                    << c.what << ": " << a.elems[n].name << " variable " << k + 1;
                if (a.elems[n].x[k] != 0.0) moved = std::max(moved, std::fabs(a.elems[n].x[k] / h.elems[n].x[k] - 1.0));
            }
        }
        EXPECT_GT(moved, 0.01) << c.what << ": the second half of the run changed the state";
    }
}

}  // namespace
