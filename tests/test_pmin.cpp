// Block-by-block permeability modification: the pseudo-random generator,
// the choice of option by the domain SEED, the generated modifiers, the
// shift and the count of impermeable blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "loader_fixtures.h"
#include "qxf/pmin.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// RAND takes its argument as the seed and hands the new number back in it, so each result seeds
// the next call and the expected values form a chain that depends on the order of the calls.
TEST(Rand, WorkedValueAndRange) {
    Session s("rand");
    open_new(U_VERS, "VERS");
    double S = 0.5;
    ASSERT_EQ(s.call([&] { RAND(S); }), -1);
    // k = 283463, then (3612 k + 5701) mod 566927 = 3895
    EXPECT_DOUBLE_EQ(S, (3895 + 0.5) / 566927.0);
    // A seed without a fractional part gives k = 0, hence (5701 + 0.5) / 566927 = 0.01005685. The
    // next call then has k = 5701 and (3612 * 5701 + 5701) mod 566927 = 188341, hence 0.3322147.
    S = 1234.0;
    RAND(S);
    EXPECT_DOUBLE_EQ(S, 0.0100568503528673);
    RAND(S);
    EXPECT_DOUBLE_EQ(S, 0.33221472958599607);
    RAND(S);
    EXPECT_DOUBLE_EQ(S, 0.9664745196471504);
    // any seed, also a negative or a huge one, gives numbers in (0, 1)
    for (double seed : {0.0, -0.3, -1234.0, 1.0e15, 1.0e300, 0.999999}) {
        S = seed;
        for (int i = 0; i < 100; ++i) {
            RAND(S);
            // The added half keeps the result off both ends: the smallest possible value is 0.5 /
            // 566927 and the largest 566926.5 / 566927.
            ASSERT_GT(S, 0.0) << seed;
            ASSERT_LT(S, 1.0) << seed;
        }
    }
    // Pending output has to reach the file before it is read back. RAND has run several hundred
    // times by now but may leave its record on the first call alone.
    flush_all();
    EXPECT_EQ(count_of(qxtest::read_file("VERS"), "RAND     1.0"), 1u);  // one version record
}

// Values for the SEED domain, which select the option: a nonzero drok seeds the linear one,
// otherwise a nonzero por seeds the logarithmic one, and with both zero the supplied modifiers are
// kept. per1 is the scale factor, where 0 stands for 1, and per2 is the shift subtracted from the
// modifiers.
struct Seed {
    bool present = true;
    double drok = 0, por = 0, per1 = 0, per2 = 0;
};

// PMIN on `nel` elements whose supplied modifiers are `pmx`, with a domain
// SEED after a rock domain (and a second SEED that is not used).
void run_pmin(Session& s, const Seed& seed, const std::vector<double>& pmx) {
    open_new(U_VERS, "VERS");
    prm.NM = 1;
    mat.MAT(1) = Text<5>("SAND ");
    if (seed.present) {
        prm.NM = 3;
        mat.MAT(2) = Text<5>("SEED ");
        mat.DROK(2) = seed.drok;
        mat.POR(2) = seed.por;
        mat.PER(1, 2) = seed.per1;
        mat.PER(2, 2) = seed.per2;
        mat.MAT(3) = Text<5>("SEED ");
        // If this second domain were picked up, its nonzero density would select option 2 and so
        // break the tests of options 1 and 3.
        mat.DROK(3) = 99.0;
    }
    prm.NEL = i64(pmx.size());
    for (i64 n = 1; n <= prm.NEL; ++n) elm.PMOD(n) = pmx[std::size_t(n - 1)];
    // A failed ASSERT leaves just this helper; the calling test carries on with its own checks.
    ASSERT_EQ(s.call([] { PMIN(); }), -1);
}

// Recomputes the numbers PMIN should have drawn, in element order. S is passed by value, so the
// caller's seed stays as it was.
std::vector<double> sequence(double S, std::size_t n) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        RAND(S);
        v.push_back(S);
    }
    return v;
}

TEST(Pmin, NoSeedDomain) {
    Session s("pmin-none");
    run_pmin(s, Seed{false}, {0.5, 2.0});
    EXPECT_EQ(prm.PMOPT, 0);
    EXPECT_DOUBLE_EQ(elm.PMOD(1), 0.5);  // kept, not used
    EXPECT_DOUBLE_EQ(elm.PMOD(2), 2.0);
    EXPECT_TRUE(has(s.report, " >>>>>>>>>>>>>>>>>>>>>>>>>>>  domain = \"SEED \" is not present, no permeability modification will"
                              " be made  <<<<<<<<<<<<<<<<<<<<<<<<<<\n"));
    // The summary page, which starts with a form feed, is printed even without the domain; the
    // echo of its data is not.
    EXPECT_TRUE(has(s.report, "\f\n &&&&&&&&"));
    EXPECT_TRUE(has(s.report, "Summary of capabilities for random permeability modification"));
    EXPECT_FALSE(has(s.report, "DROK   ="));
}

// Both seeds are zero, so the modifiers stay as given. The third one is zero already, yet no
// impermeable blocks are counted because the shift is zero.
TEST(Pmin, SuppliedModifiers) {
    Session s("pmin-option1");
    run_pmin(s, Seed{}, {0.5, 2.0, 0.0});
    EXPECT_EQ(prm.PMOPT, 1);
    EXPECT_DOUBLE_EQ(elm.PMOD(1), 0.5);
    EXPECT_DOUBLE_EQ(elm.PMOD(2), 2.0);
    EXPECT_TRUE(has(s.report, " &&&                            Option 1: Externally supplied permeability modification is in effect"
                              "                             &&&\n"));
    EXPECT_TRUE(has(s.report, " DROK   = 0.000000E+00   seed for"));
    EXPECT_FALSE(has(s.report, " of NEL ="));  // no shift, no count
}

// With a shift of 0.3 the modifiers become 0.2 - 0.3, cut off at 0, then 0.5 - 0.3 = 0.2 and 1.0 -
// 0.3 = 0.7; one block of three gives the 33.33 %.
TEST(Pmin, SuppliedModifiersShifted) {
    Session s("pmin-option1-shift");
    run_pmin(s, Seed{true, 0, 0, 0, 0.3}, {0.2, 0.5, 1.0});
    EXPECT_EQ(prm.PMOPT, 1);
    EXPECT_DOUBLE_EQ(elm.PMOD(1), 0.0);
    EXPECT_DOUBLE_EQ(elm.PMOD(2), 0.2);
    EXPECT_DOUBLE_EQ(elm.PMOD(3), 0.7);
    EXPECT_TRUE(has(s.report, " of NEL =     3 grid blocks, a total of IM =     1 or 33.33 % is impermeable\n\n"));
}

// Both seeds are nonzero here and the density wins. The supplied 7.0 must be overwritten by the
// scale factor 2 times the n-th random number.
TEST(Pmin, LinearWithSeedFromDensity) {
    Session s("pmin-option2");
    run_pmin(s, Seed{true, 1234.0, 5678.0, 2.0, 0}, std::vector<double>(3, 7.0));
    EXPECT_EQ(prm.PMOPT, 2);
    const std::vector<double> r = sequence(1234.0, 3);
    for (i64 n = 1; n <= 3; ++n) EXPECT_DOUBLE_EQ(elm.PMOD(n), 2.0 * r[std::size_t(n - 1)]);
    EXPECT_TRUE(has(s.report, " &&&   Generate random permeability modifiers for    3 grid blocks with seed S = 0.123400E+04,"
                              " scale factor SRAN = 0.200000E+01  &&&\n &&&                                  Option 2: \"Linear\""
                              " permeability modification is in effect                                  &&&\n"));
    EXPECT_TRUE(has(s.report, " POR    = 0.567800E+04   seed for"));
}

// A per1 of zero has to act as a scale factor of 1, as the printed SRAN shows; used as it stands
// it would make each modifier exp(0) = 1.
TEST(Pmin, LogarithmicWithUnitScale) {
    Session s("pmin-option3");
    run_pmin(s, Seed{true, 0.0, 0.37, 0.0, 0}, std::vector<double>(200, 7.0));
    EXPECT_EQ(prm.PMOPT, 3);
    const std::vector<double> r = sequence(0.37, 200);
    for (i64 n = 1; n <= 200; ++n) {
        EXPECT_DOUBLE_EQ(elm.PMOD(n), std::exp(-r[std::size_t(n - 1)]));
        // The random number lies strictly between 0 and 1, so exp(-r) stays strictly between
        // exp(-1) and 1.
        EXPECT_GT(elm.PMOD(n), std::exp(-1.0));
        EXPECT_LT(elm.PMOD(n), 1.0);
    }
    EXPECT_TRUE(has(s.report, "seed S = 0.370000E+00, scale factor SRAN = 0.100000E+01  &&&\n"));
    EXPECT_TRUE(has(s.report, "Option 3: \"Logarithmic\" permeability modification is in effect"));
}

// Numbers spread over (0, 1) less 0.5 are negative about half of the time, so some 500 of the 1000
// blocks should be cut off at zero; the limits of 400 and 600 leave room for scatter.
TEST(Pmin, ShiftMakesBlocksImpermeable) {
    Session s("pmin-shift");
    run_pmin(s, Seed{true, 4321.0, 0, 1.0, 0.5}, std::vector<double>(1000, 1.0));
    EXPECT_EQ(prm.PMOPT, 2);
    i64 zeros = 0;
    for (i64 n = 1; n <= 1000; ++n) {
        EXPECT_GE(elm.PMOD(n), 0.0);
        EXPECT_LT(elm.PMOD(n), 0.5);
        if (elm.PMOD(n) == 0.0) ++zeros;
    }
    EXPECT_GT(zeros, 400);
    EXPECT_LT(zeros, 600);
    // The expected report line is built from the zeros counted here, so it checks the printed
    // count and percentage against the modifiers themselves.
    const double pct = 100.0 * double(zeros) / 1000.0;
    EXPECT_TRUE(has(s.report, " of NEL =  1000 grid blocks, a total of IM = " + rj(std::to_string(zeros), 5) + " or " +
                                  wr_text(Layout("(F5.2)"), pct) + " % is impermeable\n"))
        << s.report;
}

// The first pass records the modifiers and the second must reproduce them bit for bit, hence
// EXPECT_EQ without a tolerance.
TEST(Pmin, SameSeedSameModifiers) {
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        Session s("pmin-repeat");
        run_pmin(s, Seed{true, 77.0, 0, 3.0, 0}, std::vector<double>(50, 0.0));
        for (i64 n = 1; n <= 50; ++n) {
            if (run == 0)
                first.push_back(elm.PMOD(n));
            else
                EXPECT_EQ(elm.PMOD(n), first[std::size_t(n - 1)]);
        }
    }
}

// Takes the whole path through the loader: modifiers 0.8 and 0.1 come from the element records and
// the shift 0.25 from the rock data, giving 0.55 and, cut off, 0.
TEST(Pmin, SeedDomainInTheDeckWithModifiersFromTheMesh) {
    Session s("pmin-deck");
    qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "    1", 1.0, 0, 0.8) + elem("A11 2", "    1", 1.0, 0, 0.1) +
                                   "     \nCONNE\n     \n");
    Rock seed{"SEED "};
    // A nonzero drok or por would replace the mesh modifiers by generated ones.
    seed.drok = 0;
    seed.por = 0;
    seed.per1 = 0;
    seed.per2 = 0.25;
    ASSERT_EQ(load(s, rocks({{"SAND "}, seed}) + param() + "START\nENDCY\n"), -1) << s.report;
    EXPECT_EQ(prm.PMOPT, 1);
    EXPECT_DOUBLE_EQ(elm.PMOD(1), 0.55);
    EXPECT_DOUBLE_EQ(elm.PMOD(2), 0.0);
    EXPECT_TRUE(has(s.report, " of NEL =     2 grid blocks, a total of IM =     1 or 50.00 % is impermeable"));
}

}  // namespace
