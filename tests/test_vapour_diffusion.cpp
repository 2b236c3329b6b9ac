// Heat carried by diffusing water vapour: two closed two-phase elements
// at 80 and 60 deg C exchange vapour by diffusion alone (no permeability,
// no heat conduction).  The energy each element gains or loses is the
// vapour enthalpy times the water it gains or loses, so that the hot
// element cools by evaporation and the cold one warms by condensation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "loader_fixtures.h"
#include "qxcg22/flop.h"
#include "qxcg22/sinsub.h"
#include "qxf/cycit.h"
#include "qxf/multi.h"
#include "qxf/water.h"
#include "radeq/eos.h"
#include "state/state.h"

using namespace qx;

namespace {

std::string deck(char mop24) {
    std::string mop = "000000000000000000000000";
    mop[23] = mop24;
    std::string d = "MULTI\n    5    6    2    8\n";
    // no permeability, no heat conduction
    d += "ROCKS\nSAND     0     2600.       0.3        0.        0.        0.        0.     1000.\n\n";
    d += "SELEC\n    6\n\n\n\n\n    1.e10      100.\n    1.e10      100.\n";
    // vapour diffuses in the gas; nothing else diffuses
    d += "DIFFU\n   2.13e-5        0.\n\n\n\n\n";
    // BE = 1 (columns 61-70): the vapour diffusion of the gas density
    d += "PARAM\n 8 1 100   0   1" + mop + "                            1.\n";
    d += "        0.      1.e5      1.e4        0.                      0.        4.\n";
    d += "     1.e-9\n";
    d += " 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
         " 1.0500000000000E+01 2.0000000000000E+01\n";
    d += "ELEME\nHOT 1          SAND         1.\nCLD 1          SAND         1.\n\n";
    d += "CONNE\nHOT 1CLD 1                   1       0.5       0.5        1.        0.\n\n";
    d += "INCON\nHOT 1\n 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
         " 1.0500000000000E+01 8.0000000000000E+01\n";
    d += "CLD 1\n 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
         " 1.0500000000000E+01 6.0000000000000E+01\n\n";
    return d + "START\nENDCY\n";
}

// Water mass and energy per unit volume of both elements at the present
// primary variables, from the accumulation terms of an assembly.
struct Amounts {
    double water[3], energy[3];
};
Amounts amounts() {
    for (i64 i = 1; i <= prm.NEL * prm.NK1; ++i) elm.DX(i) = 0.0;
    EOS();
    EXPECT_EQ(prm.STEPFAIL, 0);
    prm.ITER = 1;
    prm.DTFOR = 1.0;
    MULTI();
    Amounts a;
    for (i64 n = 1; n <= 2; ++n) {
        a.water[n] = asmb.ACCOLD(ix_eq(n, 1));
        a.energy[n] = asmb.ACCOLD(ix_eq(n, prm.NEQ));
    }
    return a;
}

TEST(VapourDiffusion, DiffusingVapourCarriesItsEnthalpy) {
    for (char mop24 : {'0', '1'}) {
        qxtest::Session s("vapour-heat");
        ASSERT_EQ(loader::load(s, deck(mop24)), -1) << s.report;
        Amounts before{}, after{};
        double hv = 0, t_hot = 0, t_cold = 0;
        const int status = s.call([&] {
            FLOP();
            SINSUB();
            prm.KC = 0;
            before = amounts();
            // the vapour enthalpy of the hot element, where the vapour leaves
            const double T = elm.SECPAR(sp_temp(1, 1));
            double psat = 0, dv = 0, uv = 0;
            SAT(T, psat);
            SUPST(T, psat, dv, uv);
            hv = uv + psat / dv;
            CYCIT();
            after = amounts();
            t_hot = elm.SECPAR(sp_temp(1, 1));
            t_cold = elm.SECPAR(sp_temp(2, 1));
        });
        ASSERT_EQ(status, -1) << s.report;
        ASSERT_EQ(prm.SUMTIM, 1.0e5) << s.report;
        const double dw = after.water[1] - before.water[1], de = after.energy[1] - before.energy[1];
        ASSERT_LT(dw, -1.0e-3) << "MOP(24) = " << mop24 << ": the hot element loses water";
        // what one element loses the other gains, within the convergence
        // tolerance (RE1 = 1e-9 of the accumulation in each of ten steps)
        EXPECT_NEAR(after.water[2] - before.water[2], -dw, 1e-9 * before.water[1] * 10) << mop24;
        EXPECT_NEAR(after.energy[2] - before.energy[2], -de, 1e-9 * before.energy[1] * 10) << mop24;
        // the energy leaves with the vapour (about 2.64e6 J/kg at 80 C)
        EXPECT_NEAR(de / dw, hv, 2e-3 * hv) << mop24;
        EXPECT_GT(hv, 2.6e6);
        EXPECT_LT(t_hot, 80.0) << mop24;
        EXPECT_GT(t_cold, 60.0) << mop24;
    }
}

}  // namespace
