// Relative permeability and capillary pressure: every function type with
// its limits, clamps and tapers, and the types outside 1..8.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "qxf/relpcap.h"
#include "qxf/water.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

namespace {

// All curves are set for material 1 and evaluated through kr and pc. The session is a member, so
// every test starts with its own.
class Curves : public ::testing::Test {
protected:
    qxtest::Session s{"relpcap"};
    std::string vers;
    void SetUp() override { attach_memory_output(U_VERS, &vers); }

    // Parameters not given are set to zero up to the seventh, so a test can switch types without
    // values left over from the previous one.
    void relp_type(i64 type, std::initializer_list<double> p) {
        mat.IRP(1) = type;
        int i = 1;
        for (double v : p) mat.RP(i++, 1) = v;
        for (; i <= 7; ++i) mat.RP(i, 1) = 0.0;
    }
    // The capillary type and its CP parameters are separate from IRP and RP, so setting one curve
    // leaves the other as it was.
    void pcap_type(i64 type, std::initializer_list<double> p) {
        mat.ICP(1) = type;
        int i = 1;
        for (double v : p) mat.CP(i++, 1) = v;
        for (; i <= 7; ++i) mat.CP(i, 1) = 0.0;
    }
    // The argument is the gas saturation; the liquid saturation is 1 - sg. The outputs start at
    // -9, a value no curve returns, so one left unset fails the comparison.
    std::pair<double, double> kr(double sg) {
        double krl = -9, krg = -9;
        RELP(sg, krl, krg, 1);
        return {krl, krg};
    }
    // Unlike kr this takes the liquid saturation. The temperature matters for the curves that use
    // the surface tension.
    double pc(double sl, double T = 20.0) {
        double v = -9;
        PCAP(sl, T, v, 1);
        return v;
    }
};

struct KrCase {
    double sg, krl, krg;
};

// The tolerance leaves room for rounding alone, so an expected value must be computed from the
// same formula.
void check(const char* what, std::pair<double, double> got, const KrCase& c) {
    EXPECT_NEAR(got.first, c.krl, 1e-14) << what << " KRL at SG = " << c.sg;
    EXPECT_NEAR(got.second, c.krg, 1e-14) << what << " KRG at SG = " << c.sg;
}

// Both curves are straight lines between their limits. At SG = 0.5 the liquid gives (0.5 - 0.2) /
// (0.8 - 0.2) = 0.5 and the gas (0.5 - 0.1) / (0.7 - 0.1) = 4/6.
TEST_F(Curves, LinearRelativePermeability) {
    relp_type(1, {0.2, 0.1, 0.8, 0.7});
    const KrCase cases[] = {
        {0.8, 0.0, 1.0},               // SL = RP(1): zero; SG >= RP(4)
        {0.2, 1.0, (0.2 - 0.1) / 0.6}, // SL = RP(3): full
        {0.5, 0.5, 4.0 / 6.0},
        {0.1, 1.0, 0.0},               // SG = RP(2): zero
        {0.0, 1.0, 0.0},
        {1.0, 0.0, 1.0},
    };
    for (const auto& c : cases) check("type 1", kr(c.sg), c);
    // RP(3) <= RP(1): the zero test decides
    relp_type(1, {0.6, 0.0, 0.4, 1.0});
    // SL = 0.5 is above RP(3) = 0.4 but below RP(1) = 0.6, and the result is zero, so the lower
    // limit must be tested first. The next case, SL = 0.7, is above both and gives one.
    check("type 1 crossed", kr(0.5), {0.5, 0.0, 0.5});
    check("type 1 crossed", kr(0.3), {0.3, 1.0, 0.3});
}

TEST_F(Curves, PowerLawAndPerfectlyMobile) {
    relp_type(2, {3.0});
    // The liquid value is SL to the power RP(1), 0.5 cubed = 0.125; the gas is fully mobile at
    // every saturation.
    check("type 2", kr(0.5), {0.5, 0.125, 1.0});
    check("type 2", kr(1.0), {1.0, 0.0, 1.0});
    // an increment past full gas saturation gives a zero, not an invalid number
    check("type 2", kr(1.0 + 1e-8), {1.0 + 1e-8, 0.0, 1.0});
    relp_type(5, {0.3, 0.3});
    check("type 5", kr(0.5), {0.5, 1.0, 1.0});
}

TEST_F(Curves, CoreyTypesThreeAndFour) {
    relp_type(3, {0.3, 0.05});
    check("type 3", kr(0.04), {0.04, 1.0, 0.0});
    // SG = RP(2) evaluates the formulas (S* = 1)
    check("type 3", kr(0.05), {0.05, 1.0, 0.0});
    // The liquid saturation 0.6 scaled to the mobile range: 0.65 is 1 - 0.3 - 0.05, the part left
    // by both residual saturations. Types 3 and 4 share the liquid curve; in type 4 the two values
    // add up to one.
    const double S = (0.6 - 0.3) / 0.65;
    check("type 3", kr(0.4), {0.4, S * S * S * S, (1 - S) * (1 - S) * (1 - S * S)});
    check("type 3", kr(0.7), {0.7, 0.0, 1.0});
    relp_type(4, {0.3, 0.05});
    check("type 4", kr(0.4), {0.4, S * S * S * S, 1.0 - S * S * S * S});
    check("type 4", kr(0.01), {0.01, 1.0, 0.0});
    check("type 4", kr(0.75), {0.75, 0.0, 1.0});
}

TEST_F(Curves, CubicTypeSix) {
    relp_type(6, {0.25});
    // SG = 0.3 gives S = 0.45 / 0.75 = 0.6, so the liquid is 0.216 and the gas 0.064. There is no
    // residual gas in this type.
    const double S = (0.7 - 0.25) / 0.75;
    check("type 6", kr(0.3), {0.3, S * S * S, (1 - S) * (1 - S) * (1 - S)});
    check("type 6", kr(0.8), {0.8, 0.0, 1.0});
    check("type 6", kr(0.0), {0.0, 1.0, 0.0});
}

TEST_F(Curves, VanGenuchtenMualemTypeSeven) {
    const double lam = 0.457, slr = 0.15, sls = 1.0;
    // The expected liquid curve, scaled between RP(2) and RP(3) and written out here independently
    // of RELP.
    auto vg = [&](double sl) {
        const double S = (sl - slr) / (sls - slr);
        const double t = 1 - std::pow(1 - std::pow(S, 1 / lam), lam);
        return std::sqrt(S) * t * t;
    };
    relp_type(7, {lam, slr, sls, 0.1});
    const double sl = 0.6;
    // The gas curve uses a scaling of its own, with the residual gas 0.1 taken off: 0.45 / 0.75 =
    // 0.6, hence 0.16 * 0.64 = 0.1024. With RP(4) zero or negative the gas is one minus the liquid
    // instead.
    const double Sh = (sl - slr) / (1 - slr - 0.1);
    check("type 7 Corey gas", kr(0.4), {0.4, vg(sl), (1 - Sh) * (1 - Sh) * (1 - Sh * Sh)});
    // Gas below its residual saturation is immobile, but the liquid still follows its curve and is
    // not raised to one.
    check("type 7 gas below residual", kr(0.05), {0.05, vg(0.95), 0.0});
    check("type 7 liquid below residual", kr(0.9), {0.9, 0.0, 1.0});
    relp_type(7, {lam, slr, sls, 0.0});
    check("type 7 RP(4) = 0", kr(0.4), {0.4, vg(sl), 1.0 - vg(sl)});
    relp_type(7, {lam, slr, sls, -1.0});
    check("type 7 RP(4) < 0", kr(0.4), {0.4, vg(sl), 1.0 - vg(sl)});
    // SL = RP(3): full liquid mobility whatever RP(4) is
    relp_type(7, {lam, slr, 0.9, 0.0});
    check("type 7 at RP(3)", kr(0.1), {0.1, 1.0, 0.0});
}

TEST_F(Curves, CubicLiquidQuadraticGasTypeEight) {
    relp_type(8, {0.2, 0.9, 0.5, 2.0, -1.0});
    // The liquid is the cube of this scaled saturation. The gas comes from a quadratic with the
    // coefficients RP(3) to RP(5), held between 0 and 1; the second set of parameters drives it
    // below zero.
    const double S = (0.5 - 0.2) / 0.7;
    check("type 8", kr(0.5), {0.5, S * S * S, 1.0});  // polynomial above 1 is clamped
    relp_type(8, {0.2, 0.9, -0.5, 0.5, 0.0});
    check("type 8 below zero", kr(0.9), {0.9, 0.0, 0.0});
    check("type 8 above max", kr(0.0), {0.0, 1.0, 0.0});
}

TEST_F(Curves, RelativePermeabilityTypesOutsideRangeActAsLinear) {
    // The same parameters and saturation as in the test of type 1, so the same values are
    // expected.
    for (i64 t : {9, -1, 0}) {
        relp_type(t, {0.2, 0.1, 0.8, 0.7});
        check("outside", kr(0.5), {0.5, 0.5, 4.0 / 6.0});
    }
}

TEST_F(Curves, LinearCapillaryPressure) {
    pcap_type(1, {1.0e4, 0.2, 0.9});
    EXPECT_EQ(pc(0.2), -1.0e4);
    EXPECT_EQ(pc(0.1), -1.0e4);
    EXPECT_EQ(pc(0.9), 0.0);
    EXPECT_EQ(pc(1.0), 0.0);
    // Halfway between CP(2) = 0.2 and CP(3) = 0.9 the pressure is half of CP(1), with a negative
    // sign; outside these limits it stays constant.
    EXPECT_NEAR(pc(0.55), -0.5e4, 1e-9);
    for (i64 t : {9, -1, 0}) {
        pcap_type(t, {1.0e4, 0.2, 0.9});
        EXPECT_NEAR(pc(0.55), -0.5e4, 1e-9) << t;
    }
}

TEST_F(Curves, CapillaryTypeTwo) {
    const double p1 = 1.0e4, p2 = 0.1, p3 = 1.0, p4 = 2.0;
    // At s = p2 the terms A and B are equal, and below it the square root would get a negative
    // number; at s = p3 B is zero and the division fails. The saturation is therefore held between
    // 1.001 * p2 and 0.999 * p3.
    auto f = [&](double s) {
        const double A = (p3 - p2) * (1 + s / p3) / (p2 + p3);
        const double B = 1 - s / p3;
        const double C = std::sqrt(1 - B * B / (A * A));
        return -p1 * std::pow(std::log((1 + C) * A / B), 1 / p4);
    };
    pcap_type(2, {p1, p2, p3, p4});
    EXPECT_NEAR(pc(0.5), f(0.5), 1e-9);
    EXPECT_NEAR(pc(0.05), f(1.001 * p2), 1e-9);                    // floor clamp
    EXPECT_NEAR(pc(0.9995), f(0.999) * 0.0005 / 0.001, 1e-8);    // ceiling clamp and taper
    EXPECT_EQ(pc(1.0), 0.0);
    // a maximum liquid saturation below one: the saturation is held at
    // 0.999 CP(3), and the taper factor is still measured from SL = 1
    const double q3 = 0.9;
    auto g = [&](double s) {
        const double A = (q3 - p2) * (1 + s / q3) / (p2 + q3);
        const double B = 1 - s / q3;
        const double C = std::sqrt(1 - B * B / (A * A));
        return -p1 * std::pow(std::log((1 + C) * A / B), 1 / p4);
    };
    pcap_type(2, {p1, p2, q3, p4});
    EXPECT_NEAR(pc(0.95), g(0.999 * q3) * (1 - 0.95) / 0.001, 1e-6);
    // 0.899 lies just under the ceiling 0.999 * 0.9 = 0.8991, so the plain formula applies.
    EXPECT_NEAR(pc(0.899), g(0.899), 1e-9);
}

TEST_F(Curves, CapillaryTypeThree) {
    const double p1 = 2.0e3, p2 = 0.2, p3 = 1.5, p4 = 100.0;
    auto f = [&](double s) { return -p4 - p1 * std::pow((1 - s) / (s - p2), 1 / p3); };
    pcap_type(3, {p1, p2, p3, p4, 0.0});
    EXPECT_EQ(pc(1.0), 0.0);
    EXPECT_NEAR(pc(0.5), f(0.5), 1e-9);
    // Above SL = 0.999 the pressure is scaled by (1 - SL) / 0.001, here 0.5, which takes it to
    // zero at full saturation without a jump.
    EXPECT_NEAR(pc(0.9995), 0.5 * f(0.9995), 1e-9);
    // A fifth parameter of zero means no limit. The formula divides by s - p2, so the saturation
    // is held at 1.001 * 0.2 = 0.2002 to keep the result finite.
    EXPECT_NEAR(pc(0.1), f(1.001 * p2), 1e-6);  // no limit: floor clamp
    EXPECT_TRUE(std::isfinite(pc(0.2)));
    pcap_type(3, {p1, p2, p3, p4, 5.0e4});
    EXPECT_EQ(pc(0.1), -5.0e4);                   // at or below residual: the limit
    EXPECT_EQ(pc(0.2), -5.0e4);
    // The ratio 0.8 / 1e-7 to the power 1 / 1.5 is about 40000, which times 2000 is far beyond the
    // limit of 5e4.
    EXPECT_EQ(pc(0.2000001), -5.0e4);             // formula beyond the limit is cut
    EXPECT_NEAR(pc(0.5), f(0.5), 1e-9);
}

TEST_F(Curves, CapillaryTypeFourIsContinuous) {
    pcap_type(4, {0.1});
    // The constant begins at CP(1) + 0.371 = 0.471. There the exponent in the formula is -2, and
    // -9778.3 / 100 is the same -97.783.
    EXPECT_EQ(pc(0.471), -97.783);
    EXPECT_EQ(pc(0.9), -97.783);
    // the formula tends to the constant from below (with a fourth-root slope)
    double prev = -1e30;
    for (double eps : {1e-3, 1e-6, 1e-9, 1e-12}) {
        const double v = pc(0.1 + 0.371 - eps);
        EXPECT_LT(v, -97.783);
        EXPECT_GT(v, prev);
        prev = v;
    }
    // One per cent is needed: at a distance of 1e-12 the fourth root is still about 0.0013, which
    // leaves the value some 0.7 per cent away from the constant.
    EXPECT_NEAR(prev, -97.783, 0.01 * 97.783);
    const double s = 0.3;
    EXPECT_NEAR(pc(s), -9778.3 * std::pow(10.0, 2.26 * std::pow(0.371 / (s - 0.1) - 1, 0.25) - 2), 1e-9);
    EXPECT_TRUE(std::isfinite(pc(0.05)));
    // Anything below 1.001 * CP(1) = 0.1001 is evaluated at that saturation, so the two results
    // are exactly equal.
    EXPECT_EQ(pc(0.05), pc(0.1001));
}

TEST_F(Curves, LeverettTypesFiveAndSix) {
    for (i64 t : {5, 6}) {
        pcap_type(t, {1.0e5, 0.2});
        double st = 0;
        // The expected value needs the surface tension at the temperature passed to pc, 50 here
        // and not the default of 20.
        SIGMA(50.0, st);
        const double x = (0.6 - 0.2) / 0.8, y = 1 - x;
        EXPECT_NEAR(pc(0.6, 50.0), -1.0e5 * (1.417 * y - 2.12 * y * y + 1.263 * y * y * y) * st, 1e-9) << t;
        // Below the residual saturation y is held at 1, and the polynomial is the sum of its
        // coefficients, 0.56.
        EXPECT_NEAR(pc(0.1, 50.0), -1.0e5 * (1.417 - 2.12 + 1.263) * st, 1e-9) << t;
        EXPECT_EQ(pc(0.6, 374.15), 0.0) << "surface tension vanishes";
        EXPECT_EQ(pc(0.6, 400.0), 0.0);
    }
}

TEST_F(Curves, VanGenuchtenCapillaryTypeSeven) {
    const double lam = 0.457, slr = 0.1, alpha_inv = 5.0e-5, sls = 1.0;
    // CP(3) divides the result, CP(4) is the limit with zero for none, and CP(5) is the saturation
    // at which the pressure reaches zero.
    auto f = [&](double s) {
        const double Se = (s - slr) / (sls - slr);
        return -std::pow(std::pow(Se, -1 / lam) - 1, 1 - lam) / alpha_inv;
    };
    pcap_type(7, {lam, slr, alpha_inv, 0.0, sls});
    EXPECT_EQ(pc(1.0), 0.0);
    EXPECT_NEAR(pc(0.5), f(0.5), 1e-8);
    EXPECT_NEAR(pc(0.9995), 0.5 * f(0.9995), 1e-8);
    // no limit: at and below residual the finite value at 1.001*RP(2)
    EXPECT_NEAR(pc(0.1), f(1.001 * slr), 1e-3);
    EXPECT_NEAR(pc(0.0), f(1.001 * slr), 1e-3);
    EXPECT_TRUE(std::isfinite(pc(0.0)));
    // with a limit: at or below residual the limit itself
    pcap_type(7, {lam, slr, alpha_inv, 1.0e6, sls});
    EXPECT_EQ(pc(0.1), -1.0e6);
    EXPECT_EQ(pc(0.05), -1.0e6);
    // Just above the residual saturation the formula far exceeds 1e6, so the limit applies here as
    // well.
    EXPECT_EQ(pc(0.1000001), -1.0e6);
    // SL >= CP(5) (equality included) gives zero
    pcap_type(7, {lam, slr, alpha_inv, 0.0, 0.8});
    EXPECT_EQ(pc(0.8), 0.0);
    EXPECT_EQ(pc(0.85), 0.0);
    EXPECT_LT(pc(0.79), 0.0);
}

TEST_F(Curves, ZeroCapillaryTypeEight) {
    // Parameters that would matter to other types are given on purpose: this type returns zero
    // whatever they are.
    pcap_type(8, {1.0e5, 0.2, 0.3});
    EXPECT_EQ(pc(0.0), 0.0);
    EXPECT_EQ(pc(0.5), 0.0);
}

}  // namespace
