// The assembly on secondary parameters written directly into the state:
// closed-form flows of one connection (Darcy flow with gravity, the
// weightings of MOP(11), zero distances, Klinkenberg, conduction,
// radiation, diffusion), accumulation and decay, the entry list of the
// Jacobian, the convergence measure, the first-call checks and the
// diagnostic printout.
#include <cmath>
#include <string>

#include "multi_fixture.h"

using namespace qx;

namespace {

// Values of one phase block, the same in every secondary set.
struct Ph {
    double S = 0, KR = 0, VIS = 1.0, RHO = 0, H = 0, PC = 0;
    double X[5] = {1, 0, 0, 0, 0};
    double DSTR = 0, DFAC = 1;
};

class Multi : public MultiFixture {
protected:
    void put(i64 n, i64 p, const Ph& v) {
        for (i64 s = 1; s <= prm.NEQ1; ++s) {
            elm.SECPAR(sp_phase(n, s, p, PB_S)) = v.S;
            elm.SECPAR(sp_phase(n, s, p, PB_KR)) = v.KR;
            elm.SECPAR(sp_phase(n, s, p, PB_VIS)) = v.VIS;
            elm.SECPAR(sp_phase(n, s, p, PB_RHO)) = v.RHO;
            elm.SECPAR(sp_phase(n, s, p, PB_H)) = v.H;
            elm.SECPAR(sp_phase(n, s, p, PB_PC)) = v.PC;
            if (prm.NB == 8) {
                elm.SECPAR(sp_phase(n, s, p, PB_DSTR)) = v.DSTR;
                elm.SECPAR(sp_phase(n, s, p, PB_DFAC)) = v.DFAC;
            }
            for (i64 k = 1; k <= prm.NK; ++k) elm.SECPAR(sp_frac(n, s, p, k)) = v.X[k - 1];
        }
    }
    // Pressure and temperature of element n (every set), unit increments.
    void pt(i64 n, double P, double T) {
        x(n, 1) = P;
        x(n, prm.NK1) = T;
        elm.TLAST(n) = T;
        elm.PLAST(n) = P;
        for (i64 s = 1; s <= prm.NEQ1; ++s) elm.SECPAR(sp_temp(n, s)) = T;
        for (i64 k = 1; k <= prm.NK1; ++k) elm.XINC(ix_prim(n, k)) = 1.0;
    }
    static Ph liquid_block(double rho = 1000.0, double vis = 1.0e-3, double kr = 1.0, double S = 1.0) {
        Ph l;
        l.S = S;
        l.KR = kr;
        l.VIS = vis;
        l.RHO = rho;
        l.H = 1.0e5;
        return l;
    }
    static Ph gas_block(double S, double kr, double rho = 1.2, double vis = 2.0e-5) {
        Ph g;
        g.S = S;
        g.KR = kr;
        g.VIS = vis;
        g.RHO = rho;
        g.H = 2.6e6;
        return g;
    }
    // Element n filled with liquid.
    void liquid(i64 n, double P, double T, double rho = 1000.0, double vis = 1.0e-3, double kr = 1.0) {
        put(n, PH_GAS, Ph{});
        put(n, PH_LIQ, liquid_block(rho, vis, kr));
        pt(n, P, T);
    }
    // Two elements of materials 1 and 2 joined by one connection.
    i64 pair(double d1, double d2, double area = 2.0, double beta = 0.0, bool second_inactive = false) {
        element(1, "EL  1", 1);
        element(2, "EL  2", 2, 0.3, 10.0, second_inactive);
        return connect(1, 2, d1, d2, area, beta);
    }
    static void expect_rel(double got, double want, double tol = 1.0e-12) {
        EXPECT_NEAR(got, want, tol * std::fabs(want)) << "got " << got << " want " << want;
    }
};

// ------------------------------------------------------------ Darcy flow

struct WeightCase {
    i64 mop11;
    double P1, P2;
    double flux;  // aqueous mass flux, positive from element 2 into element 1
    i64 mop18 = 0;
};

// Element 1: k = 1e-12, rho 1000, mu 1e-3, kr 1; element 2: k = 4e-12,
// rho 900, mu 5e-4, kr 0.25; D1 = 1, D2 = 3, area 2, no gravity.
TEST_F(Multi, MobilityAndPermeabilityWeightings) {
    const WeightCase cases[] = {
        // upstream permeability and mobility: 2 * (-25000) * 1000 * 1e-12 * 1/1e-3
        {0, 2.0e5, 1.0e5, -0.05},
        // flow the other way takes element 2: 2 * 25000 * 900 * 4e-12 * 0.25/5e-4
        {0, 1.0e5, 2.0e5, 0.09},
        // averaged mobility and density: 2 * (-25000) * 950 * 1e-12 * (0.5*0.25/5e-4 + 0.5*1/1e-3)
        {1, 2.0e5, 1.0e5, -0.035625},
        // harmonic permeability 4/(1/1e-12 + 3/4e-12), upstream mobility
        {2, 2.0e5, 1.0e5, -2.0 * 25000.0 * 1000.0 * (4.0 / 1.75e12) * 1000.0},
        // harmonic permeability, averaged mobility and density
        {3, 2.0e5, 1.0e5, -2.0 * 25000.0 * 950.0 * (4.0 / 1.75e12) * 750.0},
        // harmonic k*kr/mu: 4/(1/1e-9 + 3/2e-9) = 1.6e-9, upstream density
        {4, 2.0e5, 1.0e5, -2.0 * 25000.0 * 1000.0 * 1.6e-9},
        // MOP(18) = 1: upstream mobility with the mean density of the interface
        {0, 2.0e5, 1.0e5, -2.0 * 25000.0 * 950.0 * 1.0e-9, 1},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "MOP(11) = " << c.mop11 << ", P1 = " << c.P1);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        prm.MOP(11) = c.mop11;
        prm.MOP(18) = c.mop18;
        pair(1.0, 3.0);
        liquid(1, c.P1, 20.0);
        liquid(2, c.P2, 20.0, 900.0, 5.0e-4, 0.25);
        ASSERT_EQ(multi(), -1) << s.report;
        expect_rel(con.FLOPH(PH_LIQ, 1), c.flux);
        EXPECT_EQ(con.FLOPH(PH_GAS, 1), 0.0);
        // the flux leaves one element and enters the other
        expect_rel(r(1, 1) * elm.VOLUME(1), -c.flux * prm.DTFOR);
        expect_rel(r(2, 1) * elm.VOLUME(2), c.flux * prm.DTFOR);
    }
}

TEST_F(Multi, PoreVelocityOfTheUpstreamElement) {
    pair(1.0, 3.0);
    liquid(1, 2.0e5, 20.0);
    liquid(2, 1.0e5, 20.0, 900.0, 5.0e-4, 0.25);
    ASSERT_EQ(multi(), -1) << s.report;
    // DR * DMOBI / (S1 * phi1): -25000 * 1e-9 / 0.3
    expect_rel(con.VELPH(PH_LIQ, 1), -25000.0 * 1.0e-9 / 0.3);
    EXPECT_EQ(con.VELPH(PH_GAS, 1), 0.0);
}

TEST_F(Multi, HydrostaticColumnHasNoFlow) {
    prm.GF = 9.81;
    // element 2 one metre below element 1
    pair(0.5, 0.5, 1.0, 1.0);
    liquid(1, 1.0e5, 20.0);
    liquid(2, 1.0e5 + 9.81 * 1000.0 * 1.0, 20.0);
    ASSERT_EQ(multi(), -1) << s.report;
    const double scale = 9810.0 * 1000.0 * 1.0e-12 / 1.0e-3;
    EXPECT_LE(std::fabs(con.FLOPH(PH_LIQ, 1)), 1.0e-10 * scale);
    // without the pressure difference the water runs down into element 2
    reset_state();
    attach_memory_output(U_OUT, &s.report);
    SetUp();
    prm.GF = 9.81;
    pair(0.5, 0.5, 1.0, 1.0);
    liquid(1, 1.0e5, 20.0);
    liquid(2, 1.0e5, 20.0);
    ASSERT_EQ(multi(), -1) << s.report;
    expect_rel(con.FLOPH(PH_LIQ, 1), -scale);
}

TEST_F(Multi, ZeroDistanceTakesTheOtherElementsPermeabilityAndRelativePermeability) {
    struct Z {
        double d1, d2;
        double flux;
    };
    const Z cases[] = {
        // D1 = 0: k and kr of element 2 (4e-12, 0.25), viscosity and density of the upstream element 1
        {0.0, 1.0, -2.0 * 1.0e5 * 1000.0 * 4.0e-12 * 0.25 / 1.0e-3},
        // D2 = 0: k and kr of element 1 (1e-12, 0.5)
        {1.0, 0.0, -2.0 * 1.0e5 * 1000.0 * 1.0e-12 * 0.5 / 1.0e-3},
    };
    for (const Z& c : cases) {
        SCOPED_TRACE(testing::Message() << "D1 = " << c.d1 << ", D2 = " << c.d2);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        prm.MOP(11) = 2;  // harmonic permeability where the distances allow it
        pair(c.d1, c.d2);
        liquid(1, 2.0e5, 20.0, 1000.0, 1.0e-3, 0.5);
        liquid(2, 1.0e5, 20.0, 900.0, 5.0e-4, 0.25);
        ASSERT_EQ(multi(), -1) << s.report;
        expect_rel(con.FLOPH(PH_LIQ, 1), c.flux);
    }
}

TEST_F(Multi, KlinkenbergRaisesTheGasPermeability) {
    struct K {
        i64 mop11;
        double factor;  // flux with the Klinkenberg parameter over the flux without
    };
    // b = 2e5 Pa, P1 = 2e5, P2 = 1e5: factors 2 and 3; upstream takes 2,
    // the harmonic mean of 2 and 3 at equal distances is 2.4
    const K cases[] = {{0, 2.0}, {2, 2.4}};
    for (const K& c : cases) {
        double flux[2];
        for (int with = 0; with < 2; ++with) {
            reset_state();
            attach_memory_output(U_OUT, &s.report);
            SetUp();
            prm.MOP(11) = c.mop11;
            material(2, "ROCK2", 1.0e-12, 3.0);
            mat.KLINKB(1) = mat.KLINKB(2) = with ? 2.0e5 : 0.0;
            pair(0.5, 0.5);
            for (i64 n = 1; n <= 2; ++n) {
                put(n, PH_GAS, gas_block(1.0, 1.0));
                put(n, PH_LIQ, Ph{});
                pt(n, n == 1 ? 2.0e5 : 1.0e5, 20.0);
            }
            ASSERT_EQ(multi(), -1) << s.report;
            flux[with] = con.FLOPH(PH_GAS, 1);
        }
        EXPECT_LT(flux[0], 0.0);
        expect_rel(flux[1] / flux[0], c.factor);
    }
}

TEST_F(Multi, PhaseAbsentUpstreamDoesNotFlow) {
    // gas in element 1 only; averaged mobility would otherwise let it flow
    for (int dir = 0; dir < 2; ++dir) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        prm.MOP(11) = 1;
        pair(0.5, 0.5);
        put(1, PH_GAS, gas_block(0.5, 0.3));
        put(1, PH_LIQ, liquid_block(1000.0, 1.0e-3, 0.2, 0.5));
        put(2, PH_GAS, Ph{});
        put(2, PH_LIQ, liquid_block());
        pt(1, dir == 0 ? 1.0e5 : 2.0e5, 20.0);
        pt(2, dir == 0 ? 2.0e5 : 1.0e5, 20.0);
        ASSERT_EQ(multi(), -1) << s.report;
        if (dir == 0) {
            EXPECT_EQ(con.FLOPH(PH_GAS, 1), 0.0);  // from element 2, which holds no gas
            EXPECT_GT(con.FLOPH(PH_LIQ, 1), 0.0);
        } else {
            // out of element 1: 2 * (-1e5) * 1.2 * 1e-12 * 0.3/2e-5 (the gas side takes all the weight)
            expect_rel(con.FLOPH(PH_GAS, 1), -2.0 * 1.0e5 * 1.2 * 1.0e-12 * 0.3 / 2.0e-5);
        }
    }
}

TEST_F(Multi, PermeabilityModifiersScaleFlowAndCapillaryPressure) {
    double flux[2];
    for (int with = 0; with < 2; ++with) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        prm.ITER = 2;  // no re-evaluation of the parameters by the equation of state
        pair(0.5, 0.5, 2.0, 0.0, true);  // element 2 inactive
        liquid(1, 2.0e5, 20.0);
        liquid(2, 1.0e5, 20.0);
        for (i64 n = 1; n <= 2; ++n)
            for (i64 s = 1; s <= prm.NEQ1; ++s) elm.SECPAR(sp_phase(n, s, PH_LIQ, PB_PC)) = -1.0e4 * double(n);
        prm.PMOPT = with ? 1 : 0;
        elm.PMOD(1) = elm.PMOD(2) = 4.0;
        ASSERT_EQ(multi(), -1) << s.report;
        flux[with] = con.FLOPH(PH_LIQ, 1);
        if (!with) continue;
        // Leverett scaling of every element on the first call
        for (i64 n = 1; n <= 2; ++n)
            for (i64 s = 1; s <= prm.NEQ1; ++s) EXPECT_EQ(elm.SECPAR(sp_phase(n, s, PH_LIQ, PB_PC)), -5.0e3 * double(n));
        // a second assembly of the same evaluation (the direct solver's
        // reassembly) does not scale again and gives the same residuals
        const double r11 = r(1, 1);
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(elm.SECPAR(sp_phase(1, 1, PH_LIQ, PB_PC)), -5.0e3);
        EXPECT_EQ(r(1, 1), r11);
        // a new evaluation of the active element is scaled; the inactive one keeps its value
        eos.ICALL += 1;
        for (i64 s = 1; s <= prm.NEQ1; ++s) elm.SECPAR(sp_phase(1, s, PH_LIQ, PB_PC)) = -1.0e4;
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(elm.SECPAR(sp_phase(1, 1, PH_LIQ, PB_PC)), -5.0e3);
        EXPECT_EQ(elm.SECPAR(sp_phase(2, 1, PH_LIQ, PB_PC)), -1.0e4);
    }
    // four times the permeability; the capillary pressure difference of
    // -1e4 Pa over 1 m halved: driving force -1.05e5 instead of -1.1e5 Pa/m
    expect_rel(flux[1] / flux[0], 4.0 * 1.05 / 1.1);
}

// ------------------------------------------------------------ heat flow

struct HeatCase {
    const char* what;
    i64 mop10;
    double sigx;
    double SL;  // aqueous saturation of both elements
    double d1, d2;
    double heat;  // FLOHEAT, W; element 1 at 20 C, element 2 at 30 C, area 1
};

TEST_F(Multi, ConductionAndRadiation) {
    const double rad = 5.6687e-8 * (std::pow(303.15, 4) - std::pow(293.15, 4));
    const HeatCase cases[] = {
        // conductivities 2 and 3, harmonic 3/(1/2 + 2/3) = 18/7, gradient 10/3
        {"liquid-saturated", 0, 0.0, 1.0, 1.0, 2.0, 60.0 / 7.0},
        // 1 + sqrt(0.25)*(2-1) = 1.5 and 1 + 0.5*(3-1) = 2: 3/(1/1.5 + 1) = 1.8
        {"square-root interpolation", 0, 0.0, 0.25, 1.0, 2.0, 10.0 / 3.0 * 1.8},
        // 1.25 and 1.5: 3/(0.8 + 4/3)
        {"linear interpolation", 1, 0.0, 0.25, 1.0, 2.0, 10.0 / 3.0 * 3.0 / (0.8 + 4.0 / 3.0)},
        {"DEL1 = 0 takes element 2", 0, 0.0, 1.0, 0.0, 3.0, 10.0 / 3.0 * 3.0},
        {"DEL2 = 0 takes element 1", 0, 0.0, 1.0, 3.0, 0.0, 10.0 / 3.0 * 2.0},
        {"pure radiation", 0, -1.0, 1.0, 1.0, 2.0, rad},
        {"conduction and radiation", 0, 0.5, 1.0, 1.0, 2.0, 60.0 / 7.0 + 0.5 * rad},
        {"negative emittance", 0, -0.25, 1.0, 1.0, 2.0, 0.25 * rad},
    };
    for (const HeatCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        sizes(5, 6, 6);
        prm.MOP(10) = c.mop10;
        const i64 cn = pair(c.d1, c.d2, 1.0);
        con.SIGX(cn) = c.sigx;
        for (i64 n = 1; n <= 2; ++n) {
            put(n, PH_GAS, c.SL < 1.0 ? gas_block(1.0 - c.SL, 0.5) : Ph{});
            put(n, PH_LIQ, liquid_block(1000.0, 1.0e-3, 0.5, c.SL));
            pt(n, 1.0e5, n == 1 ? 20.0 : 30.0);
        }
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(con.FLOPH(PH_GAS, 1), 0.0);
        EXPECT_EQ(con.FLOPH(PH_LIQ, 1), 0.0);
        expect_rel(con.FLOHEAT(1), c.heat);
        expect_rel(r(1, 6) * elm.VOLUME(1), -c.heat * prm.DTFOR);
    }
}

// ------------------------------------------------------------ diffusion

struct DiffCase {
    const char* what;
    i64 mop24;
    double fdgas, fdliq;  // coefficients of component 3
    double be;
    double flodif_gas, flodif_liq;  // FLODIF(3, p, 1)
};

// Element 1: RN1 fractions 1e-3 (aqueous) and 1e-2 (gas); element 2: 2e-3
// and 2e-2.  Diffusion strengths: aqueous 300 and 600, gas 0.01; distances
// 1 and 1, area 2.
TEST_F(Multi, DiffusiveFluxes) {
    const double dico_c = 2.0 * 2.3e-6 * 2.6e-6 / (2.6e-6 + 2.3e-6);
    const DiffCase cases[] = {
        // per phase: aqueous 1e-9*300 and 1e-9*600, harmonic 4e-7; gas 2e-5*0.01 = 2e-7 both
        {"per phase", 1, 2.0e-5, 1.0e-9, 0.0, 1.0e-2 / 2.0 * 2.0e-7 * 2.0, 1.0e-3 / 2.0 * 4.0e-7 * 2.0},
        // aqueous coefficient below zero: |D| * rho * S * phi = 1e-9 * 1000 * 0.5 * 0.3 both
        {"per phase, by saturation and porosity", 1, 0.0, -1.0e-9, 0.0, 0.0, 1.0e-3 / 2.0 * 1.5e-7 * 2.0},
        // coupled: HGL = 10, DICO1 = 3e-7 + 10*2e-7, DICO2 = 6e-7 + 10*2e-7
        {"coupled", 0, 2.0e-5, 1.0e-9, 0.0, 0.0, 1.0e-3 / 2.0 * dico_c * 2.0},
        {"other model values switch diffusion off", 2, 2.0e-5, 1.0e-9, 0.0, 0.0, 0.0},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        sizes(5, 5, 8);
        prm.MOP(24) = c.mop24;
        prm.BE = c.be;
        prm.FDDIAG(1, 3) = c.fdgas;
        prm.FDDIAG(2, 3) = c.fdliq;
        pair(1.0, 1.0, 2.0);
        for (i64 n = 1; n <= 2; ++n) {
            Ph g = gas_block(0.5, 0.0);
            g.X[0] = 0.9;
            g.X[2] = 1.0e-2 * double(n);
            g.DSTR = 0.01;
            Ph l = liquid_block(1000.0, 1.0e-3, 0.0, 0.5);
            l.X[0] = 0.99;
            l.X[2] = 1.0e-3 * double(n);
            l.DSTR = 300.0 * double(n);
            put(n, PH_GAS, g);
            put(n, PH_LIQ, l);
            pt(n, 1.0e5, 20.0);
        }
        ASSERT_EQ(multi(), -1) << s.report;
        expect_rel(con.FLODIF(3, PH_GAS, 1), c.flodif_gas);
        expect_rel(con.FLODIF(3, PH_LIQ, 1), c.flodif_liq);
    }
}

// Water vapour diffusing out of element 1 carries the vapour enthalpy that
// element 1 holds at the last position of its secondary set.
TEST_F(Multi, HeatOfDiffusingVapour) {
    struct V {
        i64 mop24;
        double fdgas, fdliq;
    };
    // gas diffusivity of vapour 2e-5 * 1 * 1.2 * BE (BE = 1) in both elements;
    // per phase the gas fractions 0.9 and 0.8 give -0.05 * 2.4e-5 * 2;
    // coupled, HGL = (0.8-0.9)/(0.98-0.99) = 10 and no aqueous diffusivity
    // give -0.005 * 2.4e-4 * 2: the same flux of -2.4e-6 kg/s
    const V cases[] = {{1, 2.0e-5, 0.0}, {0, 2.0e-5, 0.0}};
    for (const V& c : cases) {
        SCOPED_TRACE(testing::Message() << "MOP(24) = " << c.mop24);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        sizes(5, 6, 8);
        prm.MOP(24) = c.mop24;
        prm.BE = 1.0;
        prm.FDDIAG(1, 1) = c.fdgas;
        prm.FDDIAG(2, 1) = c.fdliq;
        pair(1.0, 1.0, 2.0);
        for (i64 n = 1; n <= 2; ++n) {
            Ph g = gas_block(0.5, 0.0);
            g.X[0] = n == 1 ? 0.9 : 0.8;
            g.X[4] = 1.0 - g.X[0];
            g.DSTR = 0.01;
            Ph l = liquid_block(1000.0, 1.0e-3, 0.0, 0.5);
            l.X[0] = n == 1 ? 0.99 : 0.98;
            l.X[4] = 1.0 - l.X[0];
            put(n, PH_GAS, g);
            put(n, PH_LIQ, l);
            pt(n, 1.0e5, 20.0);
            for (i64 st = 1; st <= prm.NEQ1; ++st) elm.SECPAR(sp_at(n, st, prm.NSEC)) = n == 1 ? 2.7e6 : 2.5e6;
        }
        ASSERT_EQ(multi(), -1) << s.report;
        expect_rel(con.FLODIF(1, c.mop24 == 1 ? PH_GAS : PH_LIQ, 1), -2.4e-6);
        expect_rel(con.FLOHEAT(1), 2.7e6 * -2.4e-6);
    }
}

// ------------------------------------------------------------ accumulation

class MultiAccumulation : public Multi {
protected:
    // Two isolated liquid elements with radionuclides; element 2 of volume vol2.
    void isolated(double vol2) {
        mat.KDIST(3, 1) = 2.0e-3;
        mat.KDIST(4, 1) = 1.0e-3;
        element(1, "EL  1", 1, 0.3, 10.0);
        element(2, "EL  2", 1, 0.3, vol2);
        for (i64 n = 1; n <= 2; ++n) {
            liquid(n, 1.0e5, 20.0);
            fractions(n, 1.0e-4, 1.0e-5);
        }
    }
    void fractions(i64 n, double x3, double x4) {
        for (i64 s = 1; s <= prm.NEQ1; ++s) {
            elm.SECPAR(sp_frac(n, s, PH_LIQ, 3)) = x3;
            elm.SECPAR(sp_frac(n, s, PH_LIQ, 4)) = x4;
            elm.SECPAR(sp_frac(n, s, PH_LIQ, 1)) = 1.0 - x3 - x4;
        }
    }
    // Dissolved and sorbed mass per volume of a radionuclide of aqueous
    // fraction x and distribution coefficient kd (phi 0.3, rho 1000, grains 2600).
    static double mass(double x, double kd) { return 0.3 * 1000.0 * x + kd * x * 1000.0 * 2600.0 * 0.7; }
};

TEST_F(MultiAccumulation, DecayOfParentAndDaughterWithSorption) {
    isolated(10.0);
    ASSERT_EQ(multi(), -1) << s.report;
    const double l3 = 0.693147 / 1.0e10, l4 = 0.693147 / 5.0e9, dt = prm.DELTEX;
    const double m3 = mass(1.0e-4, 2.0e-3), m4 = mass(1.0e-5, 1.0e-3);
    // the start-of-step accumulation holds no decay term
    expect_rel(asmb.ACCOLD(ix_eq(1, 3)), m3, 1.0e-10);
    expect_rel(asmb.ACCOLD(ix_eq(1, 4)), m4, 1.0e-10);
    // with six-digit ln 2
    expect_rel(r(1, 3), m3 * dt * l3, 1.0e-10);
    expect_rel(r(1, 4), m4 * dt * l4 - 233.0 / 237.0 * m3 * dt * l3, 1.0e-10);
    EXPECT_NE(r(1, 3), m3 * dt * std::log(2.0) / 1.0e10);
    EXPECT_EQ(r(1, 1), 0.0);
}

TEST_F(MultiAccumulation, BoundaryVolumeDoesNotDecay) {
    isolated(1.0e50);
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(asmb.DECAYON(1), 1.0);
    EXPECT_EQ(asmb.DECAYON(2), 0.0);
    EXPECT_EQ(r(2, 3), 0.0);
    EXPECT_EQ(r(2, 4), 0.0);
    EXPECT_GT(r(1, 3), 0.0);
}

// A later iterate with the parent fraction doubled: fully implicit decay
// takes the new mass, time-centred decay (negative half-life) the mean.
TEST_F(MultiAccumulation, ImplicitAndTimeCentredDecay) {
    for (double hl : {1.0e6, -1.0e6}) {
        SCOPED_TRACE(testing::Message() << "half-life " << hl);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        prm.FE(33) = hl;
        isolated(10.0);
        ASSERT_EQ(multi(), -1) << s.report;
        fractions(1, 2.0e-4, 1.0e-5);
        prm.ITER = 2;
        ASSERT_EQ(multi(), -1) << s.report;
        const double q = 0.693147 / 1.0e6 * prm.DELTEX;
        const double m0 = mass(1.0e-4, 2.0e-3), m1 = mass(2.0e-4, 2.0e-3);
        expect_rel(r(1, 3), m1 - m0 + (hl > 0 ? m1 * q : 0.5 * (m0 + m1) * q), 1.0e-10);
    }
}

TEST_F(MultiAccumulation, EffectivePorosityAndRockHeat) {
    sizes(5, 6, 6);
    mat.COMPR(1) = 1.0e-8;
    mat.EXPAN(1) = 1.0e-3;
    element(1, "EL  1", 1, 0.25, 10.0);
    liquid(1, 2.0e5, 30.0);
    elm.PLAST(1) = 1.0e5;
    elm.TLAST(1) = 20.0;
    ASSERT_EQ(multi(), -1) << s.report;
    // phi = 0.25 * (1 + 10 * 1e-3 + 1e5 * 1e-8); the grains take the material porosity 0.3
    const double phi = 0.25 * (1.0 + 0.01 + 0.001);
    expect_rel(asmb.ACCOLD(ix_eq(1, 1)), phi * 1000.0);
    expect_rel(asmb.ACCOLD(ix_eq(1, 6)), phi * (1000.0 * 1.0e5 - 2.0e5) + 30.0 * 0.7 * 2600.0 * 1000.0);
}

TEST_F(MultiAccumulation, ZeroPorosityKeepsUnitMassDiagonal) {
    sizes(5, 6, 6);
    element(1, "EL  1", 1, 0.0, 10.0);
    liquid(1, 1.0e5, 20.0);
    elm.SECPAR(sp_temp(1, 7)) = 21.0;  // the temperature set, raised by its unit increment
    ASSERT_EQ(multi(), -1) << s.report;
    for (i64 K = 1; K <= 5; ++K)
        for (i64 L = 1; L <= 6; ++L) EXPECT_EQ(diag(1, K, L), K == L ? 1.0 : 0.0) << K << "," << L;
    // the heat row as computed: the rock heat of one degree
    expect_rel(diag(1, 6, 6), -0.7 * 2600.0 * 1000.0);
}

// ------------------------------------------------------------ the entry list

TEST_F(Multi, EntryCountAndOrder) {
    // three active elements in a chain, a boundary element, and two
    // connections that are skipped (an unknown element, two inactive ones)
    for (i64 n = 1; n <= 5; ++n) {
        const std::string name = "EL  " + std::to_string(n);
        element(n, name.c_str(), 1, 0.3, 10.0, n >= 4);
        liquid(n, 1.0e5 + 1.0e3 * double(n), 20.0);
    }
    connect(1, 2, 0.5, 0.5);
    connect(2, 3, 0.5, 0.5);
    connect(3, 4, 0.5, 0.5);
    connect(4, 5, 0.0, 0.0);
    const i64 c = connect(1, 2, 0.5, 0.5);
    con.CONEL2(c) = 0;
    ASSERT_EQ(multi(), -1) << s.report;
    const i64 NEQ = prm.NEQ, nn = NEQ * NEQ;
    EXPECT_EQ(lin.NZ, 3 * nn + 2 * 2 * nn);
    EXPECT_EQ(jacobian_size(), lin.NZ);
    for (i64 n = 1; n <= 3; ++n)
        for (i64 K = 1; K <= NEQ; ++K)
            for (i64 L = 1; L <= NEQ; ++L) {
                const i64 e = ix_diag(n, K, L);
                EXPECT_EQ(lin.IRN(e), ix_eq(n, K));
                EXPECT_EQ(lin.ICN(e), ix_eq(n, L));
            }
    // connection by connection: (row of 1, column of 2), then (row of 2, column of 1)
    i64 e = 3 * nn;
    for (i64 cc = 1; cc <= 2; ++cc)
        for (i64 K = 1; K <= NEQ; ++K)
            for (i64 L = 1; L <= NEQ; ++L) {
                ++e;
                EXPECT_EQ(lin.IRN(e), ix_eq(cc, K));
                EXPECT_EQ(lin.ICN(e), ix_eq(cc + 1, L));
                ++e;
                EXPECT_EQ(lin.IRN(e), ix_eq(cc + 1, K));
                EXPECT_EQ(lin.ICN(e), ix_eq(cc, L));
            }
}

TEST_F(Multi, ReusedPatternTakesTheColumnsInItsOwnList) {
    pair(0.5, 0.5);
    liquid(1, 2.0e5, 20.0);
    liquid(2, 1.0e5, 20.0);
    lin.IREUSE = 1;
    for (i64 i = 1; i <= 100; ++i) lin.ICN(i) = -7;
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(lin.NZ, 4 * 25);
    for (i64 i = 1; i <= 100; ++i) EXPECT_EQ(lin.ICN(i), -7);
    EXPECT_EQ(lin.IWORK(ix_diag(2, 3, 4)), ix_eq(2, 4));
    EXPECT_EQ(lin.IWORK(51), ix_eq(2, 1));
    EXPECT_EQ(lin.IWORK(52), ix_eq(1, 1));
}

TEST_F(Multi, ConnectionToInactiveElementChangesOnlyTheActiveOne) {
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "active element first" : "inactive element first");
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        element(1, "EL  1", 1);
        element(2, "BD  1", 2, 0.3, 10.0, true);
        liquid(1, 2.0e5, 20.0);
        liquid(2, 1.0e5, 20.0);
        ASSERT_EQ(multi(), -1) << s.report;  // no connection yet
        const double d0 = diag(1, 1, 1);
        for (i64 j = 6; j <= 10; ++j) lin.R(j) = 123.0;
        if (order == 0)
            connect(1, 2, 0.5, 0.5);
        else
            connect(2, 1, 0.5, 0.5);
        prm.ITER = 2;
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(lin.NZ, 25);
        for (i64 j = 6; j <= 10; ++j) EXPECT_EQ(lin.R(j), 123.0);
        // outflow 1e5 * 1e-12/1e-3 * 1000 * area 1, of element 1 whichever end it is
        expect_rel(r(1, 1) * elm.VOLUME(1), 1.0e5 * 1.0e-9 * 1000.0 * prm.DTFOR);
        EXPECT_NE(diag(1, 1, 1), d0);
    }
}

// ------------------------------------------------------------ convergence measure

TEST_F(Multi, LargestRelativeResidualFirstMaximumWins) {
    struct C {
        double old12, old22;  // start-of-step values of equation 2 replacing the computed ones
        double re2;
        i64 ner, ker;
        double resmax;
    };
    // the accumulation of equation 2 is 300 in both elements (phi 0.3 * rho 1000)
    const C cases[] = {
        {150.0, 150.0, 1.0, 1, 2, 1.0},      // equal maxima: element 1 first
        {150.0, 100.0, 1.0, 2, 2, 2.0},      // larger at element 2
        {0.5, 300.0, 1000.0, 1, 2, 0.2995},  // |ACCOLD| < RE2: R/RE2
        {300.0, 300.0, 1.0, 0, 0, 0.0},      // converged
        // RE2 < 0: every residual relative to its accumulation; the
        // equations of absent components (zero over zero) count as 0
        {300.0, 300.0, -1.0, 0, 0, 0.0},
        {150.0, 100.0, -1.0, 2, 2, 2.0},
        {0.0, 300.0, -1.0, 1, 2, HUGE_VAL},  // a residual over a zero accumulation
    };
    for (const C& c : cases) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        SetUp();
        element(1, "EL  1", 1);
        element(2, "EL  2", 1);
        liquid(1, 1.0e5, 20.0);
        liquid(2, 1.0e5, 20.0);
        // water in the brine slot, so that equation 2 has an accumulation of 300
        for (i64 n = 1; n <= 2; ++n)
            for (i64 st = 1; st <= prm.NEQ1; ++st) {
                elm.SECPAR(sp_frac(n, st, PH_LIQ, 1)) = 0.0;
                elm.SECPAR(sp_frac(n, st, PH_LIQ, 2)) = 1.0;
            }
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(prm.RESMAX, 0.0);
        asmb.ACCOLD(ix_eq(1, 2)) = c.old12;
        asmb.ACCOLD(ix_eq(2, 2)) = c.old22;
        prm.RE2 = c.re2;
        prm.ITER = 2;
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_DOUBLE_EQ(prm.RESMAX, c.resmax);
        EXPECT_EQ(prm.NER, c.ner);
        EXPECT_EQ(prm.KER, c.ker);
    }
}

TEST_F(Multi, NoActiveElements) {
    element(1, "BD  1", 1, 0.3, 10.0, true);
    element(2, "BD  2", 1, 0.3, 10.0, true);
    liquid(1, 2.0e5, 20.0);
    liquid(2, 1.0e5, 20.0);
    connect(1, 2, 0.5, 0.5);
    prm.RESMAX = 7.0;
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(prm.RESMAX, 0.0);
    EXPECT_EQ(lin.NZ, 0);
}

// ------------------------------------------------------------ first call

TEST_F(Multi, VersionRecordAndHeatLossSwitch) {
    pair(0.5, 0.5);
    liquid(1, 2.0e5, 20.0);
    liquid(2, 1.0e5, 20.0);
    prm.MOP(15) = 1;
    ASSERT_EQ(multi(), -1) << s.report;
    ASSERT_EQ(multi(), -1) << s.report;
    const std::string b47(47, ' '), b50(50, ' ');
    EXPECT_EQ(vers, "\n      MULTI    1.1       8 October   1999      ASSEMBLE ALL ACCUMULATION AND FLOW TERMS\n" + b47 +
                        "includes capabilities for radiative heat transfer and diffusion in all phases\n" + b50 +
                        "with local equilibrium phase partitioning between gas and liquid\n" + b47 +
                        "allows block-by-block permeability modification\n"
                        "      QLOSS    1.0      12 MARCH     1996      INACTIVE DUMMY FOR SEMI-ANALYTICAL HEAT LOSS;"
                        " SWITCHES MOP(15) OFF\n");
    EXPECT_EQ(prm.MOP(15), 0);
    EXPECT_EQ(reg.calls[int(Routine::MULTI)], 2);
}

TEST_F(Multi, ZeroHalfLifeStops) {
    for (int which = 0; which < 2; ++which) {
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
        prm.FE(which == 0 ? 33 : 41) = 0.0;
        pair(0.5, 0.5);
        liquid(1, 2.0e5, 20.0);
        liquid(2, 1.0e5, 20.0);
        EXPECT_EQ(multi(), 1);
        EXPECT_EQ(s.report,
                  "\nEEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT REQUIRES NON-ZERO VALUES FOR THE HALF-LIVES "
                  "(FE(33) AND FE(41)).   EEEEEE\n\n");
    }
}

TEST_F(Multi, ConnectionWithoutLengthStops) {
    element(1, "EL  1", 1);
    element(2, "EL  2", 1);
    element(3, "BD  1", 1, 0.3, 10.0, true);
    element(4, "BD  2", 1, 0.3, 10.0, true);
    for (i64 n = 1; n <= 4; ++n) liquid(n, 1.0e5, 20.0);
    connect(1, 2, 0.5, 0.5);
    connect(3, 4, 0.0, 0.0);  // between two inactive elements: skipped, never a fault
    connect(2, 3, 0.0, 0.0);
    EXPECT_EQ(multi(), 1);
    EXPECT_TRUE(has("CONNECTION #    3 BETWEEN ELEMENTS *EL  2* AND *BD  1* HAS DEL1 + DEL2 = 0.000000E+00"))
        << s.report;
    EXPECT_EQ(lin.NZ, 0);  // stopped before any entry was written
}

// ------------------------------------------------------------ printout

class MultiPrint : public Multi {
protected:
    // Two two-phase elements with a radionuclide gradient and diffusion of it.
    void small(i64 mop3) {
        sizes(5, 5, 8);
        prm.MOP(3) = mop3;
        prm.FDDIAG(1, 3) = 2.0e-5;
        prm.FDDIAG(2, 3) = 1.0e-9;
        mat.KDIST(3, 1) = 1.0e-3;
        pair(0.5, 1.5, 2.0, 0.5);
        for (i64 n = 1; n <= 2; ++n) {
            Ph g = gas_block(0.4, 0.2);
            g.X[0] = 0.6;
            g.X[2] = 1.0e-3 * double(n);
            g.X[4] = 0.4 - g.X[2];
            g.DSTR = 0.01;
            g.DFAC = 1.5;
            Ph l = liquid_block(998.0, 1.0e-3, 0.5, 0.6);
            l.PC = -2.0e3 * double(n);
            l.X[0] = 0.99;
            l.X[2] = 1.0e-4 * double(n);
            l.X[4] = 0.01 - l.X[2];
            l.DSTR = 100.0;
            put(n, PH_GAS, g);
            put(n, PH_LIQ, l);
            pt(n, 1.0e5 + 5.0e3 * double(n), 20.0 + double(n));
        }
        prm.GF = 9.81;
    }
    static int count(const std::string& text, const std::string& what) {
        int k = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
        return k;
    }
};

TEST_F(MultiPrint, DiagnosticLines) {
    small(7);
    ASSERT_EQ(multi(), -1) << s.report;
    qxtest::expect_golden("multi_mop3.report", s.report);
}

TEST_F(MultiPrint, PrintLevels) {
    struct L {
        i64 mop3;
        int banner, acc, conn, states, phases, dico, residuals;
    };
    // NEQ = 5: 11 states per connection, 2 phases
    const L cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 1}, {3, 1, 1, 0, 0, 0, 0, 1}, {4, 1, 1, 1, 0, 0, 0, 1},
        {6, 1, 1, 1, 1, 0, 0, 1}, {7, 1, 1, 1, 1, 2, 1, 1}, {8, 1, 1, 1, 11, 2, 1, 1}, {9, 1, 1, 1, 11, 22, 1, 1},
    };
    for (const L& c : cases) {
        SCOPED_TRACE(testing::Message() << "MOP(3) = " << c.mop3);
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
        small(c.mop3);
        ASSERT_EQ(multi(), -1) << s.report;
        EXPECT_EQ(count(s.report, "SUBROUTINE MULTI"), c.banner);
        EXPECT_EQ(count(s.report, "ACCUMULATION TERMS"), c.acc);
        EXPECT_EQ(count(s.report, "***** CONNECTION #"), c.conn);
        EXPECT_EQ(count(s.report, "*** FLUX NO."), c.states);
        EXPECT_EQ(count(s.report, "       CONI = "), c.states);
        EXPECT_EQ(count(s.report, "NP = "), c.phases);
        EXPECT_EQ(count(s.report, "* FLOW TERMS"), c.phases);
        EXPECT_EQ(count(s.report, " k=3  dico1l"), c.dico);
        EXPECT_EQ(count(s.report, "===== RESIDUALS ====="), c.residuals);
        EXPECT_EQ(count(s.report, "AT ELEMENT *EL  1*"), c.acc + c.residuals);
    }
}

TEST_F(MultiPrint, DiffusivityPerPhase) {
    small(7);
    prm.MOP(24) = 1;
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(count(s.report, " phase # 1   component # 3   dico1="), 1);
    EXPECT_EQ(count(s.report, " phase # 2   component # 3   dico1="), 1);
    EXPECT_EQ(count(s.report, "dico1l"), 0);
}

TEST_F(Multi, ResidualThatIsNotANumberIsNeverConverged) {
    element(1, "EL  1", 1);
    element(2, "EL  2", 1);
    element(3, "EL  3", 1);
    for (i64 n = 1; n <= 3; ++n) liquid(n, 1.0e5, 20.0);
    ASSERT_EQ(multi(), -1) << s.report;
    for (i64 st = 1; st <= prm.NEQ1; ++st) elm.SECPAR(sp_phase(2, st, PH_LIQ, PB_RHO)) = std::nan("");
    asmb.ACCOLD(ix_eq(3, 1)) = 1.0;  // a large finite residual after the NaN
    prm.ITER = 2;
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_TRUE(std::isinf(prm.RESMAX));
    EXPECT_EQ(prm.NER, 2);
    EXPECT_EQ(prm.KER, 1);
}

// Another equation-of-state module: no decay or sorption terms, and the
// accumulation printout in its short layout.
TEST_F(MultiAccumulation, OtherModuleHasNoDecay) {
    eos.EOSNAME.set("EOS3");
    prm.MOP(3) = 3;
    isolated(10.0);
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(r(1, 3), 0.0);
    expect_rel(asmb.ACCOLD(ix_eq(1, 3)), 0.3 * 1000.0 * 1.0e-4);
    EXPECT_TRUE(has("\n       AT ELEMENT *EL  1*    0.299967E+03 0.000000E+00 0.300000E-01 0.300000E-02 0.000000E+00\n"))
        << s.report;
}

// A sink that cannot be evaluated (a flowing-pressure table that does not
// reach the enthalpy of the produced water) ends the assembly after the
// sinks and sources: no flow terms and no convergence measure.
TEST_F(Multi, FailedSinkEndsTheAssembly) {
    pair(0.5, 0.5);
    liquid(1, 2.0e5, 20.0);
    liquid(2, 1.0e5, 20.0);
    prm.NOGN = 1;
    gen.GELEM(1) = 1;
    gen.GNAME(1).set("EL  1");
    gen.SOURCE(1).set("WEL 1");
    gen.GTYPE(1).set("F    ");
    gen.GKIND(1) = gk_flowing();
    gen.GTABN(1) = 1;
    gen.PI(1) = 1.0e-12;
    gen.WFTAB(1) = 1;
    gen.NFTAB = 1;
    gen.NG(1) = gen.NH(1) = 2;
    gen.FTOFF(1) = 0;
    const double table[8] = {0.1, 10.0, 1.0e6, 2.0e6, 1.0e5, 0.9e5, 1.0e5, 0.9e5};
    for (i64 i = 1; i <= 8; ++i) gen.FTVAL(i) = table[i - 1];
    prm.RESMAX = 7.0;
    con.FLOPH(PH_LIQ, 1) = 5.0;
    ASSERT_EQ(multi(), -1) << s.report;
    EXPECT_EQ(prm.STEPFAIL, SF_TABLE);
    EXPECT_TRUE(has("&&& WF &&&   h = ")) << s.report;
    EXPECT_EQ(lin.NZ, 2 * 25);
    EXPECT_EQ(con.FLOPH(PH_LIQ, 1), 5.0);
    EXPECT_EQ(prm.RESMAX, 7.0);
}

}  // namespace
