/*
 * Computes water properties from temperature in degrees C and pressure in Pa: saturation pressure,
 * density and internal energy of liquid and vapour, viscosities and surface tension. COWAT and
 * SUPST work on temperature and pressure divided by the critical values, form a reduced volume chi
 * and a reduced enthalpy eps, and scale both back at the end. Results come back through reference
 * arguments. SAT and COWAT report a state outside their range by setting prm.STEPFAIL and leave
 * their outputs as they were, so a caller has to look at the flag first. liquid_nearest_valid
 * avoids many such failures by moving the state through SAT before it calls COWAT.
 */
#include "qxf/water.h"

#include <cmath>

#include "recordio/record.h"
#include "state/indices.h"
#include "state/params.h"
#include "state/registry.h"
#include "state/runend.h"

namespace qx {

namespace {

// Critical constants of the formulation and the reduced variables.
constexpr double TCRIT = 647.3;        // K
constexpr double PCRIT = 22.12e6;      // Pa
constexpr double VCRIT = 0.00317;      // m3/kg
// Typed as a number, so it has to follow any change of PCRIT or VCRIT: 22.12e6 * 0.00317 =
// 70120.4, and Pa times m3/kg is J/kg.
constexpr double PVCRIT = 70120.4;     // PCRIT*VCRIT, J/kg

// Upper temperature of the compressed-liquid region of the formulation.
constexpr double TLIQ = 350.0;  // degrees C

// Compressed liquid: the coefficients of the auxiliary function Z.
constexpr double a1 = 8.438375405e-1, a2 = 5.362162162e-4, a3 = 1.72, a4 = 7.342278489e-2, a5 = 4.975858870e-2;

// Argument of the square root in Z, with the same arithmetic as COWAT:
// COWAT has a result exactly where it is not negative.
inline double root_argument(double T, double P) {
    const double th = (T + 273.15) / TCRIT;
    const double be = P / PCRIT;
    const double t2 = th * th;
    const double t3 = t2 * th;
    const double t6 = t3 * t3;
    const double Y = 1.0 - a1 * t2 - a2 / t6;
    // Pressure raises the argument and so can bring a hot state back into range. At 400 degrees C,
    // Y is about 0.087 and the argument turns positive only from about 31 MPa; at 350 degrees
    // about 13.4 MPa is enough.
    return a3 * Y * Y - 2.0 * a4 * th + 2.0 * a5 * be;
}

}  // namespace

void SAT(double T, double& PS) {
    static const Layout L_VERS(
        "(6X,'SAT      1.0       4 MARCH     1991',6X,'SATURATION PRESSURE OF WATER AS A FUNCTION OF TEMPERATURE')");
    static const Layout L_RANGE("(A1,'TEMPERATURE = ',E12.6,'  OUT OF RANGE IN SAT ')");
    announce(Routine::SAT, L_VERS);
    // written so that a temperature that is not a number fails as well
    if (!(T >= 1.0 && T <= 500.0)) [[unlikely]] {
        prm.STEPFAIL = SF_PROPERTY;
        wr(U_OUT, L_RANGE, ' ', T);
        return;
    }
    constexpr double K1 = -7.691234564, K2 = -26.08023696, K3 = -168.1706546, K4 = 64.23285504, K5 = -118.9646225,
                     K6 = 4.16711732, K7 = 20.9750676, K8 = 1.0e9, K9 = 6.0;
    const double th = (T + 273.15) / TCRIT;
    // At 374.15 degrees C th is 1 and x is 0, so the exponent vanishes and PS equals PCRIT. Above
    // that x is negative and the same formula simply continues, up to the 500 degrees accepted
    // above. K9 keeps the last denominator away from zero at x = 0.
    const double x = 1.0 - th;
    const double x2 = x * x;
    const double sum = x * (K1 + x * (K2 + x * (K3 + x * (K4 + x * K5))));
    PS = PCRIT * std::exp(sum / (th * (1.0 + K6 * x + K7 * x2)) - x / (K8 * x2 + K9));
}

void COWAT(double T, double P, double& D, double& U) {
    static const Layout L_VERS(
        "(6X,'COWAT    1.0       4 MARCH     1991',6X,'DENSITY AND INTERNAL ENERGY OF LIQUID WATER',"
        "' AS FUNCTIONS OF T AND P')");
    static const Layout L_RANGE("(' TEMPERATURE = ',E12.6,'  OUT OF RANGE IN COWAT')");
    announce(Routine::COWAT, L_VERS);

    // sub-region 1 coefficients A0..A22 and a1..a12
    // (A2 = -2.096666205e4 carries the factor v - 2 = 0 in the enthalpy sum)
    constexpr double A0 = 6.824687741e3, A1 = -5.422063673e2, A3 = 3.941286787e4,
                     A4 = -6.733277739e4, A5 = 9.902381028e4, A6 = -1.093911774e5, A7 = 8.590841667e4,
                     A8 = -4.511168742e4, A9 = 1.418138926e4, A10 = -2.017271113e3, A11 = 7.982692717,
                     A12 = -2.616571843e-2, A13 = 1.522411790e-3, A14 = 2.284279054e-2, A15 = 2.421647003e2,
                     A16 = 1.269716088e-10, A17 = 2.074838328e-7, A18 = 2.174020350e-8, A19 = 1.105710498e-9,
                     A20 = 1.293441934e1, A21 = 1.308119072e-5, A22 = 6.047626338e-14;
    constexpr double a6 = 6.537154300e-1, a7 = 1.15e-6, a8 = 1.5108e-5, a9 = 1.4188e-1, a10 = 7.002753165,
                     a11 = 2.995284926e-4, a12 = 2.04e-1;

    const double th = (T + 273.15) / TCRIT;
    const double be = P / PCRIT;
    const double t2 = th * th;
    const double t3 = t2 * th;
    const double t6 = t3 * t3;
    const double t7 = t6 * th;
    // The exponents add up, 7 + 3 + 1 = 11 here and 11 + 7 = 18 below; each power is built from
    // earlier ones, so the order of these lines matters.
    const double t11 = t7 * t3 * th;
    const double t18 = t11 * t7;
    const double t19 = t18 * th;
    const double t20 = t19 * th;
    const double b2 = be * be;
    const double b3 = b2 * be;
    const double b4 = b3 * be;

    const double Y = 1.0 - a1 * t2 - a2 / t6;
    // Derivative of Y with respect to th, needed by the enthalpy only. It must be changed together
    // with Y.
    const double Yp = -2.0 * a1 * th + 6.0 * a2 / t7;
    const double rad = a3 * Y * Y - 2.0 * a4 * th + 2.0 * a5 * be;
    // The negated comparison also catches a T or P that is not a number, before the square root is
    // taken.
    if (!(rad >= 0.0)) [[unlikely]] {
        prm.STEPFAIL = SF_PROPERTY;
        wr(U_OUT, L_RANGE, T);
        // SAVE only ever receives a complete restart file; a run that this
        // ends tells the message on the standard error stream as well
        rend.RANGET = T;
        rend.RANGEKCYC = prm.KCYC;
        return;
    }
    const double Z = Y + std::sqrt(rad);
    const double Zp = std::pow(Z, -5.0 / 17.0);

    const double d6 = a6 - th;
    const double d6_3 = d6 * d6 * d6;
    const double d6_9 = d6_3 * d6_3 * d6_3;
    // The volume uses the tenth power and the enthalpy the ninth: in eps, (9*th + a6)*d6_9 is
    // d6_10 + 10*th*d6_9, the tenth-power term less th times its derivative.
    const double d6_10 = d6_9 * d6;
    const double e7 = 1.0 / (a7 + t19);
    const double e8 = 1.0 / (a8 + t11);
    const double r10 = 1.0 / (a10 + be);
    const double r10_2 = r10 * r10;
    const double r10_3 = r10_2 * r10;
    const double r10_4 = r10_2 * r10_2;

    // reduced volume
    const double chi = A11 * a5 * Zp + A12 + A13 * th + A14 * t2 + A15 * d6_10 + A16 * e7 -
                       e8 * (A17 + 2.0 * A18 * be + 3.0 * A19 * b2) - A20 * t18 * (a9 + t2) * (a11 - 3.0 * r10_4) +
                       3.0 * A21 * (a12 - th) * b2 + 4.0 * A22 * b3 / t20;

    // reduced enthalpy; the sum of (v-2)*A_v*theta^(v-1), v = 1..10, by Horner
    const double poly =
        -A1 + th * (th * (A3 + th * (2.0 * A4 + th * (3.0 * A5 + th * (4.0 * A6 + th * (5.0 * A7 + th * (6.0 * A8 + th * (7.0 * A9 + th * (8.0 * A10)))))))));
    // The terms match those of chi, which holds pressure derivatives: A18*b2 here is 2*A18*be
    // there. Each is a function of th and be less th times its temperature derivative, so a term
    // linear in th cancels and one in t2 changes sign. That is why A13 is missing here and A14 is
    // subtracted. A change to a coefficient's term has to be made in both sums.
    const double eps = A0 * th - poly + A11 * (Z * (17.0 * (Z / 29.0 - Y / 12.0) + 5.0 * th * Yp / 12.0) + a4 * th - (a3 - 1.0) * th * Y * Yp) * Zp +
                       (A12 - A14 * t2 + A15 * (9.0 * th + a6) * d6_9 + A16 * (20.0 * t19 + a7) * e7 * e7) * be -
                       (12.0 * t11 + a8) * e8 * e8 * (A17 * be + A18 * b2 + A19 * b3) +
                       A20 * t18 * (17.0 * a9 + 19.0 * t2) * (r10_3 + a11 * be) + A21 * a12 * b3 + 21.0 * A22 * b4 / t20;

    const double v = chi * VCRIT;
    D = 1.0 / v;
    // eps*PVCRIT is the specific enthalpy, and internal energy is enthalpy less P*v. For liquid
    // the difference is small: at 1e5 Pa and about 0.001 m3/kg it is about 100 J/kg.
    U = eps * PVCRIT - P * v;
}

// Lets a caller ask beforehand, without the STEPFAIL setting and the message that a failing COWAT
// leaves behind. An input that is not a number gives false.
bool cowat_has_result(double T, double P) { return root_argument(T, P) >= 0.0; }

// A state that COWAT can evaluate passes through unchanged. One without a result below 1 degree C
// also goes on unchanged, since SAT does not accept such a temperature, and COWAT then reports the
// failure.
void liquid_nearest_valid(double T, double P, double& D, double& U) {
    // (a temperature that is not a number goes to COWAT and fails there)
    if (!cowat_has_result(T, P) && T >= 1.0) {
        // compressed liquid at the saturation pressure of the temperature
        // limited to the liquid region; the pressure is kept where it is
        // higher
        const double TL = T < TLIQ ? T : TLIQ;
        // TL lies between 1 and 350 here, inside the range of SAT, so PS is overwritten by the
        // call.
        double PS = P;
        SAT(TL, PS);
        // At 360 degrees C and 10 MPa the state moves to 350 degrees and about 16.5 MPa, the
        // saturation pressure there. At 400 degrees and 25 MPa only the temperature changes. Both
        // results lie above the 13.4 MPa that COWAT needs at 350 degrees.
        if (PS > P) P = PS;
        T = TL;
    }
    COWAT(T, P, D, U);
}

// Follows the same scheme as COWAT, with chi and eps built from matching terms. P must be greater
// than zero, because the leading volume term and the rb powers divide by the reduced pressure.
void SUPST(double T, double P, double& D, double& U) {
    static const Layout L_VERS(
        "(6X,'SUPST    1.0       4 MARCH     1991',6X,'DENSITY AND INTERNAL ENERGY OF WATER VAPOUR',"
        "' AS FUNCTIONS OF T AND P')");
    announce(Routine::SUPST, L_VERS);

    constexpr double I1 = 4.260321148, B0 = 16.83599274;
    // (B02 = -54.38923329 carries the factor rho - 2 = 0 and drops out)
    constexpr double B01 = 28.56067796, B03 = 0.4330662834, B04 = -0.6547711697, B05 = 0.08565182058;
    constexpr double B11 = 6.670375918e-2, B12 = 1.388983801;
    constexpr double B21 = 8.390104328e-2, B22 = 2.614670893e-2, B23 = -3.373439453e-2;
    constexpr double B31 = 4.520918904e-1, B32 = 1.069036614e-1;
    constexpr double B41 = -5.975336707e-1, B42 = -8.847535804e-2;
    constexpr double B51 = 5.958051609e-1, B52 = -5.159303373e-1, B53 = 2.075021122e-1;
    constexpr double B61 = 1.190610271e-1, B62 = -9.867174132e-2;
    constexpr double B71 = 1.683998803e-1, B72 = -5.809438001e-2;
    constexpr double B81 = 6.552390126e-3, B82 = 5.710218649e-4;
    constexpr double b61 = 4.006073948e-1, b71 = 8.636081627e-2, b81 = -8.532322921e-1, b82 = 3.460208861e-1;
    constexpr double B90 = 1.936587558e2, B91 = -1.388522425e3, B92 = 4.126607219e3, B93 = -6.508211677e3,
                     B94 = 5.745984054e3, B95 = -2.693088365e3, B96 = 5.235718623e2;
    constexpr double b = 0.7633333333;
    constexpr double L0 = 15.74373327, L1 = -34.17061978, L2 = 19.31380707;

    const double th = (T + 273.15) / TCRIT;
    const double be = P / PCRIT;
    // X is 1 at the critical temperature and grows as the vapour cools, to about 1.38 at 100
    // degrees C. High powers such as X54 therefore matter most at low temperature.
    const double X = std::exp(b * (1.0 - th));
    const double X2 = X * X;
    const double X3 = X2 * X;
    const double X4 = X2 * X2;
    const double X6 = X3 * X3;
    const double X8 = X4 * X4;
    const double X10 = X8 * X2;
    const double X11 = X10 * X;
    const double X12 = X6 * X6;
    const double X13 = X12 * X;
    const double X14 = X13 * X;
    const double X18 = X12 * X6;
    const double X19 = X18 * X;
    const double X24 = X12 * X12;
    const double X25 = X24 * X;
    const double X27 = X24 * X3;
    const double X28 = X24 * X4;
    const double X32 = X24 * X8;
    const double X54 = X27 * X27;

    const double bL = L0 + L1 * th + L2 * th * th;
    const double bLp = L1 + 2.0 * L2 * th;
    const double bt = b * th;

    const double b2 = be * be;
    const double b3 = b2 * be;
    const double b4 = b3 * be;
    const double b5 = b4 * be;
    const double rb = 1.0 / be;
    const double rb2 = rb * rb;
    const double rb4 = rb2 * rb2;
    const double rb5 = rb4 * rb;
    const double rb6 = rb5 * rb;
    const double rb7 = rb6 * rb;

    // sums over lambda of B_mu,lambda * X^z
    const double S1 = B11 * X13 + B12 * X3;
    const double S2 = B21 * X18 + B22 * X2 + B23 * X;
    const double S3 = B31 * X18 + B32 * X10;
    const double S4 = B41 * X25 + B42 * X14;
    const double S5 = B51 * X32 + B52 * X28 + B53 * X24;
    const double S6 = B61 * X12 + B62 * X11;
    const double S7 = B71 * X24 + B72 * X18;
    const double S8 = B81 * X24 + B82 * X14;
    // the same with the factor (1 + z*b*theta)
    const double E1 = B11 * (1.0 + 13.0 * bt) * X13 + B12 * (1.0 + 3.0 * bt) * X3;
    // The factor comes from taking th times the temperature derivative off each term: X^z falls at
    // the rate z*b*X^z, which adds z*bt. The number in each factor must equal the exponent of X
    // beside it, as in 18.0 * bt with X18.
    const double E2 = B21 * (1.0 + 18.0 * bt) * X18 + B22 * (1.0 + 2.0 * bt) * X2 + B23 * (1.0 + bt) * X;
    const double E3 = B31 * (1.0 + 18.0 * bt) * X18 + B32 * (1.0 + 10.0 * bt) * X10;
    const double E4 = B41 * (1.0 + 25.0 * bt) * X25 + B42 * (1.0 + 14.0 * bt) * X14;
    const double E5 = B51 * (1.0 + 32.0 * bt) * X32 + B52 * (1.0 + 28.0 * bt) * X28 + B53 * (1.0 + 24.0 * bt) * X24;

    // D_mu and D'_mu of the terms mu = 6, 7, 8
    const double D6 = rb4 + b61 * X14;
    const double D7 = rb5 + b71 * X19;
    const double D8 = rb6 + b81 * X54 + b82 * X27;
    // Each power of X is multiplied by its exponent; the common factor -b is left to the bt in h6
    // to h8. The rb powers do not depend on temperature and drop out.
    const double D6p = 14.0 * b61 * X14;
    const double D7p = 19.0 * b71 * X19;
    const double D8p = 54.0 * b81 * X54 + 27.0 * b82 * X27;

    // bL is a quadratic in temperature, and the last term of chi and eps depends on the tenth
    // power of be/bL. It is therefore slight at low pressure and rises steeply towards bL: at half
    // of bL the power is 1/1024.
    const double r = be / bL;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r5 = r4 * r;
    const double r10 = r5 * r5;
    const double S9 = B90 + X * (B91 + X * (B92 + X * (B93 + X * (B94 + X * (B95 + X * B96)))));
    // Temperature derivative of bL to the power -10, relative to that power and with its sign
    // turned. In E9 it joins the multiple of b that belongs to each power of X in S9.
    const double q = 10.0 * bLp / bL;
    const double E9 = B90 * (1.0 + th * q) +
                      X * (B91 * (1.0 + th * (q + b)) +
                           X * (B92 * (1.0 + th * (q + 2.0 * b)) +
                                X * (B93 * (1.0 + th * (q + 3.0 * b)) +
                                     X * (B94 * (1.0 + th * (q + 4.0 * b)) + X * (B95 * (1.0 + th * (q + 5.0 * b)) + X * (B96 * (1.0 + th * (q + 6.0 * b))))))));

    // reduced volume
    const double chi = I1 * th / be - (S1 + 2.0 * be * S2 + 3.0 * b2 * S3 + 4.0 * b3 * S4 + 5.0 * b4 * S5) -
                       (4.0 * rb5 * S6 / (D6 * D6) + 5.0 * rb6 * S7 / (D7 * D7) + 6.0 * rb7 * S8 / (D8 * D8)) + 11.0 * r10 * S9;

    // reduced enthalpy
    // the sum of B0rho*(rho-2)*theta^(rho-1), rho = 1..5
    const double poly = B0 * th - (-B01 + th * (th * (B03 + th * (2.0 * B04 + th * (3.0 * B05)))));
    // The quotient rule gives the extra part - bt * D6p / D6: the denominator D6 varies with
    // temperature as well as the powers of X above it.
    const double h6 = (B61 * X12 * (1.0 + 12.0 * bt - bt * D6p / D6) + B62 * X11 * (1.0 + 11.0 * bt - bt * D6p / D6)) / D6;
    const double h7 = (B71 * X24 * (1.0 + 24.0 * bt - bt * D7p / D7) + B72 * X18 * (1.0 + 18.0 * bt - bt * D7p / D7)) / D7;
    const double h8 = (B81 * X24 * (1.0 + 24.0 * bt - bt * D8p / D8) + B82 * X14 * (1.0 + 14.0 * bt - bt * D8p / D8)) / D8;
    const double eps = poly - (be * E1 + b2 * E2 + b3 * E3 + b4 * E4 + b5 * E5) - (h6 + h7 + h8) + be * r10 * E9;

    const double v = chi * VCRIT;
    D = 1.0 / v;
    // Enthalpy less P*v, as in COWAT, but for vapour the term is large: at 100 degrees C and 1e5
    // Pa, v is about 1.7 m3/kg and P*v about 1.7e5 J/kg.
    U = eps * PVCRIT - P * v;
}

void VISW(double T, double P, double PS, double& VW) {
    static const Layout L_VERS(
        "(6X,'VISW     1.0       4 MARCH     1991',6X,'VISCOSITY OF LIQUID WATER AS A FUNCTION OF',"
        "' TEMPERATURE AND PRESSURE')");
    announce(Routine::VISW, L_VERS);
    constexpr double LN10 = 2.302585092994045684;
    const double ex = 247.8 / (T + 133.15);
    // exp(ex*LN10) is 10 to the power ex. At 20 degrees C ex is about 1.618, which gives about
    // 1.0e-3 Pa s at P = PS. The pressure correction vanishes at saturation and changes sign at
    // 31.85 degrees.
    VW = 1.0e-7 * 241.4 * std::exp(ex * LN10) * (1.0 + 1.0e-11 * 1.0467 * (T - 31.85) * (P - PS));
}

void VISS(double T, double P, double D, double& VS) {
    static const Layout L_VERS(
        "(6X,'VISS     1.0       4 MARCH     1991',6X,'VISCOSITY OF WATER VAPOUR AS A FUNCTION OF',"
        "' TEMPERATURE AND DENSITY')");
    announce(Routine::VISS, L_VERS);
    (void)P;
    const double V1 = 80.4 + 0.407 * T;
    // Both branches give V1 at zero density, about 1.21e-5 Pa s at 100 degrees C. Up to 350
    // degrees the correction is linear in D and turns from lowering to raising the viscosity near
    // 315 degrees (1858/5.9); above 350 it raises it throughout.
    if (T <= 350.0)
        VS = 1.0e-7 * (V1 - D * 1.0e-3 * (1858.0 - 5.9 * T));
    else
        VS = 1.0e-7 * (V1 + D * (0.353 + D * (6.765e-4 + D * 1.021e-7)));
}

void SIGMA(double T, double& ST) {
    static const Layout L_VERS(
        "(6X,'SIGMA    1.0       4 MARCH     1991',6X,'SURFACE TENSION OF WATER AS A FUNCTION OF TEMPERATURE')");
    announce(Routine::SIGMA, L_VERS);
    // Liquid and vapour no longer differ from the critical temperature on, so the tension is 0.
    // The early return also keeps a negative tau out of std::pow, which has no real result for it
    // with the exponent 1.256.
    if (T >= 374.15) {
        ST = 0.0;
        return;
    }
    const double tau = (374.15 - T) / TCRIT;
    // At 100 degrees C tau is about 0.4235 and the result about 0.0589 N/m; it falls smoothly to 0
    // as tau does.
    ST = 0.2358 * std::pow(tau, 1.256) * (1.0 - 0.625 * tau);
}

}  // namespace qx
