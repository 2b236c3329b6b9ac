// Volume and mass balances: phase volumes and masses, component masses in
// gas, aqueous and adsorbed parts, the exclusion of rock of very large heat
// capacity and of inactive elements, the case without air, and the
// inactive heat-loss routine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "radeq/balla.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

// Finds the first report line that begins with the prefix. If there is none, the test is marked
// failed but carries on, and the 200 question marks keep later fixed-column cuts such as
// substr(46, 22) from throwing on a short string.
std::string line_starting(const std::string& report, const std::string& prefix) {
    for (const std::string& l : lines_of(report))
        if (l.compare(0, prefix.size(), prefix) == 0) return l;
    ADD_FAILURE() << "no line starting with \"" << prefix << "\"";
    return std::string(200, '?');
}

// The values of a table row: E14.8 fields after one blank each, starting
// at column `first`.
std::vector<std::string> values(const std::string& l, int first, int count) {
    // Columns count from 1 and each field takes 15 characters, its leading blank included, so with
    // first = 17 the second field starts at offset 31. A line too short for a field yields an
    // empty string, which shows up as a mismatch instead of an exception.
    std::vector<std::string> v;
    for (int j = 0; j < count; ++j) {
        const std::size_t at = std::size_t(first - 1 + 15 * j);
        v.push_back(l.size() >= at + 15 ? l.substr(at, 15) : "");
    }
    return v;
}

// The four counts are set before derive_sizes runs, and balance_state calls this before it fills
// any element array.
void sizes(i64 nk) {
    prm.NK = nk;
    prm.NEQ = nk + 1;
    prm.NPH = 2;
    prm.NB = 8;
    derive_sizes();
}

// Saturation and density per phase, with the mass fractions of water, a second component, RN1, RN2
// and air in that order. The fractions of each phase sum to one. Only the gas saturation is
// stored, because the liquid takes the rest.
struct Elem {
    double volume, porosity, sgas, rhogas, rholiq;
    double xgas[5], xliq[5];
    i64 material;
};

// Two elements of a sorbing rock, one of a rock without sorption whose
// specific heat lies just below the limit, and an inactive element.
const Elem kElems[] = {
    {10.0, 0.2, 0.25, 2.0, 1000.0, {0.5, 0.001, 0.002, 0.003, 0.494}, {0.9, 0.05, 0.03, 0.01, 0.01}, 1},
    {4.0, 0.25, 0.5, 1.0, 800.0, {0.2, 0.002, 0.004, 0.006, 0.788}, {0.8, 0.1, 0.05, 0.04, 0.01}, 1},
    {1.0, 0.5, 0.6, 4.0, 990.0, {0.25, 0.005, 0.01, 0.015, 0.72}, {0.7, 0.1, 0.1, 0.05, 0.05}, 2},
    {1.0e3, 0.3, 0.5, 3.0, 950.0, {0.1, 0.1, 0.1, 0.1, 0.6}, {0.2, 0.2, 0.2, 0.2, 0.2}, 1},
};

// Builds the state shared by the Balla tests. The expected numbers below are worked out by hand
// from kElems and these rock values, so changing either means redoing them and the golden report.
void balance_state(i64 nk = 5) {
    sizes(nk);
    prm.KCYC = 7;
    prm.ITER = 2;
    prm.SUMTIM = 4.32e5;
    prm.NM = 2;
    mat.MAT(1).set("SORB1");
    mat.DROK(1) = 2500.0;
    mat.SPHEAT(1) = 1000.0;
    // The first index is the component and the second the material: 3 is RN1 and 4 is RN2.
    // Material 2 gets no coefficients, so element 3 adds nothing to the adsorbed column.
    mat.KDIST(3, 1) = 1.0e-3;
    mat.KDIST(4, 1) = 2.0e-3;
    mat.MAT(2).set("INERT");
    mat.DROK(2) = 2600.0;
    mat.SPHEAT(2) = 9999.9;
    prm.NEL = 4;
    // Elements 1 to 3 are active. Element 4 is filled in like the others but lies beyond NELA.
    prm.NELA = 3;
    for (i64 n = 1; n <= 4; ++n) {
        const Elem& e = kElems[n - 1];
        elm.ELEM(n).set("E   " + std::to_string(n));
        elm.MATERIAL(n) = e.material;
        elm.VOLUME(n) = e.volume;
        elm.POROSITY(n) = e.porosity;
        elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S)) = e.sgas;
        elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_S)) = 1.0 - e.sgas;
        elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_RHO)) = e.rhogas;
        elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_RHO)) = e.rholiq;
        // With nk = 4 the loop stops before the fifth fraction, so no air is stored.
        for (i64 k = 1; k <= nk; ++k) {
            elm.SECPAR(sp_frac(n, 1, PH_GAS, k)) = e.xgas[k - 1];
            elm.SECPAR(sp_frac(n, 1, PH_LIQ, k)) = e.xliq[k - 1];
        }
    }
}

std::string balla(Session& s) {
    // Clearing first means the returned text holds this one call, which lets tests compare the
    // reports of successive calls directly.
    s.report.clear();
    EXPECT_EQ(s.call([] { BALLA(); }), -1) << s.report;
    return s.report;
}

TEST(Balla, SmallStateMatchesTheGoldenReport) {
    Session s("balla-golden");
    balance_state();
    const std::string r = balla(s);
    expect_golden("balla_small.report", r);

    EXPECT_EQ(r.substr(0, 2), "\f\n");
    // 4.32e5 s divided by 86400 s per day gives the 5 days.
    EXPECT_EQ(line_starting(r, " ********** [KCYC,ITER]"),
              " ********** [KCYC,ITER] = [   7,  2] *****" + std::string(34, ' ') +
                  "THE TIME IS 0.432000E+06 SECONDS, OR 0.500000E+01 DAYS");
    // phases: columns 17-46; components: label at 57, values from 69
    const std::string vol = line_starting(r, "  VOLUME (M^3) *");
    // Gas volume is volume x porosity x saturation: 10 x 0.2 x 0.25 + 4 x 0.25 x 0.5 + 1 x 0.5 x
    // 0.6 = 1.3 m3. The liquid parts are 1.5 + 0.5 + 0.2 = 2.2 m3.
    EXPECT_EQ(values(vol, 17, 2), (std::vector<std::string>{" 0.13000000E+01", " 0.22000000E+01"}));
    EXPECT_EQ(vol.substr(46, 22), std::string(10, ' ') + "WATER      *");
    // Water in gas is 0.5 + 0.1 + 0.3 = 0.9 kg, and in liquid 1350 + 320 + 138.6 = 1808.6 kg. The
    // third value is the adsorbed mass and the fourth the total.
    EXPECT_EQ(values(vol, 69, 4),
              (std::vector<std::string>{" 0.90000000E+00", " 0.18086000E+04", " 0.00000000E+00", " 0.18095000E+04"}));
    const std::string mass = line_starting(r, "  MASS   (KG)  *");
    EXPECT_EQ(values(mass, 17, 2), (std::vector<std::string>{" 0.27000000E+01", " 0.20980000E+04"}));
    // The right half of this row belongs to the second component, not to the phase masses on the
    // left: its gas part is 0.001 + 0.001 + 0.006 = 0.008 kg.
    EXPECT_EQ(values(mass, 69, 4),
              (std::vector<std::string>{" 0.80000000E-02", " 0.13480000E+03", " 0.00000000E+00", " 0.13480800E+03"}));
    // radionuclides: 600 + 300 kg and 400 + 480 kg sorbed
    const std::string rn1 = line_starting(r, " " + std::string(46, '*') + std::string(9, ' ') + "RN1");
    // Sorbed mass is rock mass x coefficient x liquid density x liquid mass fraction, without the
    // saturation. For element 1 the rock weighs 10 x 0.8 x 2500 = 20000 kg, and 20000 x 1.0e-3 x
    // 1000 x 0.03 = 600 kg.
    EXPECT_EQ(values(rn1, 69, 4),
              (std::vector<std::string>{" 0.16000000E-01", " 0.84800000E+02", " 0.90000000E+03", " 0.98481600E+03"}));
    const std::string rn2 = line_starting(r, std::string(56, ' ') + "RN2");
    EXPECT_EQ(values(rn2, 69, 4),
              (std::vector<std::string>{" 0.24000000E-01", " 0.40900000E+02", " 0.88000000E+03", " 0.92092400E+03"}));
    const std::string air = line_starting(r, std::string(56, ' ') + "AIR");
    EXPECT_EQ(values(air, 69, 4),
              (std::vector<std::string>{" 0.17520000E+01", " 0.28900000E+02", " 0.00000000E+00", " 0.30652000E+02"}));
    // Four fields of 15 characters starting at column 69 end at column 128, so nothing trails the
    // last value.
    EXPECT_EQ(air.size(), 128u);
    // closing: the table's star line, then an empty line, 129 stars and two empty lines
    EXPECT_NE(r.find("\n" + std::string(55, ' ') + std::string(75, '*') + "\n\n " + std::string(129, '*') + "\n\n\n"),
              std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 3), "\n\n\n");
}

TEST(Balla, RockOfLargeHeatCapacityIsLeftOut) {
    struct Case {
        double spheat;
        const char* water_gas;
    };
    // element 3 holds 0.3 kg of water vapour of the 0.9
    const Case cases[] = {{9999.9, " 0.90000000E+00"}, {1.0e4, " 0.60000000E+00"}, {2.0e4, " 0.60000000E+00"}};
    // The limit itself is already excluded: 9999.9 still counts, while 1.0e4 drops element 3 and
    // leaves 0.9 - 0.3 = 0.6 kg.
    for (const Case& c : cases) {
        Session s("balla-spheat");
        balance_state();
        mat.SPHEAT(2) = c.spheat;
        const std::string r = balla(s);
        EXPECT_EQ(values(line_starting(r, "  VOLUME (M^3) *"), 69, 1)[0], c.water_gas) << c.spheat;
    }
}

TEST(Balla, InactiveElementsNeverCount) {
    Session s("balla-inactive");
    balance_state();
    const std::string before = balla(s);
    prm.NELA = 4;
    const std::string after = balla(s);
    EXPECT_NE(before, after);
    // with the fourth element active its 150 m3 of gas join in
    EXPECT_EQ(values(line_starting(after, "  VOLUME (M^3) *"), 17, 1)[0], " 0.15130000E+03");
    prm.NELA = 3;
    // Going back to three active elements must restore the first report exactly, so no sum may
    // carry over from the call before.
    EXPECT_EQ(balla(s), before);
}

TEST(Balla, WithoutAirTheAirRowAndTheNonSorbingComponentsAreZero) {
    Session s("balla-nk4");
    balance_state(4);
    const std::string r = balla(s);
    const std::string zero = " 0.00000000E+00";
    EXPECT_EQ(values(line_starting(r, std::string(56, ' ') + "AIR"), 69, 4), (std::vector<std::string>(4, zero)));
    // Index 2 is the adsorbed column. It stays zero for water and the second component, while RN2
    // below keeps its 400 + 480 kg although air is gone.
    EXPECT_EQ(values(line_starting(r, "  VOLUME (M^3) *"), 69, 4)[2], zero);
    EXPECT_EQ(values(line_starting(r, "  MASS   (KG)  *"), 69, 4)[2], zero);
    EXPECT_EQ(values(line_starting(r, std::string(56, ' ') + "RN2"), 69, 4)[2], " 0.88000000E+03");
}

TEST(Balla, MaterialsWithoutDistributionCoefficientsSorbNothing) {
    Session s("balla-nokd");
    balance_state();
    mat.KDIST(3, 1) = 0.0;
    mat.KDIST(4, 1) = 0.0;
    const std::string r = balla(s);
    const std::string rn1 = line_starting(r, " " + std::string(46, '*') + std::string(9, ' ') + "RN1");
    EXPECT_EQ(values(rn1, 69, 4)[1], " 0.84800000E+02");  // the liquid holds radionuclides
    EXPECT_EQ(values(rn1, 69, 4)[2], " 0.00000000E+00");
    EXPECT_EQ(values(line_starting(r, std::string(56, ' ') + "RN2"), 69, 4)[2], " 0.00000000E+00");
    // one coefficient suffices for both to be evaluated
    mat.KDIST(4, 1) = 2.0e-3;
    const std::string r2 = balla(s);
    // RN1 is evaluated here too, but its own coefficient is still zero, so the result is zero as
    // well.
    EXPECT_EQ(values(line_starting(r2, " " + std::string(46, '*') + std::string(9, ' ') + "RN1"), 69, 4)[2], " 0.00000000E+00");
    EXPECT_EQ(values(line_starting(r2, std::string(56, ' ') + "RN2"), 69, 4)[2], " 0.88000000E+03");
}

TEST(Balla, TwoCallsPrintTheSameNumbers) {
    Session s("balla-twice");
    balance_state();
    EXPECT_EQ(s.call([] {
                  BALLA();
                  BALLA();
              }),
              -1);
    const std::string both = s.report;
    // The report can only be split into two equal halves if its length is even, so this is checked
    // before the halves are compared.
    ASSERT_EQ(both.size() % 2, 0u);
    EXPECT_EQ(both.substr(0, both.size() / 2), both.substr(both.size() / 2));
    EXPECT_EQ(reg.calls[int(Routine::BALLA)], 2);
}

TEST(Qloss, SwitchesTheHeatLossOptionOff) {
    Session s("qloss");
    // Two different nonzero settings are tried, and each must end as 0 without a word in the
    // report.
    prm.MOP(15) = 3;
    EXPECT_EQ(s.call([] { QLOSS(); }), -1);
    EXPECT_EQ(prm.MOP(15), 0);
    prm.MOP(15) = 1;
    EXPECT_EQ(s.call([] { QLOSS(); }), -1);
    EXPECT_EQ(prm.MOP(15), 0);
    EXPECT_EQ(s.report, "");
    // The file is read back from disk, so buffered output has to be written out first.
    flush_all();
    const std::string vers = qxtest::read_file("VERS");
    EXPECT_EQ(vers.find("      QLOSS    1.0"), 0u);
    EXPECT_NE(vers.find("INACTIVE DUMMY"), std::string::npos);
    // The first QLOSS starts at offset 6, so a search from 10 can only find a second one. Two
    // calls must leave a single version line.
    EXPECT_EQ(vers.find("QLOSS", 10), std::string::npos);
}

}  // namespace
