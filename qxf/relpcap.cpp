/*
 * Evaluates relative permeabilities (RELP) and capillary pressure (PCAP) of one material as
 * functions of saturation. Both select a formula by the material's type code, IRP or ICP, read its
 * parameters through a 1-based view, and return results through reference arguments, keeping no
 * values between calls. RELP takes the gas saturation but PCAP the liquid saturation. A code
 * without a case of its own gets the linear functions in the default branch.
 */
#include "qxf/relpcap.h"

#include <cmath>

#include "qxf/water.h"
#include "recordio/record.h"
#include "state/materials.h"
#include "state/registry.h"

namespace qx {

namespace {

inline double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

}  // namespace

void RELP(double SG, double& KRL, double& KRG, i64 m) {
    static const Layout L_VERS(
        "(6X,'RELP     1.0       4 MARCH     1991',6X,'LIQUID AND GAS PHASE RELATIVE PERMEABILITIES',"
        "' AS FUNCTIONS OF SATURATION')");
    announce(Routine::RELP, L_VERS);
    const auto RP = base1(mat.RP.at(1, m));  // RP(1..7, m)
    const double SL = 1.0 - SG;

    switch (mat.IRP(m)) {
        case 2: {
            // a liquid saturation below zero (an increment beyond a full gas
            // saturation) counts as zero instead of a power of a negative number
            KRL = std::pow(SL > 0.0 ? SL : 0.0, RP[1]);
            KRG = 1.0;
            return;
        }
        // With RP[1] = 0.3, RP[2] = 0.1 and SG = 0.4, S = 0.3/0.6 = 0.5, so KRL = 0.0625 and KRG =
        // 0.25 * 0.75 = 0.1875. The middle branch needs RP[2] <= SG < 1 - RP[1], which keeps its
        // divisor above zero.
        case 3:
        case 4: {
            if (SG < RP[2]) {
                KRL = 1.0;
                KRG = 0.0;
            } else if (SG >= 1.0 - RP[1]) {
                KRL = 0.0;
                KRG = 1.0;
            } else {
                const double S = (SL - RP[1]) / (1.0 - RP[1] - RP[2]);
                const double S2 = S * S;
                KRL = S2 * S2;
                KRG = (1.0 - S) * (1.0 - S) * (1.0 - S2);
            }
            // Type 4 replaces the gas value whichever branch was taken, so the two add up to 1;
            // the example above then gives KRG = 0.9375.
            if (mat.IRP(m) == 4) KRG = 1.0 - KRL;
            return;
        }
        case 5:
            KRL = 1.0;
            KRG = 1.0;
            return;
        case 6: {
            const double S = SL > RP[1] ? (SL - RP[1]) / (1.0 - RP[1]) : 0.0;
            const double G = 1.0 - S;
            KRL = S * S * S;
            KRG = G * G * G;
            return;
        }
        case 7: {
            // Leaving here keeps S below 1 in what follows, so the inner power never gets a
            // negative base.
            if (SL >= RP[3]) {
                KRL = 1.0;
                KRG = 0.0;
                return;
            }
            const double S = (SL - RP[2]) / (RP[3] - RP[2]);
            if (S <= 0.0) {
                KRL = 0.0;
            } else {
                // With RP[1] = 0.5 and S = 0.6 the inner power is 0.36, t = 1 - sqrt(0.64) = 0.2,
                // and KRL = sqrt(0.6) * 0.04, about 0.031.
                const double t = 1.0 - std::pow(1.0 - std::pow(S, 1.0 / RP[1]), RP[1]);
                KRL = std::sqrt(S) * t * t;
            }
            if (RP[4] <= 0.0) {
                KRG = 1.0 - KRL;
            } else if (SG <= RP[4]) {
                KRG = 0.0;
            } else {
                // Scaled up to 1 - RP[4], not to RP[3] as S is: Sh reaches 1 just where SG falls
                // to RP[4], so KRG joins the zero branch without a jump.
                const double Sh = clamp01((SL - RP[2]) / (1.0 - RP[2] - RP[4]));
                KRG = (1.0 - Sh) * (1.0 - Sh) * (1.0 - Sh * Sh);
            }
            return;
        }
        case 8: {
            const double S = clamp01((SL - RP[1]) / (RP[2] - RP[1]));
            KRL = S * S * S;
            // The quadratic can leave the range 0 to 1 for some coefficients, hence the clamp.
            // Coefficients 1, -2, 1 at S = 0.5 give 0.25.
            KRG = clamp01(RP[3] + S * (RP[4] + S * RP[5]));
            return;
        }
        // Equal limits make a step and cause no division by zero, since the two tests then cover
        // every saturation.
        default: {
            // type 1, linear; the zero tests win over the full-mobility tests
            if (SL <= RP[1])
                KRL = 0.0;
            else if (SL >= RP[3])
                KRL = 1.0;
            else
                KRL = (SL - RP[1]) / (RP[3] - RP[1]);
            if (SG <= RP[2])
                KRG = 0.0;
            else if (SG >= RP[4])
                KRG = 1.0;
            else
                KRG = (SG - RP[2]) / (RP[4] - RP[2]);
            return;
        }
    }
}

void PCAP(double SL, double T, double& PC, i64 m) {
    static const Layout L_VERS(
        "(6X,'PCAP     1.0       4 MARCH     1991',6X,'CAPILLARY PRESSURE AS A FUNCTION OF SATURATION')");
    announce(Routine::PCAP, L_VERS);
    const auto CP = base1(mat.CP.at(1, m));  // CP(1..7, m)

    switch (mat.ICP(m)) {
        case 2: {
            // For 0 < CP[2] < CP[3], A equals B at S = CP[2], and below that the square root would
            // get a negative argument. The upper limit keeps B at 0.001 or more, so the division
            // by B stays finite.
            double S = SL > 1.001 * CP[2] ? SL : 1.001 * CP[2];
            if (S > 0.999 * CP[3]) S = 0.999 * CP[3];
            const double A = (CP[3] - CP[2]) * (1.0 + S / CP[3]) / (CP[2] + CP[3]);
            const double B = 1.0 - S / CP[3];
            const double C = std::sqrt(1.0 - B * B / (A * A));
            PC = -CP[1] * std::pow(std::log((1.0 + C) * A / B), 1.0 / CP[4]);
            if (SL > 0.999 * CP[3]) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 3: {
            if (SL == 1.0) {
                PC = 0.0;
                return;
            }
            double S = SL;
            // CP[5] = 0 means no cap, so S is held just above CP[2], where the power would grow
            // without bound. Otherwise |CP[5]| limits the magnitude and is also the value at or
            // below CP[2].
            if (CP[5] == 0.0 && S < 1.001 * CP[2]) S = 1.001 * CP[2];
            PC = -std::fabs(CP[5]);
            if (S > CP[2]) PC = -CP[4] - CP[1] * std::pow((1.0 - S) / (S - CP[2]), 1.0 / CP[3]);
            if (CP[5] != 0.0 && PC < -std::fabs(CP[5])) PC = -std::fabs(CP[5]);
            // Brings the pressure linearly to 0 at full liquid saturation, including the constant
            // CP[4]; at SL = 0.9995 half of it is left.
            if (SL > 0.999) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 4: {
            // At a difference of 0.371 the inner power is 0 and the formula gives -9778.3 * 0.01 =
            // -97.783, so it meets the constant branch without a jump.
            if (SL - CP[1] < 0.371) {
                const double S = SL > 1.001 * CP[1] ? SL : 1.001 * CP[1];
                PC = -9778.3 * std::pow(10.0, 2.26 * std::pow(0.371 / (S - CP[1]) - 1.0, 0.25) - 2.0);
            } else {
                PC = -97.783;
            }
            return;
        }
        case 5:
        case 6: {
            const double x = SL > CP[2] ? (SL - CP[2]) / (1.0 - CP[2]) : 0.0;
            const double y = 1.0 - x;
            // A cubic in y that is 0 at x = 1 and reaches 1.417 - 2.12 + 1.263 = 0.56 at or below
            // CP[2]. T enters only through SIGMA, which only these types call.
            const double f = y * (1.417 + y * (-2.12 + y * 1.263));
            double st = 0.0;
            SIGMA(T, st);
            PC = -CP[1] * f * st;
            return;
        }
        case 7: {
            if (SL == 1.0 || SL >= CP[5]) {
                PC = 0.0;
                return;
            }
            double S = SL;
            if (CP[4] == 0.0 && S < 1.001 * CP[2]) S = 1.001 * CP[2];
            PC = -std::fabs(CP[4]);
            if (S > CP[2]) {
                // SL < CP[5] holds here, which keeps Se below 1 and the base of the outer power
                // positive. With CP[1] = 0.5, Se = 0.6 and CP[3] = 0.0001, PC =
                // -sqrt(1.7778)/0.0001, about -13333.
                const double Se = (S - CP[2]) / (CP[5] - CP[2]);
                PC = -std::pow(std::pow(Se, -1.0 / CP[1]) - 1.0, 1.0 - CP[1]) / std::fabs(CP[3]);
            }
            if (CP[4] != 0.0 && PC < -std::fabs(CP[4])) PC = -std::fabs(CP[4]);
            if (SL > 0.999) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 8:
            PC = 0.0;
            return;
        // With CP[1] = 1.0e5, CP[2] = 0.2, CP[3] = 1 and SL = 0.6, PC = -1.0e5 * 0.4/0.8 = -50000.
        default: {
            // type 1, linear; the full-value test wins over the zero test
            if (SL <= CP[2])
                PC = -CP[1];
            else if (SL >= CP[3])
                PC = 0.0;
            else
                PC = -CP[1] * (CP[3] - SL) / (CP[3] - CP[2]);
            return;
        }
    }
}

}  // namespace qx
