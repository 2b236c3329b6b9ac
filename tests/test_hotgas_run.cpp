// Whole runs through hot single-phase gas: a closed pair of dry-steam
// elements heated through 350 to about 450 degrees at about one bar, and a
// vertical column into whose top steam at 400 degrees is injected above a
// cooler liquid-saturated region.  Both runs must reach their end time with
// the water mass and the energy in place matching what was put in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "qxcg22/quorax.h"
#include "qxf/water.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

struct Inventory {
    double water = 0;   // kg
    double air = 0;     // kg
    double energy = 0;  // J: fluids' internal energy and rock heat
};

// What the active elements hold, from set 1 of the secondary parameters,
// as the balance equations count it.
Inventory in_place() {
    Inventory inv;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        const i64 m = elm.MATERIAL(n);
        const double V = elm.VOLUME(n), phi = elm.POROSITY(n);
        const double P = elm.X((n - 1) * prm.NK1 + 1);
        const double T = elm.SECPAR(sp_temp(n, 1));
        for (i64 p : {PH_GAS, PH_LIQ}) {
            const double S = elm.SECPAR(sp_phase(n, 1, p, PB_S));
            if (S == 0.0) continue;
            const double rho = elm.SECPAR(sp_phase(n, 1, p, PB_RHO)), h = elm.SECPAR(sp_phase(n, 1, p, PB_H));
            inv.water += V * phi * S * rho * elm.SECPAR(sp_frac(n, 1, p, 1));
            inv.air += V * phi * S * rho * elm.SECPAR(sp_frac(n, 1, p, 5));
            inv.energy += V * phi * S * (rho * h - P);
        }
        inv.energy += V * T * (1.0 - mat.POR(m)) * mat.DROK(m) * mat.SPHEAT(m);
    }
    return inv;
}

std::string fixture(const char* name) { return qxtest::read_file(std::string(QX_SOURCE_DIR "/tests/fixtures/") + name); }

// The deck with the maximum number of time steps (PARAM record 1,
// columns 5-8) set to 0: the run ends right after the initial evaluation.
std::string initial_only(std::string deck) {
    const auto at = deck.find("\nPARAM");
    const auto rec1 = deck.find('\n', at + 1) + 1;
    deck.replace(rec1 + 4, 4, "   0");
    return deck;
}

struct Outcome {
    int status = -1;
    Inventory inv;
    std::string report;
};

// Runs the deck in this process; `check` sees the state the run left.
Outcome run(const std::string& name, const std::string& deck, const std::function<void()>& check = {}) {
    qxtest::Session s(name);
    s.deck(deck);
    Outcome r;
    const int stop = s.call([&] { r.status = QUORAX(); });
    if (stop != -1) r.status = stop;
    r.inv = in_place();
    r.report = s.report;
    if (check) check();
    return r;
}

i64 element(const char* name) {
    for (i64 n = 1; n <= prm.NEL; ++n)
        if (elm.ELEM(n) == name) return n;
    return 0;
}

double temp(i64 n) { return elm.SECPAR(sp_temp(n, 1)); }
double sgas(i64 n) { return elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S)); }

// The absent liquid of a gas element hot enough for the liquid equations to
// have no result: its stored density is that of the nearest valid state.
void expect_absent_liquid_from_nearest_state(i64 n, const std::string& what) {
    ASSERT_EQ(sgas(n), 1.0) << what;
    const double P = elm.X((n - 1) * prm.NK1 + 1), T = temp(n);
    EXPECT_FALSE(cowat_has_result(T, P)) << what << ": T = " << T << ", P = " << P;
    double d, u;
    liquid_nearest_valid(T, P, d, u);
    EXPECT_EQ(elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_RHO)), d) << what;
}

void expect_completed(const Outcome& r, const std::string& what) {
    ASSERT_EQ(r.status, 0) << what << "\n" << r.report;
    EXPECT_EQ(r.report.find("NO CONVERGENCE AFTER 25 REDUCTIONS"), std::string::npos) << what;
    EXPECT_EQ(r.report.find("OUT OF RANGE IN COWAT"), std::string::npos) << what;
    EXPECT_EQ(r.report.find("CANNOT FIND PARAMETERS"), std::string::npos) << what;
}

TEST(HotGasRun, DrySteamHeatedThroughTheLimitOfTheLiquidEquations) {
    const std::string deck = fixture("hotgas_heated.in");
    const Outcome start = run("hotgas-heated-start", initial_only(deck));
    ASSERT_EQ(start.status, 0) << start.report;
    const Outcome end = run("hotgas-heated", deck, [] {
        for (const char* name : {"A1  1", "A1  2"}) {
            const i64 n = element(name);
            ASSERT_GT(n, 0) << name;
            EXPECT_GT(temp(n), 430.0) << name;
            EXPECT_LT(temp(n), 470.0) << name;
            const double P = elm.X((n - 1) * prm.NK1 + 1);
            EXPECT_GT(P, 0.9e5) << name;
            EXPECT_LT(P, 1.3e5) << name;
            expect_absent_liquid_from_nearest_state(n, name);
        }
        EXPECT_EQ(prm.SUMTIM, 1.5e5);
    });
    expect_completed(end, "heated pair");
    // a closed pair: the water stays, the heat source's energy is added.
    // The water residual of a step is accepted below 1e-8 kg per m3 (the
    // absolute criterion, the steam holding less than RE2 = 1 kg per m3);
    // some twenty steps in two elements of 1 m3 bound the drift by 5e-7 kg.
    const double heat = 3600.0 * 1.5e5;
    EXPECT_NEAR(end.inv.water, start.inv.water, 5e-7);
    EXPECT_NEAR(end.inv.energy - start.inv.energy, heat, 1e-6 * heat);
}

TEST(HotGasRun, SteamAt400DegreesEntersACoolerLiquidSaturatedColumn) {
    const std::string deck = fixture("hotgas_steam_column.in");
    const Outcome start = run("hotgas-column-start", initial_only(deck));
    ASSERT_EQ(start.status, 0) << start.report;
    const Outcome end = run("hotgas-column", deck, [] {
        // the injection element stays hot, dry steam; the bottom stays liquid
        expect_absent_liquid_from_nearest_state(element("COL 1"), "COL 1");
        EXPECT_GT(temp(element("COL 1")), 350.0);
        // the steam front has entered the liquid region and heated it
        EXPECT_GT(sgas(element("COL 4")), 0.0);
        EXPECT_GT(temp(element("COL 4")), 100.0);
        EXPECT_EQ(sgas(element("COL10")), 0.0);
        EXPECT_EQ(sgas(element("RES 1")), 0.0);
        EXPECT_EQ(prm.SUMTIM, 1.0e5);
    });
    expect_completed(end, "steam column");
    // closed column: the injected water and its enthalpy are all in place
    const double mass = 1.0e-3 * 1.0e5, energy = mass * 3.278e6;
    EXPECT_NEAR(end.inv.water - start.inv.water, mass, 1e-6 * mass);
    EXPECT_NEAR(end.inv.energy - start.inv.energy, energy, 1e-6 * energy);
    EXPECT_NEAR(end.inv.air, 0.0, 1e-9 * mass);
}

}  // namespace
