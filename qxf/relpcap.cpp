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
    const double* rp = mat.RP.at(1, m);  // RP(1..7, m)
    const double SL = 1.0 - SG;

    switch (mat.IRP(m)) {
        case 2: {
            // a liquid saturation below zero (an increment beyond a full gas
            // saturation) counts as zero instead of a power of a negative number
            KRL = std::pow(SL > 0.0 ? SL : 0.0, rp[0]);
            KRG = 1.0;
            return;
        }
        case 3:
        case 4: {
            if (SG < rp[1]) {
                KRL = 1.0;
                KRG = 0.0;
            } else if (SG >= 1.0 - rp[0]) {
                KRL = 0.0;
                KRG = 1.0;
            } else {
                const double S = (SL - rp[0]) / (1.0 - rp[0] - rp[1]);
                const double S2 = S * S;
                KRL = S2 * S2;
                KRG = (1.0 - S) * (1.0 - S) * (1.0 - S2);
            }
            if (mat.IRP(m) == 4) KRG = 1.0 - KRL;
            return;
        }
        case 5:
            KRL = 1.0;
            KRG = 1.0;
            return;
        case 6: {
            const double S = SL > rp[0] ? (SL - rp[0]) / (1.0 - rp[0]) : 0.0;
            const double G = 1.0 - S;
            KRL = S * S * S;
            KRG = G * G * G;
            return;
        }
        case 7: {
            if (SL >= rp[2]) {
                KRL = 1.0;
                KRG = 0.0;
                return;
            }
            const double S = (SL - rp[1]) / (rp[2] - rp[1]);
            if (S <= 0.0) {
                KRL = 0.0;
            } else {
                const double t = 1.0 - std::pow(1.0 - std::pow(S, 1.0 / rp[0]), rp[0]);
                KRL = std::sqrt(S) * t * t;
            }
            if (rp[3] <= 0.0) {
                KRG = 1.0 - KRL;
            } else if (SG <= rp[3]) {
                KRG = 0.0;
            } else {
                const double Sh = clamp01((SL - rp[1]) / (1.0 - rp[1] - rp[3]));
                KRG = (1.0 - Sh) * (1.0 - Sh) * (1.0 - Sh * Sh);
            }
            return;
        }
        case 8: {
            const double S = clamp01((SL - rp[0]) / (rp[1] - rp[0]));
            KRL = S * S * S;
            KRG = clamp01(rp[2] + S * (rp[3] + S * rp[4]));
            return;
        }
        default: {
            // type 1, linear; the zero tests win over the full-mobility tests
            if (SL <= rp[0])
                KRL = 0.0;
            else if (SL >= rp[2])
                KRL = 1.0;
            else
                KRL = (SL - rp[0]) / (rp[2] - rp[0]);
            if (SG <= rp[1])
                KRG = 0.0;
            else if (SG >= rp[3])
                KRG = 1.0;
            else
                KRG = (SG - rp[1]) / (rp[3] - rp[1]);
            return;
        }
    }
}

void PCAP(double SL, double T, double& PC, i64 m) {
    static const Layout L_VERS(
        "(6X,'PCAP     1.0       4 MARCH     1991',6X,'CAPILLARY PRESSURE AS A FUNCTION OF SATURATION')");
    announce(Routine::PCAP, L_VERS);
    const double* cp = mat.CP.at(1, m);  // CP(1..7, m)

    switch (mat.ICP(m)) {
        case 2: {
            double S = SL > 1.001 * cp[1] ? SL : 1.001 * cp[1];
            if (S > 0.999 * cp[2]) S = 0.999 * cp[2];
            const double A = (cp[2] - cp[1]) * (1.0 + S / cp[2]) / (cp[1] + cp[2]);
            const double B = 1.0 - S / cp[2];
            const double C = std::sqrt(1.0 - B * B / (A * A));
            PC = -cp[0] * std::pow(std::log((1.0 + C) * A / B), 1.0 / cp[3]);
            if (SL > 0.999 * cp[2]) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 3: {
            if (SL == 1.0) {
                PC = 0.0;
                return;
            }
            double S = SL;
            if (cp[4] == 0.0 && S < 1.001 * cp[1]) S = 1.001 * cp[1];
            PC = -std::fabs(cp[4]);
            if (S > cp[1]) PC = -cp[3] - cp[0] * std::pow((1.0 - S) / (S - cp[1]), 1.0 / cp[2]);
            if (cp[4] != 0.0 && PC < -std::fabs(cp[4])) PC = -std::fabs(cp[4]);
            if (SL > 0.999) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 4: {
            if (SL - cp[0] < 0.371) {
                const double S = SL > 1.001 * cp[0] ? SL : 1.001 * cp[0];
                PC = -9778.3 * std::pow(10.0, 2.26 * std::pow(0.371 / (S - cp[0]) - 1.0, 0.25) - 2.0);
            } else {
                PC = -97.783;
            }
            return;
        }
        case 5:
        case 6: {
            const double x = SL > cp[1] ? (SL - cp[1]) / (1.0 - cp[1]) : 0.0;
            const double y = 1.0 - x;
            const double f = y * (1.417 + y * (-2.12 + y * 1.263));
            double st = 0.0;
            SIGMA(T, st);
            PC = -cp[0] * f * st;
            return;
        }
        case 7: {
            if (SL == 1.0 || SL >= cp[4]) {
                PC = 0.0;
                return;
            }
            double S = SL;
            if (cp[3] == 0.0 && S < 1.001 * cp[1]) S = 1.001 * cp[1];
            PC = -std::fabs(cp[3]);
            if (S > cp[1]) {
                const double Se = (S - cp[1]) / (cp[4] - cp[1]);
                PC = -std::pow(std::pow(Se, -1.0 / cp[0]) - 1.0, 1.0 - cp[0]) / std::fabs(cp[2]);
            }
            if (cp[3] != 0.0 && PC < -std::fabs(cp[3])) PC = -std::fabs(cp[3]);
            if (SL > 0.999) PC = PC * (1.0 - SL) / 0.001;
            return;
        }
        case 8:
            PC = 0.0;
            return;
        default: {
            // type 1, linear; the full-value test wins over the zero test
            if (SL <= cp[1])
                PC = -cp[0];
            else if (SL >= cp[2])
                PC = 0.0;
            else
                PC = -cp[0] * (cp[2] - SL) / (cp[2] - cp[1]);
            return;
        }
    }
}

}  // namespace qx
