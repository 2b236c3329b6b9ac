// Whole runs with sinks and sources: a tabulated injection of a named
// component against the same constant rate, heat sources with a time
// table, and production against a flowing bottom-hole pressure table that
// holds one rate or one enthalpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A short row of elements with heat (MULTI 5 6 2 8): liquid water at
// 1e5 Pa and 20 deg C, or, with porosity 0, rock alone.
struct Deck {
    std::string porosity = "0.3";
    std::string timax = "1.e4", delten = "1.e3";
    int nel = 3;
    std::string mop = std::string(24, '0');
    std::string gener;  // records of the GENER block

    std::string text() const {
        std::string d = "ROW OF ELEMENTS WITH SOURCES\n";
        d += "ROCKS\n";
        d += "SAND     1     2600." + rj(porosity, 10) + "    1.e-12    1.e-12    1.e-12       2.5     1000.\n";
        d += "\n\n";
        d += "MULTI\n    5    6    2    8\n";
        d += "SELEC\n    6\n\n\n\n\n    1.e10     237.\n     5.e9     233.\n";
        d += "PARAM\n 8 1 100   0   1" + mop + "\n";
        d += rj("0.", 10) + rj(timax, 10) + rj(delten, 10) + rj("", 10) + "A11 1" + std::string(5, ' ') + rj("", 10) + "\n";
        d += rj("1.e-9", 10) + "\n";
        d += "            1.0e5                  0.0                  0.0                  0.0\n";
        d += "              0.0                 20.0\n";
        d += "ELEME\nA11 1" + rj(nel > 1 ? std::to_string(nel - 1) : "", 5) + "    1SAND        10.\n\n";
        d += "CONNE\n";
        if (nel > 1)
            d += "A11 1A11 2" + rj(nel > 2 ? std::to_string(nel - 2) : "", 5) +
                 "    1    1    1       0.5       0.5        1.        0.\n";
        d += "\n";
        d += "GENER\n" + gener + "\n";
        d += "START\n";
        return d + "ENDCY\n";
    }
};

// A GENER item in element A11 1: table points, type word and flag, rate,
// enthalpy; then its table lists (times, rates[, enthalpies]).
std::string item(const std::string& src, int gtabn, const std::string& type, const std::string& rate,
                 const std::string& enth, const std::vector<std::vector<double>>& lists = {}) {
    std::string r = "A11 1" + src + std::string(15, ' ') + rj(gtabn > 0 ? std::to_string(gtabn) : "", 5) +
                    std::string(5, ' ') + type + rj(rate, 10) + rj(enth, 10) + "\n";
    for (const auto& l : lists) {
        std::string rec;
        for (std::size_t i = 0; i < l.size(); ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%14.7E", l[i]);
            rec += buf;
            if (i % 4 == 3 || i + 1 == l.size()) {
                r += rec + "\n";
                rec.clear();
            }
        }
    }
    return r;
}

// Primary variables of SAVE, six per element.
std::vector<double> save_values(const std::string& text) {
    std::vector<double> x;
    auto v = lines_of(text);
    const int nel = v.empty() ? 0 : std::atoi(v[0].substr(31, 5).c_str());
    for (int n = 0; n < nel; ++n)
        for (int r = 1; r <= 2; ++r) {
            const std::string& l = v.at(std::size_t(1 + 3 * n + r));
            for (std::size_t c = 0; c + 20 <= l.size(); c += 20) x.push_back(std::strtod(l.substr(c, 20).c_str(), nullptr));
        }
    return x;
}

// ------------------------------------------------- tabulated named components

TEST(SourceRuns, TabulatedInjectionOfANamedComponentMatchesTheConstantRate) {
    struct Case {
        const char* name;
        const char* type;
        const char* rate;
        double value;
        std::size_t slot;  // primary variable that receives the component (0-based)
    };
    // air stays dissolved at this rate; the radionuclides' fractions are
    // their primary variables
    const Case cases[] = {
        {"air", "COM5 ", "1.e-7", 1.0e-7, 4},
        {"parent radionuclide", "COM3 ", "1.e-7", 1.0e-7, 2},
        {"daughter radionuclide", "COM4 ", "1.e-7", 1.0e-7, 3},
        {"brine", "COM2 ", "1.e-6", 1.0e-6, 1},
    };
    for (const Case& c : cases) {
        Deck constant, table;
        constant.gener = item("inj 1", 0, c.type, c.rate, "1.e5");
        // a record rate of 0: the table alone gives the rate
        table.gener = item("inj 1", 2, c.type, "0.", "1.e5", {{0.0, 1.0e9}, {c.value, c.value}});
        auto a = run_deck(constant.text(), scratch_dir("source-constant"));
        auto b = run_deck(table.text(), scratch_dir("source-table"));
        ASSERT_EQ(a.status, 0) << c.name << "\n" << a.report;
        ASSERT_EQ(b.status, 0) << c.name << "\n" << b.report;
        const std::string sa = read_file(a.dir + "/SAVE"), sb = read_file(b.dir + "/SAVE");
        EXPECT_EQ(sa, sb) << c.name;
        const std::vector<double> x = save_values(sb);
        ASSERT_EQ(x.size(), 18u) << c.name;
        EXPECT_GT(x[c.slot], 0.0) << c.name << ": the component is in place";
        EXPECT_LT(x[6 + c.slot], x[c.slot]) << c.name << ": more of it where it is injected";
    }
}

// ---------------------------------------------------------------- heat tables

TEST(SourceRuns, HeatSourceWithATimeTable) {
    // one element of rock alone (porosity 0), 10 m3 of 2600 kg/m3 at
    // 1000 J/kg/C: the heat applied over 1e4 s raises its temperature by
    // energy / 2.6e7 J/C exactly
    struct Case {
        const char* name;
        std::string gener;
        double energy;  // J over the run
    };
    const Case cases[] = {
        {"constant rate", item("hot 1", 0, "HEAT ", "1000.", ""), 1.0e7},
        {"table of 1000 W, record rate 0", item("hot 1", 2, "HEAT ", "0.", "", {{0.0, 1.0e5}, {1000.0, 1000.0}}), 1.0e7},
        // a ramp from 0 to 2000 W over 2e4 s: the linear rule integrates it exactly
        {"ramp", item("hot 1", 2, "HEAT ", "0.", "", {{0.0, 2.0e4}, {0.0, 2000.0}}), 5.0e6},
        {"ramp, step rule of the integral", item("hot 1", 3, "HEAT ", "0.", "", {{0.0, 5.0e3, 2.0e4}, {500.0, 1500.0, 0.0}}),
         500.0 * 5.0e3 + 1500.0 * 5.0e3},
    };
    for (const Case& c : cases) {
        Deck d;
        d.porosity = "0.";
        d.nel = 1;
        d.gener = c.gener;
        if (std::string(c.name).find("integral") != std::string::npos) d.mop[11] = '2';
        auto r = run_deck(d.text(), scratch_dir("source-heat"));
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.report;
        const std::vector<double> x = save_values(read_file(r.dir + "/SAVE"));
        ASSERT_EQ(x.size(), 6u) << c.name;
        EXPECT_NEAR(x[5] - 20.0, c.energy / 2.6e7, 1e-6 * c.energy / 2.6e7) << c.name;
    }
}

// ------------------------------------------------ flowing-pressure tables

TEST(SourceRuns, FlowingPressureTableOfOneRateOrOneEnthalpy) {
    struct Case {
        const char* name;
        std::string table;  // NG, NH record and the values
    };
    const Case cases[] = {
        {"one rate", "    1    2\n       3.0\n        0.     3.e6\n     9.e4     9.e4\n"},
        {"one enthalpy", "    2    1\n        0.      50.\n     1.e5\n     9.e4\n     9.e4\n"},
        {"one of each", "    1    1\n       3.0\n     1.e5\n     9.e4\n"},
    };
    for (const Case& c : cases) {
        Deck d;
        d.gener = item("fw  1", 0, "FTAB1", "1.e-12", "");
        const std::string dir = scratch_dir("source-flowing");
        write_file(dir + "/FTAB1", "FLOWING PRESSURE TABLE\n" + c.table);
        auto r = run_deck(d.text(), dir);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.report;
        EXPECT_FALSE(has(r.report, "&&& WF &&&")) << c.name;
        EXPECT_FALSE(has(r.report, "REDUCE TIME STEP")) << c.name;
        // the well draws the element down toward the constant 9e4 Pa
        const std::vector<double> x = save_values(read_file(r.dir + "/SAVE"));
        ASSERT_EQ(x.size(), 18u) << c.name;
        EXPECT_LT(x[0], 1.0e5) << c.name;
        EXPECT_GT(x[0], 9.0e4) << c.name;
        EXPECT_LT(x[0], x[6]) << c.name;
    }
}

}  // namespace
