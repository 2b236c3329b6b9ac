// The equation of state: first call (material defaults, header, initial
// data conversion and classification, input-error stops), the secondary
// parameters of the three phase states, phase changes, failures and the
// print levels.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "qxf/relpcap.h"
#include "qxf/water.h"
#include "radeq/eos.h"
#include "radeq/mixture.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "radeq_defaults.h"

using namespace qx;

namespace {

// Fixture for driving EOS() through the global state in prm, mat, elm, eos and reg. The steps have
// an order: sizes() first, because element() places its values by the sizes in force, then the
// options and elements, then first(), and only after that changes to x() or dx() followed by
// later(). A test that needs several independent cases calls restart() between them, because a
// call leaves its results in the globals.
class Eos : public ::testing::Test {
protected:
    qxtest::Session s{"eos"};
    // The outputs for U_VERS and U_SAVE are attached by address, so these strings must live as
    // long as the calls that may write to them. save is there to show that a stopped run writes
    // nothing to it.
    std::string vers, save;

    // Also run by restart(), so it has to rebuild everything a case relies on. The sizes come last
    // and give the full option: five components, six equations and eight parameters per phase.
    // Tests of another option call sizes() again before they add elements.
    void SetUp() override {
        attach_memory_output(U_VERS, &vers);
        attach_memory_output(U_SAVE, &save);
        qxfix::radeq_defaults();
        qxfix::one_rock(0.3);
        sizes(5, 6, 8);
    }
    // With nkin left at 0 the run gets NKIN = NK: the header test expects (5,6,2,8,5) from
    // sizes(5, 6, 8). A short initial format has to be asked for, as with sizes(5, 6, 8, 3).
    void sizes(i64 nk, i64 neq, i64 nb, i64 nkin = 0) { qxfix::radeq_sizes(nk, neq, nb, nkin); }
    // Smooth curves: Corey relative permeability, van Genuchten capillary pressure.
    void smooth_curves(i64 m = 1) {
        mat.IRP(m) = 3;
        mat.RP(1, m) = 0.2;
        mat.RP(2, m) = 0.05;
        mat.ICP(m) = 7;
        mat.CP(1, m) = 0.457;
        mat.CP(2, m) = 0.1;
        mat.CP(3, m) = 5.0e-5;
        mat.CP(4, m) = 1.0e7;
        mat.CP(5, m) = 1.0;
    }
    // Element n with its initial values in the loader's layout (NKIN1 per element).
    void element(i64 n, const char* name, std::initializer_list<double> v, i64 m = 1, double phi = 0.3) {
        // The values go to the positions of ix_initial, which depend on NKIN, so a call to sizes()
        // after this one would leave them in the wrong places. The list must hold NKIN + 1 values.
        elm.ELEM(n).set(name);
        elm.MATERIAL(n) = m;
        elm.POROSITY(n) = phi;
        i64 k = 1;
        for (double x : v) elm.X(ix_initial(n, k++)) = x;
        // Adding an element beyond the last one also makes it active, since NEL and NELA are
        // raised together. A test that wants an inactive boundary element lowers NELA after its
        // last element() call. Rewriting an existing element leaves both counts alone.
        if (n > prm.NEL) prm.NEL = prm.NELA = n;
    }
    // Parameter j of set s for element n. Set 1 belongs to the unshifted variables and set k + 1
    // to variable k raised by its increment. With NK = 5 and NB = 8 a set has 2 * (8 + 5) + 2 = 28
    // values: gas 1 to 13, aqueous 14 to 26, temperature 27 and vapour enthalpy 28. The argument s
    // hides the session of the same name.
    double sp(i64 n, i64 s, i64 j) const { return elm.SECPAR(sp_at(n, s, j)); }
    // Uses the layout of the primary variables, NK + 1 per element, which holds once the first
    // call has converted the initial data. Before that call the values lie where ix_initial puts
    // them, which differs when NKIN is smaller than NK.
    double& x(i64 n, i64 k) { return elm.X(ix_prim(n, k)); }
    double& dx(i64 n, i64 k) { return elm.DX(ix_prim(n, k)); }
    double xinc(i64 n, i64 k) const { return elm.XINC(ix_prim(n, k)); }
    // The result is -1 when EOS() returns normally, which includes a failed evaluation reported
    // through STEPFAIL, and 1 when it stops the run. Tests of later calls therefore have to look
    // at STEPFAIL as well.
    int call_eos() {
        return s.call([] { EOS(); });
    }
    // The first call, which must succeed.
    void first() {
        // KC = 0 is what makes this the first call, with header, data conversion and
        // classification. A fatal assertion in here leaves only this helper and not the calling
        // test, so the test body still runs on after a failure.
        prm.KC = 0;
        ASSERT_EQ(call_eos(), -1) << s.report;
        ASSERT_EQ(prm.STEPFAIL, 0) << s.report;
    }
    // A later call (a Newton iteration of the first time step) at X + DX.
    int later(i64 iter = 1) {
        // Clears the report, so has() and comparisons of the whole report see only this call's
        // messages. STEPFAIL, X and DX are left as they are: a test that provokes two failures in
        // a row resets STEPFAIL itself, and increments set earlier still apply.
        prm.KC = 1;
        prm.KCYC = 1;
        prm.ITER = iter;
        s.report.clear();
        return call_eos();
    }
    bool has(const std::string& text) const { return s.report.find(text) != std::string::npos; }
    // A fresh state for the next case of a table.
    void restart() {
        // The order matters: the state is reset first, then U_OUT is attached again and the old
        // messages dropped, and SetUp() then attaches the other two outputs and restores the
        // default data. Options a test set before restart() must be set again.
        reset_state();
        attach_memory_output(U_OUT, &s.report);
        s.report.clear();
        SetUp();
    }
};

// The bound scales with the wanted value, so a wanted 0 demands exactly 0. The tables of
// parameters below rely on this for the entries of an absent phase. A result that is not a number
// fails too, because the comparison is then false.
void expect_rel(double got, double want, double tol, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": got " << got << " want " << want;
}

double sat(double T) {
    double ps = 0;
    SAT(T, ps);
    return ps;
}

// ------------------------------------------------------------- first call

TEST_F(Eos, FirstCallPrintsTheHeader) {
    prm.FE(39) = -1.0;
    // The first index is the component number, so 3 and 4 are the two radionuclides, and the
    // second is the material. The two different values show up in their own columns of the ROCK1
    // line in the header.
    mat.KDIST(3, 1) = 2.5e-3;
    mat.KDIST(4, 1) = 1.0e-4;
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    const std::vector<std::string> lines = {
        " Use diffusion coefficients from data block SELEC.\n\n\f\n ***",
        "\n *                    RADEQ:  EQUATION OF STATE FOR MIXTURES OF WATER/BRINE/RADIONUCLIDE(1)/RADIONUCLIDE(2)/AIR"
        "                    *\n",
        "\n    OPTIONS SELECTED ARE: (NK,NEQ,NPH,NB,NKIN) = (5,6,2,8,5)\n\n",
        "\n                           NK   =  5   - NUMBER OF COMPONENTS\n",
        "\n                           NB   =  8   - NUMBER OF SECONDARY PARAMETERS (OTHER THAN' COMPONENT MASS FRACTIONS)\n",
        "(default is NKIN = NK)\n\n                   For NB = 6, diffusion is \"off\", for NB = 8, diffusion is \"on\"\n\n"
        "    AVAILABLE OPTIONS for (NK,NEQ,NPH,NB):\n",
        "\n                   (4,5,2,6 or 8) - WATER, BRINE, RN1, RN2, NO AIR; NON-ISOTHERMAL;    VARIABLES (P, XB, XRN1, XRN2, T)\n",
        "\n      NKIN = 5    *** ALLOWS INITIALIZATION WITH DIFFERENT SETS OF PRIMARY VARIABLES. ***\n",
        "\n *       # 4  -  RN2          *                              *****************************************************************\n",
        "\n *       # 6  -  HEAT         *\n *                            *\n ****",
        "\n BRINE PROPERTIES\n                  DENSITY = 0.118510E+04 KG/M**3 AT REFERENCE CONDITIONS OF (P,T) = "
        "(0.100000E+06 PA,0.250000E+02 DEG-C)\n                  COEFFICIENTS FOR BRINE VISCOSITY ARE: VCO(I) = "
        "0.481900E+00 -.277400E+00 0.781400E+00\n\n",
        "\n           HALF-LIFE (SECONDS):      -ALL-      0.1000E+11                 0.5000E+10\n",
        "\n INVERSE HENRY CONST.(MOLE/PA):      -ALL-      -.1000E+01                 0.0000E+00\n",
        "\n DISTRIBUTION COEFF. (M**3/KG):      ROCK1      0.2500E-02                 0.1000E-03\n",
        "\n   PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP"
        "  PHASE COMP \n    -1-  -1-    -1-  -2-    -1-  -3-    -1-  -4-    -1-  -5-    -2-  -1-    -2-  -2-    -2-  -3-"
        "    -2-  -4-    -2-  -5- \n  0.00000E+00",
    };
    // Each piece is looked up on its own, with its line breaks and blanks, so the column layout is
    // checked but not the order of the pieces. The last piece has ten phase and component pairs,
    // the order in which the diffusivities are printed.
    for (const auto& l : lines) EXPECT_TRUE(has(l)) << "missing:\n" << l << "\nin:\n" << s.report;
    EXPECT_FALSE(has("NEGATIVE DIFFUSIVITY"));
    EXPECT_FALSE(has("NEGATIVE HALF-LIFE"));
    EXPECT_FALSE(has("NEGATIVE REFERENCE PRESSURE"));
    // the default inverse Henry constant is used although the given value is printed
    EXPECT_EQ(eos.HRN1, 1.2e-10);
    EXPECT_NE(vers.find("      EOS      "), std::string::npos);
}

TEST_F(Eos, HeaderNoticesAndDiffusivitiesFromDiffu) {
    // A negative reference pressure switches the brine corrections off, so the notice must appear
    // and the block of brine properties must not. The negative FE(41) is likewise an option and
    // not an error: it selects mid-point weighting for the decay.
    prm.FE(1) = -1.0;
    prm.FE(41) = -5.0e9;
    prm.DIFFUSET = 1;
    prm.FDDIAG(1, 1) = 2.13e-5;
    // Printed as the ninth of the ten diffusivities, since phase 2 follows the five components of
    // phase 1: 5 + 4 = 9. The sign is kept in the printout and brings up the notice about negative
    // values.
    prm.FDDIAG(2, 4) = -1.0e-9;
    prm.FE(25) = 9.0;  // not used: DIFFU was read
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    EXPECT_TRUE(has(" Use diffusion coefficients from data block DIFFU.\n\n"));
    EXPECT_TRUE(has("\n NEGATIVE REFERENCE PRESSURE OF  -.100000E+01 PA WAS SPECIFIED, THUS BRINE PROPERTIES ARE IDENTICAL"
                    " TO WATER FOR ALL SALINITIES.\n\n"));
    EXPECT_FALSE(has("\n BRINE PROPERTIES\n"));
    EXPECT_TRUE(has("\n  0.21300E-04 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00"
                    "-0.10000E-08 0.00000E+00\n"));
    EXPECT_TRUE(has("\n\n *** A NEGATIVE DIFFUSIVITY HAS BEEN INPUT. ***\n  THE ABSOLUTE VALUE WILL BE USED FOR CALCULATING"
                    " DIFFUSIVE FLUXES WITHOUT MODIFICATION BY TORTUOSITY.\n"));
    EXPECT_TRUE(has("\n *** NEGATIVE HALF-LIFE HAS BEEN INPUT.  WILL USE MID-POINT WEIGHTING SCHEME FOR DECAY OF PARENT AND"
                    " DAUGHTER COMPONENTS. ***\n"));
    // FE(25) is the entry that would land in FDDIAG(1, 1) if the SELEC data were used, as the next
    // test shows. The unchanged 2.13e-5 proves that its 9.0 was not copied over the DIFFU value.
    EXPECT_EQ(prm.FDDIAG(1, 1), 2.13e-5);
}

TEST_F(Eos, DiffusivitiesFromSelec) {
    const int pos[10] = {25, 26, 27, 28, 29, 30, 35, 36, 43, 44};
    // Ten different values, so that two swapped entries of the mapping cannot go unnoticed. FE(35)
    // is seventh and gets 7e-6, FE(43) is ninth and gets 9e-6; these are the two gas diffusivities
    // of the radionuclides in the header line checked at the end.
    for (int i = 0; i < 10; ++i) prm.FE(pos[i]) = (i + 1) * 1.0e-6;
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    const struct {
        int p, k, fe;
    } map[] = {{1, 1, 25}, {1, 2, 26}, {1, 5, 27}, {2, 1, 28}, {2, 2, 29}, {2, 5, 30}, {1, 3, 35}, {2, 3, 36}, {1, 4, 43}, {2, 4, 44}};
    for (const auto& e : map) EXPECT_EQ(prm.FDDIAG(e.p, e.k), prm.FE(e.fe)) << e.p << "," << e.k;
    EXPECT_TRUE(has("GAS PHASE DIFFUSIVITY (M**2/S):      -ALL-      0.7000E-05                 0.9000E-05\n"));
    EXPECT_TRUE(has("AQ. PHASE DIFFUSIVITY (M**2/S):      -ALL-      0.8000E-05                 0.1000E-04\n"));
}

TEST_F(Eos, MaterialsWithoutCurvesReceiveTheDefaults) {
    prm.NM = 2;
    mat.MAT(2).set("ROCK2");
    prm.IRPDEF = 7;
    prm.ICPDEF = 3;
    for (i64 i = 1; i <= 7; ++i) {
        prm.RPDEF(i) = 0.1 * i;
        prm.CPDEF(i) = 0.01 * i;
    }
    // material 1 has no curves of its own; material 2 has a relative
    // permeability and keeps its capillary type 0
    mat.IRP(2) = 6;
    mat.RP(1, 2) = 0.25;
    mat.ICP(2) = 0;
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    EXPECT_EQ(mat.IRP(1), 7);
    EXPECT_EQ(mat.ICP(1), 3);
    for (i64 i = 1; i <= 7; ++i) {
        EXPECT_EQ(mat.RP(i, 1), 0.1 * i);
        EXPECT_EQ(mat.CP(i, 1), 0.01 * i);
    }
    // Defaults are given to a material as a whole. Material 2 has a relative permeability of its
    // own, so neither the default capillary type 3 nor the default parameters are filled in,
    // although its capillary entries are all zero.
    EXPECT_EQ(mat.IRP(2), 6);
    EXPECT_EQ(mat.ICP(2), 0);
    EXPECT_EQ(mat.RP(1, 2), 0.25);
    EXPECT_EQ(mat.CP(1, 2), 0.0);
}

TEST_F(Eos, SaturatedStartGivenByTemperature) {
    // A first value as small as 100 is taken as a temperature instead of a pressure. The pressure
    // becomes the saturation pressure at 100 degrees, and the sixth value, 55, is replaced by 100.
    // The fifth value 10.5 is a gas saturation of 0.5 plus 10.
    element(1, "A1  1", {100.0, 0.0, 0.0, 0.0, 10.5, 55.0});
    first();
    // The loose check ties the result to the known boiling pressure, independent of the code; the
    // exact one shows that the value comes from SAT unchanged. PLAST and TLAST must hold the
    // converted values and not the ones that were read.
    EXPECT_NEAR(x(1, 1), 1.0133e5, 10.0);
    EXPECT_EQ(x(1, 1), sat(100.0));
    EXPECT_EQ(x(1, 6), 100.0);
    EXPECT_EQ(elm.PLAST(1), x(1, 1));
    EXPECT_EQ(elm.TLAST(1), 100.0);
    EXPECT_EQ(sp(1, 1, 1), 0.5);
    EXPECT_EQ(sp(1, 1, prm.NSEC - 1), 100.0);
}

TEST_F(Eos, ShortFormatInitialDataAreSpread) {
    // (P, XB, X or S+10, T) with NK = 5, NKIN = 3
    sizes(5, 6, 8, 3);
    // Each element takes 4 values on input and 6 afterwards. Element 2 is read from positions 5 to
    // 8, while element 1 ends up in 1 to 6, so spreading element 1 first would destroy the start
    // of element 2. The test needs two elements to notice that.
    element(1, "A1  1", {2.0e5, 0.1, 10.5, 60.0});
    element(2, "A1  2", {3.0e5, 0.2, 1.0e-6, 40.0});
    first();
    const double want1[6] = {2.0e5, 0.1, 0, 0, 10.5, 60.0}, want2[6] = {3.0e5, 0.2, 0, 0, 1.0e-6, 40.0};
    for (i64 k = 1; k <= 6; ++k) {
        EXPECT_EQ(x(1, k), want1[k - 1]) << k;
        EXPECT_EQ(x(2, k), want2[k - 1]) << k;
    }
    EXPECT_EQ(sp(1, 1, 1), 0.5);
    EXPECT_EQ(sp(2, 1, 1), 0.0);
    EXPECT_TRUE(has("(NK,NEQ,NPH,NB,NKIN) = (5,6,2,8,3)"));
}

TEST_F(Eos, ShortFormatWithoutAir) {
    // Three values per element become five, and three elements make the old and new ranges overlap
    // more than once. The set has 2 * (8 + 4) + 2 = 26 parameters here, so the temperature is
    // number 25 and not 27.
    sizes(4, 5, 8, 2);
    element(1, "A1  1", {2.0e5, 0.1, 60.0});
    element(2, "A1  2", {3.0e5, 0.2, 40.0});
    element(3, "A1  3", {4.0e5, 0.3, 30.0});
    first();
    const double want[3][5] = {{2.0e5, 0.1, 0, 0, 60.0}, {3.0e5, 0.2, 0, 0, 40.0}, {4.0e5, 0.3, 0, 0, 30.0}};
    for (i64 n = 1; n <= 3; ++n)
        for (i64 k = 1; k <= 5; ++k) EXPECT_EQ(x(n, k), want[n - 1][k - 1]) << n << "," << k;
    EXPECT_EQ(prm.NSEC, 26);
    EXPECT_EQ(sp(3, 1, prm.NSEC - 1), 30.0);
}

TEST_F(Eos, TwoPhaseInitialPressureBelowSaturation) {
    const double psat = sat(80.0);
    // The two elements lie on either side of the tolerance. The first is short of saturation by
    // 1e-10 of it and is raised with a message; the second is short by 5e-13, which passes as
    // rounding and leaves the given pressure untouched.
    element(1, "TP  1", {0.9999999999 * psat, 0.0, 0.0, 0.0, 10.5, 80.0});
    element(2, "TP  2", {0.9999999999995 * psat, 0.0, 0.0, 0.0, 10.5, 80.0});
    first();
    EXPECT_EQ(x(1, 1), psat);
    EXPECT_EQ(x(2, 1), 0.9999999999995 * psat);
    const std::string msg = wr_text(Layout("(' TWO-PHASE CONDITIONS SPECIFIED AT ELEMENT *',A5,'* ARE ERRONEOUS',/,' AT T = ',"
                                           "E12.6,' DEG-C SATURATION',' PRESSURE PSAT = ',E20.13,' PA EXCEEDS TOTAL PRESSURE"
                                           " P = ',E20.13,' PA',/,' ACTION TAKEN: SET P = PSAT   ---   EXECUTION CONTINUES',/)"),
                                    Text<5>("TP  1"), 80.0, psat, 0.9999999999 * psat);
    EXPECT_TRUE(has(msg)) << s.report;
    EXPECT_TRUE(has(" AT T = 0.800000E+02 DEG-C SATURATION PRESSURE PSAT = "));
    EXPECT_FALSE(has("ELEMENT *TP  2*"));
}

TEST_F(Eos, InitialClassificationOfSinglePhaseData) {
    // liquid when PSAT <= P - Pair - Prn1 - Prn2, gas otherwise
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 1.0e-6, 20.0});
    element(2, "GAS 1", {1.0e3, 0.0, 0.0, 0.0, 0.5, 20.0});
    element(3, "GAS 2", {1.0e5, 0.0, 0.0, 0.0, 0.5, 150.0});
    prm.MOP(5) = 7;
    first();
    // For LIQ 1 the dissolved air has a mole fraction near 6.2e-7 and a partial pressure of about
    // 6.2e3 Pa. That leaves some 9.4e4 Pa, far above the 2.3e3 Pa of saturation at 20 degrees, so
    // it is liquid. An air fraction of 0.5, read as dissolved in liquid, exceeds the total
    // pressure by itself and gives gas.
    EXPECT_EQ(sp(1, 1, 1), 0.0);
    EXPECT_EQ(sp(2, 1, 1), 1.0);
    EXPECT_EQ(sp(3, 1, 1), 1.0);
    // the partial pressures of the initial classification
    EXPECT_TRUE(has(" at *LIQ 1*  Pa=0.6221"));
    EXPECT_TRUE(has("  Psat=0.233"));
}

TEST_F(Eos, InitialFifthVariableFromFiveToTenStopsAsGasDisappearing) {
    // The gas saturation is the fifth variable less 10, so these values mean -5, -2.5 and 0. On
    // the first call 5.0 already counts as two-phase, unlike in phase_state() during a
    // re-evaluation, where exactly 5.0 is still a single-phase fraction.
    for (double v5 : {5.0, 7.5, 10.0}) {
        restart();
        element(1, "BAD 1", {1.0e5, 0.0, 0.0, 0.0, v5, 20.0});
        EXPECT_EQ(call_eos(), 1) << v5;
        EXPECT_TRUE(has(" $$$$$$$$$$$$$ GAS PHASE DISAPPEARS AT ELEMENT *BAD 1*  $$$$$      SG = ")) << v5 << s.report;
        EXPECT_TRUE(has("\n !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!! CHECK INCON FORMAT AND ASSIGNMENTS OF NK AND NKIN.\n"
                        " ---------- STOP EXECUTION ----------\n"));
    }
}

TEST_F(Eos, InitialFullGasSaturationStopsAsLiquidDisappearing) {
    element(1, "BAD 1", {1.0e5, 0.0, 0.0, 0.0, 11.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has(" $$$$$$$$$$ LIQUID PHASE DISAPPEARS AT ELEMENT *BAD 1*  $$$$$      SG = 0.100000E+01\n !!!!!! ERRONEOUS"));
}

TEST_F(Eos, InitialPhaseChangeOfSinglePhaseDataStops) {
    // classified as gas by the air fraction taken as a liquid one, the gas
    // holds vapour far above the saturation pressure: liquid evolves, and the
    // message is printed on the first call whatever MOP(5) says
    element(1, "OK  1", {1.0e5, 0.0, 0.0, 0.0, 1.0e-6, 20.0});
    // The water share in moles is (0.5 / 18) / (0.5 / 18 + 0.5 / 28.96), about 0.62, so the vapour
    // pressure is about 6.2e4 Pa against 2.3e3 Pa at saturation. A phase change on the first call
    // means inconsistent input and stops the run.
    element(2, "GAS 1", {1.0e5, 0.0, 0.0, 0.0, 0.5, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has(" $$$$$$$$$$$$$ LIQUID PHASE EVOLVES AT ELEMENT *GAS 1*  $$$$$      PS = 0.6")) << s.report;
    EXPECT_TRUE(has("  PSAT = 0.233"));
    EXPECT_TRUE(has("\n !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!!"));
    EXPECT_FALSE(has("*OK  1*"));
}

TEST_F(Eos, InitialSaturationFailureIsAnInputError) {
    element(1, "OK  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    // The first value 0.5 is again taken as a temperature, which is why SAT complains about 0.5
    // and not about the 20 degrees in sixth place. On the first call such a failure ends the run
    // with code 1; on a later call it would only set STEPFAIL.
    element(2, "COLD1", {0.5, 0.0, 0.0, 0.0, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has(" TEMPERATURE = 0.500000E+00  OUT OF RANGE IN SAT \n"
                    " +++++++++   CANNOT FIND PARAMETERS AT ELEMENT *COLD1*          XX(M) = 0.500000E+00 0.000000E+00"
                    " 0.000000E+00 0.000000E+00\n 0.000000E+00 0.200000E+02\n"
                    " !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!!"))
        << s.report;
}

TEST_F(Eos, UnsupportedOptionsAndMolarMassesAreRejected) {
    sizes(5, 6, 7);
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has("\n !!!!!! RADEQ CANNOT RUN WITH (NK,NEQ,NPH,NB,NKIN) = (5,6,2,7,5) !!!!!!\n")) << s.report;

    restart();
    // NKIN may be NK or NK - 2, so 3 would do for five components and 2 does not. The element gets
    // only three values because the loader's layout follows the rejected NKIN.
    sizes(5, 6, 8, 2);
    element(1, "A1  1", {1.0e5, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has("(NK,NEQ,NPH,NB,NKIN) = (5,6,2,8,2) !!!!!!"));

    restart();
    prm.FE(42) = 0.0;
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has("REQUIRES POSITIVE MOLECULAR WEIGHTS (FE(34) AND FE(42))"));

    // brine reference conditions where liquid water has no properties
    restart();
    prm.FE(1) = 1.0e5;
    prm.FE(2) = 400.0;
    prm.FE(3) = 1200.0;
    element(1, "A1  1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has(" TEMPERATURE = 0.400000E+03  OUT OF RANGE IN COWAT\n\n !!!!!! THE BRINE REFERENCE CONDITIONS")) << s.report;
    EXPECT_EQ(save, "") << "SAVE only ever receives a complete restart file";
}

// ----------------------------------------------------- secondary parameters

TEST_F(Eos, SinglePhaseLiquidSets) {
    smooth_curves();
    mat.TORT(1) = 0.0;
    prm.MOP(5) = 6;
    const double P = 5.0e5, XB = 0.2, X1 = 1.0e-6, X2 = 1.0e-7, XA = 1.0e-6, T = 60.0;
    element(1, "LIQ 1", {P, XB, X1, X2, XA, T}, 1, 0.25);
    first();
    // increments: relative for P and T, absolute for the fractions
    EXPECT_EQ(xinc(1, 1), 1.0e-10 + P * 1.0e-8);
    EXPECT_EQ(xinc(1, 2), 1.0e-8);
    EXPECT_EQ(xinc(1, 5), 1.0e-8);
    EXPECT_EQ(xinc(1, 6), 1.0e-10 + T * 1.0e-8);

    double dw, uw, vw, dv, uv;
    COWAT(T, P, dw, uw);
    const double psat = sat(T);
    VISW(T, P, psat, vw);
    SUPST(T, psat, dv, uv);
    const double HA = henry_air(XB);
    double xa, x1, x2;
    liquid_mole_fractions(XA, X1, X2, xa, x1, x2);
    // The gas that would be in equilibrium with the liquid is built up here: the dissolved mole
    // fractions divided by the inverse Henry constants give partial pressures, the ideal gas law
    // turns these into densities, and the vapour is taken at saturation. Only the mass fractions
    // of this gas end up in the sets.
    const double rt = (T + 273.15) * 8314.56;
    const double da = 28.96 * (xa / HA) / rt, d1 = 237.0 * (x1 / 1.2e-10) / rt, d2 = 233.0 * (x2 / 1.1e-10) / rt;
    const double rhog = dv + da + d1 + d2;
    const double rhol = 1.0 / (XB / (eos.RB * dw) + (1 - XB) / dw);
    // The order of a phase block is saturation, relative permeability, viscosity, density,
    // enthalpy, capillary pressure, diffusion strength, diffusion factor, then water, brine, the
    // two radionuclides and air. The absent gas has zero density and a viscosity of 1, yet real
    // mass fractions.
    const double gas[13] = {0, 0, 1, 0, 0, 0, 0, 1, 1 - (da + d1 + d2) / rhog, 0, d1 / rhog, d2 / rhog, da / rhog};
    const double liq[13] = {1, 1, brine_viscosity(vw, XB), rhol, uw + P / dw, 0, rhol * std::cbrt(0.25) * 0.25, 1,
                            1 - XA - XB - X1 - X2, XB, X1, X2, XA};
    for (int j = 0; j < 13; ++j) {
        expect_rel(sp(1, 1, j + 1), gas[j], 1e-13, "gas " + std::to_string(j + 1));
        expect_rel(sp(1, 1, 13 + j + 1), liq[j], 1e-13, "liquid " + std::to_string(j + 1));
    }
    EXPECT_EQ(sp(1, 1, 27), T);
    // the enthalpy of water vapour at saturation, which diffusing vapour carries
    expect_rel(sp(1, 1, 28), uv + psat / dv, 1e-13, "vapour enthalpy");
    // set 6 has the air fraction raised, set 7 the temperature
    EXPECT_EQ(sp(1, 6, 13 + 13), XA + 1.0e-8);
    EXPECT_EQ(sp(1, 7, 27), T + xinc(1, 6));
    EXPECT_TRUE(has("\n * liq * 0.")) << s.report;
}

TEST_F(Eos, SinglePhaseGasSets) {
    smooth_curves();
    mat.TORT(1) = 0.7;
    prm.TEXP = 1.8;
    const double P = 1.0e5, XB = 0.01, X1 = 1.0e-8, X2 = 1.0e-9, XA = 0.5, T = 150.0;
    element(1, "GAS 1", {P, XB, X1, X2, XA, T});
    first();
    ASSERT_EQ(sp(1, 1, 1), 1.0);
    const double ps = sp(1, 1, 13 + 5);  // kept in the aqueous H slot
    // PP7R reads this value as the start of its iteration and overwrites it with the root. It is
    // deliberately not the value kept by EOS(), so the agreement below shows that the root does
    // not depend on the start.
    double ps2 = 5.0e4, dv, uv;
    PP7R(P, T, XA, X1, X2, ps2, dv, uv);
    expect_rel(ps, ps2, 1e-10, "PS");  // both within the iteration's tolerance
    // The pressure left after the vapour is shared out by moles: each mass fraction over its molar
    // mass, divided by the sum of the three. Air has 0.5 / 28.96 = 0.0173 of that sum and the
    // radionuclides almost nothing.
    const double D2 = XA / 28.96 + X2 / 233.0 + X1 / 237.0;
    const double pa = (P - ps) * (XA / 28.96) / D2, p1 = (P - ps) * (X1 / 237.0) / D2, p2 = (P - ps) * (X2 / 233.0) / D2;
    const double rt = (T + 273.15) * 8314.56;
    const double rhog = dv + (28.96 * pa + 237.0 * p1 + 233.0 * p2) / rt;
    double vg, dw, uw, pc;
    VISCO(T, P, XA, dv, vg);
    COWAT(T, P, dw, uw);
    // The capillary pressure of the absent liquid is taken at a liquid saturation of 1e-6 and not
    // at 0. It is stored in the liquid block although the relative permeability there is 0.
    PCAP(1.0e-6, T, pc, 1);
    // With a tortuosity of 0.7 given, the strength is just density times 0.7 times porosity. The
    // eighth entry corrects the diffusivity for pressure and temperature: at 1e5 Pa and 150
    // degrees it is (423.15 / 273.15) to the power 1.8, about 2.2. The tolerance is wider than for
    // the liquid because the vapour pressure is iterated.
    const double gas[13] = {1, 1, vg, rhog, P / rhog + uv * (1 - XA) + 733.0 * T * XA, 0, rhog * 0.7 * 0.3,
                            (1.0e5 / P) * std::pow((T + 273.15) / 273.15, 1.8), 1 - XA - XB - X1 - X2, XB, X1, X2, XA};
    for (int j = 0; j < 13; ++j) expect_rel(sp(1, 1, j + 1), gas[j], 1e-10, "gas " + std::to_string(j + 1));
    double XL[3], xm[3];
    liquid_in_equilibrium(henry_air(XB), pa, p1, p2, XL[0], XL[1], XL[2], xm[0], xm[1], xm[2]);
    const double liq[13] = {0, 0, 1, dw, ps, pc, 0, 1, 1 - XL[0] - XL[1] - XL[2] - XB, XB, XL[1], XL[2], XL[0]};
    for (int j = 0; j < 13; ++j) expect_rel(sp(1, 1, 13 + j + 1), liq[j], 1e-10, "liquid " + std::to_string(j + 1));
    // the vapour enthalpy at its partial pressure
    expect_rel(sp(1, 1, 28), uv + ps2 / dv, 1e-10, "vapour enthalpy");
}

TEST_F(Eos, GasVapourPressureStartsFromTheValueOfThePreviousCall) {
    // the vapour partial pressure kept in the H slot of the aqueous block is
    // the start of the next call's iteration: the kept root needs the fewest
    // vapour evaluations, a poorer value there costs more
    element(1, "GAS 1", {1.0e5, 0.01, 1.0e-8, 1.0e-9, 0.5, 150.0});
    first();
    ASSERT_EQ(sp(1, 1, 1), 1.0);
    const double ps = sp(1, 1, 13 + 5);
    auto supst_calls_of_a_later_call = [&] {
        // The counter runs on over the whole session, so only the difference between before and
        // after belongs to this call. No other SUPST call may come in between.
        const i64 before = reg.calls[int(Routine::SUPST)];
        EXPECT_EQ(later(), -1);
        EXPECT_EQ(prm.STEPFAIL, 0);
        return reg.calls[int(Routine::SUPST)] - before;
    };
    const i64 near = supst_calls_of_a_later_call();
    // every set: two Newton steps of two evaluations each, then the accepted one
    EXPECT_EQ(near, 7 * 5);
    expect_rel(sp(1, 1, 13 + 5), ps, 1e-10, "same root");
    elm.SECPAR(sp_at(1, 1, 13 + 5)) = 0.2 * ps;
    const i64 far = supst_calls_of_a_later_call();
    EXPECT_GT(far, near);
    expect_rel(sp(1, 1, 13 + 5), ps, 1e-10, "same root from the poorer start");
}

TEST_F(Eos, GasWithoutNonCondensibles) {
    // With nothing but vapour the partial pressure must come out as the total pressure, and the
    // three shares of the other components as 0, although the sum that divides them is 0 as well.
    element(1, "GAS 1", {2.0e5, 0.0, 0.0, 0.0, 0.0, 250.0});
    prm.MOP(5) = 6;
    first();
    ASSERT_EQ(sp(1, 1, 1), 1.0);
    EXPECT_EQ(eos.PAIR, 0.0);
    EXPECT_EQ(eos.PRN1, 0.0);
    EXPECT_EQ(eos.PRN2, 0.0);
    expect_rel(sp(1, 1, 18), 2.0e5, 1e-12, "PS = P");
    EXPECT_EQ(sp(1, 1, 13 + 9), 1.0);  // pure water liquid in equilibrium
    EXPECT_TRUE(has("\n * gas * 0.00000E+000.00000E+000.00000E+000.00000E+000.00000E+000.00000E+000.20000E+06"));
}

TEST_F(Eos, TwoPhaseSets) {
    smooth_curves();
    mat.TORT(1) = 0.0;
    const double P = 2.0e5, XB = 0.1, X1 = 1.0e-6, X2 = 1.0e-7, SG = 0.4, T = 90.0;
    element(1, "TWO 1", {P, XB, X1, X2, 10.0 + SG, T}, 1, 0.2);
    first();
    EXPECT_EQ(xinc(1, 5), 1.0e-8);
    const double psat = sat(T);
    double dw, uw, dv, uv, vw, vg, krl, krg, pc;
    COWAT(T, P, dw, uw);
    SUPST(T, psat, dv, uv);
    const double HA = henry_air(XB);
    // In the two-phase state the fifth variable holds the saturation, so the dissolved air is not
    // given. It follows from the pressure that saturation and the radionuclides leave over, and
    // both phase blocks take their air fraction from it.
    const double xal = air_two_phase(P, psat, X1, X2, HA);
    double xa, x1, x2;
    liquid_mole_fractions(xal, X1, X2, xa, x1, x2);
    const double rt = (T + 273.15) * 8314.56;
    const double da = 28.96 * (xa / HA) / rt, d1 = 237.0 * (x1 / 1.2e-10) / rt, d2 = 233.0 * (x2 / 1.1e-10) / rt;
    const double rhog = dv + da + d1 + d2, xga = da / rhog;
    VISW(T, P, psat, vw);
    VISCO(T, P, xga, dv, vg);
    RELP(SG, krl, krg, 1);
    PCAP(1 - SG, T, pc, 1);
    const double rhol = brine_density(dw, XB);
    // Saturation to the power 10/3 times the cube root of the porosity 0.2, used when no
    // tortuosity is given. For S = 0.4 this is 0.064 times 0.431, about 0.0276; the porosity
    // enters once more in the tables below.
    auto tau = [](double S) { return S * S * S * std::cbrt(S * 0.2); };
    const double gas[13] = {SG, krg, vg, rhog, P / rhog + uv * (1 - xga) + 733.0 * T * xga, 0, rhog * tau(SG) * 0.2, 1,
                            1 - xga - (d1 + d2) / rhog, 0, d1 / rhog, d2 / rhog, xga};
    const double liq[13] = {1 - SG, krl, brine_viscosity(vw, XB), rhol, uw + P / dw, pc, rhol * tau(1 - SG) * 0.2, 1,
                            1 - XB - xal - X1 - X2, XB, X1, X2, xal};
    for (int j = 0; j < 13; ++j) {
        expect_rel(sp(1, 1, j + 1), gas[j], 1e-13, "gas " + std::to_string(j + 1));
        expect_rel(sp(1, 1, 13 + j + 1), liq[j], 1e-13, "liquid " + std::to_string(j + 1));
    }
    expect_rel(sp(1, 1, 28), uv + psat / dv, 1e-13, "vapour enthalpy");
    // set 6: the gas saturation raised by DFAC
    EXPECT_EQ(sp(1, 6, 1), (10.0 + SG + 1.0e-8) - 10.0);
}

TEST_F(Eos, TwoPhasePressureRaisedToSaturation) {
    element(1, "TWO 1", {2.0e5, 0.0, 0.0, 0.0, 10.4, 90.0});
    first();
    const double psat = sat(90.0);
    // The iterate is 0.91 of the saturation pressure and is lifted to it. The correction goes into
    // DX while X stays, so X + DX equals the new pressure. Unlike on the first call, nothing is
    // printed.
    x(1, 1) = 0.9 * psat;
    dx(1, 1) = 0.01 * psat;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(eos.XX(1), psat);
    EXPECT_EQ(dx(1, 1), psat - 0.9 * psat);
    EXPECT_EQ(s.report, "");
}

TEST_F(Eos, DiffusionStrengthVanishesWithSaturation) {
    // without a tortuosity factor the strength goes as S^(10/3)
    element(1, "TWO 1", {2.0e5, 0.0, 0.0, 0.0, 10.0 + 1.0e-3, 90.0}, 1, 0.2);
    element(2, "TWO 2", {2.0e5, 0.0, 0.0, 0.0, 10.0 + 2.0e-3, 90.0}, 1, 0.2);
    first();
    // The strength is divided by the gas density, which leaves the saturation factor alone.
    // Doubling the saturation must then raise it by 2 to the power 10/3, about 10.08.
    const double r = (sp(2, 1, 7) / sp(2, 1, 4)) / (sp(1, 1, 7) / sp(1, 1, 4));
    EXPECT_NEAR(r, std::pow(2.0, 10.0 / 3.0), 1e-9);
    EXPECT_LT(sp(1, 1, 7), 1e-10);
}

TEST_F(Eos, SixParametersPerPhaseWithoutDiffusion) {
    sizes(5, 5, 6);
    // Marks the array before the first call, so that a write past the sets can be seen. Six sets
    // of 24 parameters fill 144 places, and number 145 must still hold the mark. XINC(6) is marked
    // for the same reason.
    for (i64 j = 1; j <= 200; ++j) elm.SECPAR(j) = -77.0;
    element(1, "LIQ 1", {1.0e5, 0.1, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    elm.XINC(6) = -5.0;
    first();
    EXPECT_EQ(prm.NSEC, 24);
    // gas block 1..11, aqueous 12..22, T 23, vapour enthalpy 24
    EXPECT_EQ(sp(1, 1, 12), 1.0);
    EXPECT_EQ(sp(1, 1, 12 + 5), 0.0);          // PC
    EXPECT_EQ(sp(1, 1, 12 + 6 + 1), 0.1);      // brine fraction
    EXPECT_EQ(sp(1, 1, 12 + 6 + 4), 1.0e-6);   // air fraction
    EXPECT_EQ(sp(1, 1, 23), 20.0);
    {
        double dv = 0, uv = 0;
        const double psat = sat(20.0);
        SUPST(20.0, psat, dv, uv);
        expect_rel(sp(1, 1, 24), uv + psat / dv, 1e-13, "vapour enthalpy");
    }
    // isothermal: five increment sets, none varies T, XINC(6) untouched
    for (i64 s2 = 2; s2 <= 6; ++s2) EXPECT_EQ(sp(1, s2, 23), 20.0);
    EXPECT_EQ(elm.XINC(6), -5.0);
    EXPECT_EQ(elm.SECPAR(6 * 24 + 1), -77.0) << "nothing written beyond the element's sets";
}

TEST_F(Eos, LiquidWithoutAir) {
    sizes(4, 5, 8);
    prm.MOP(5) = 6;
    element(1, "LIQ 1", {1.0e5, 0.0, 1.0e-6, 1.0e-7, 30.0});
    first();
    ASSERT_EQ(prm.NSEC, 26);
    EXPECT_EQ(eos.PAIR, 0.0);
    EXPECT_EQ(sp(1, 1, 25), 30.0);
    // gas block fractions: vapour and the radionuclides only
    EXPECT_NEAR(sp(1, 1, 9) + sp(1, 1, 11) + sp(1, 1, 12), 1.0, 1e-15);
    EXPECT_EQ(sp(1, 1, 10), 0.0);
    EXPECT_GT(sp(1, 1, 11), 0.0);
    // the temperature is the fifth variable: relative increment
    EXPECT_EQ(xinc(1, 5), 1.0e-10 + 30.0 * 1.0e-8);
    EXPECT_EQ(sp(1, 6, 25), 30.0 + xinc(1, 5));
}

// The numerical derivative of every secondary parameter by every primary
// variable (set s minus set 1 over the increment) is finite and agrees with
// a central difference of set 1 over a wider step.
struct DerivCase {
    const char* name;
    i64 nk, neq;
    double x[6];
    double h[6];  // central-difference steps
};

// Found by the test library through the type of its argument. Without it the library would print
// the bytes of the struct when a case fails.
void PrintTo(const DerivCase& c, std::ostream* os) { *os << c.name; }

class EosDerivative : public Eos, public ::testing::WithParamInterface<DerivCase> {};

TEST_P(EosDerivative, ForwardQuotientsAgreeWithCentralDifferences) {
    const DerivCase& c = GetParam();
    sizes(c.nk, c.neq, 8);
    smooth_curves();
    mat.TORT(1) = 0.0;
    prm.TEXP = 1.8;
    const i64 nk1 = c.nk + 1, neq = c.neq;
    auto vals = [&](int shift_k, double h) {
        std::vector<double> v(c.x, c.x + nk1);
        if (shift_k > 0) v[shift_k - 1] += h;
        return v;
    };
    auto put = [&](i64 n, const std::vector<double>& v) {
        elm.ELEM(n).set("E" + std::to_string(n));
        elm.MATERIAL(n) = 1;
        elm.POROSITY(n) = 0.25;
        // Writes with NK + 1 values per element directly, which agrees with the loader's layout
        // only because NKIN equals NK in all these cases.
        for (i64 k = 1; k <= nk1; ++k) elm.X((n - 1) * nk1 + k) = v[k - 1];
        prm.NEL = prm.NELA = std::max(prm.NEL, n);
    };
    put(1, vals(0, 0));
    // Element 1 is the base state; variable k has its raised copy in element 2k and its lowered
    // copy in 2k + 1, so six equations need 13 elements. One first() call then evaluates all of
    // them.
    for (i64 k = 1; k <= neq; ++k) {
        put(2 * k, vals(int(k), c.h[k - 1]));
        put(2 * k + 1, vals(int(k), -c.h[k - 1]));
    }
    first();
    auto state_of = [](double sg) { return sg == 0.0 ? 0 : sg == 1.0 ? 1 : 2; };
    // A step h that crossed a phase boundary would compare different formulas, and the quotients
    // would say nothing about the derivative. New cases need steps small enough to pass this
    // check.
    for (i64 n = 2; n <= prm.NEL; ++n)
        ASSERT_EQ(state_of(sp(n, 1, 1)), state_of(sp(1, 1, 1))) << c.name << ": same phase state needed";
    const i64 nsec = prm.NSEC;
    for (i64 k = 1; k <= neq; ++k) {
        const double inc = xinc(1, k), h = c.h[k - 1];
        for (i64 j = 1; j <= nsec; ++j) {
            const double f1 = sp(1, 1, j), fp = sp(2 * k, 1, j), fm = sp(2 * k + 1, 1, j);
            const double fwd = (sp(1, k + 1, j) - f1) / inc;
            ASSERT_TRUE(std::isfinite(fwd)) << c.name << " j=" << j << " k=" << k;
            // error budget of the comparison: the truncation of the forward
            // quotient (curvature times inc/2; the absolute increments of small
            // mass fractions are not small relative to them), that of the
            // central difference, and the rounding of all three quotients
            const double ctr = (fp - fm) / (2 * h);
            const double curv = (fp - 2 * f1 + fm) / (h * h);
            const double eps8 = 8 * 2.2e-16 * std::fabs(f1);
            // The rounding part dominates for large parameters with small increments. For the
            // liquid's pressure, inc is 5e-3 and h is 5, so a parameter of size 1 may differ by
            // about 1.8e-15 * 200, or 3.5e-13, from this term alone.
            const double tol = std::fabs(curv) * inc + 1e-4 * std::fabs(ctr) + eps8 * (1 / inc + 1 / h + inc / (h * h)) + 1e-300;
            EXPECT_LE(std::fabs(fwd - ctr), tol) << c.name << ": d SECPAR(" << j << ") / d X(" << k << "): forward " << fwd
                                                  << " central " << ctr << " curvature " << curv << " value " << f1;
        }
    }
}

// The pressure steps are 1e-5 of the pressure; the others are fitted to the size of each variable.
// Entries of 0 in the last place are never used, because the loop ends at NEQ. The names become
// part of the test names and may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PhaseStates, EosDerivative,
    ::testing::Values(DerivCase{"liquid", 5, 6, {5.0e5, 0.2, 1.0e-6, 1.0e-7, 1.0e-6, 60.0}, {5.0, 1e-5, 1e-8, 1e-9, 1e-8, 1e-4}},
                      DerivCase{"gas", 5, 6, {1.0e5, 0.01, 1.0e-8, 1.0e-9, 0.5, 150.0}, {1.0, 1e-5, 1e-10, 1e-11, 1e-5, 1e-4}},
                      // hot enough for the absent liquid to come from the nearest valid liquid state
                      DerivCase{"hot_gas", 5, 6, {1.0e5, 0.01, 1.0e-8, 1.0e-9, 0.5, 340.0}, {1.0, 1e-5, 1e-10, 1e-11, 1e-5, 1e-4}},
                      DerivCase{"two_phase", 5, 6, {2.0e5, 0.1, 1.0e-6, 1.0e-7, 10.4, 90.0}, {2.0, 1e-5, 1e-8, 1e-9, 1e-5, 1e-4}},
                      DerivCase{"liquid_noair", 4, 5, {3.0e5, 0.05, 1.0e-6, 1.0e-7, 45.0, 0}, {3.0, 1e-5, 1e-8, 1e-9, 1e-4, 0}},
                      DerivCase{"two_phase_isothermal", 5, 5, {2.0e5, 0.1, 1.0e-6, 1.0e-7, 10.4, 90.0}, {2.0, 1e-5, 1e-8, 1e-9, 1e-5, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- later calls

TEST_F(Eos, LaterCallsTreatActiveElementsOnly) {
    element(1, "ACT 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    element(2, "BND 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    // Must follow the element() calls, which would raise NELA again. Element 2 then takes part in
    // the first call but in no later one.
    prm.NELA = 1;
    first();
    const double rho2 = sp(2, 1, 17);
    x(1, 6) = 30.0;
    x(2, 6) = 30.0;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(sp(1, 1, 27), 30.0);
    EXPECT_EQ(sp(2, 1, 27), 20.0) << "inactive elements keep the first-call sets";
    EXPECT_EQ(sp(2, 1, 17), rho2);
}

TEST_F(Eos, IterateUsesXPlusDxAndClampsNegativeFractions) {
    element(1, "LIQ 1", {1.0e5, 0.1, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    first();
    dx(1, 1) = 2.0e4;
    // The iterate would be 0.1 - 0.3 = -0.2. It is set to 0 and DX is rewritten to -0.1, so that X
    // + DX is again the value that was used; the same holds for the radionuclide and the air.
    dx(1, 2) = -0.3;   // XB below zero
    dx(1, 3) = -2e-6;  // XRN1 below zero
    dx(1, 5) = -5e-6;  // air below zero: clamped on set 1
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(eos.XX(1), 1.2e5);
    EXPECT_EQ(eos.XX(2), 0.0);
    EXPECT_EQ(eos.XX(3), 0.0);
    EXPECT_EQ(eos.XX(5), 0.0);
    EXPECT_EQ(dx(1, 2), -0.1);
    EXPECT_EQ(dx(1, 3), -1.0e-6);
    EXPECT_EQ(dx(1, 5), -1.0e-6);
    EXPECT_EQ(sp(1, 1, 13 + 10), 0.0);
    EXPECT_EQ(sp(1, 1, 13 + 13), 0.0);
    EXPECT_EQ(s.report, "");
    // with ITER = 0 the increments are not added
    ASSERT_EQ(later(0), -1);
    EXPECT_EQ(eos.XX(1), 1.0e5);
}

TEST_F(Eos, NegativeLiquidWaterIsCounted) {
    element(1, "LIQ 1", {1.0e5, 0.6, 0.0, 0.0, 0.0, 20.0});
    element(2, "LIQ 2", {1.0e5, 0.6, 0.0, 0.0, 0.0, 20.0});
    first();
    dx(1, 2) = 0.5;  // XB = 1.1
    dx(2, 2) = 0.5;
    prm.MOP(5) = 1;
    ASSERT_EQ(later(), -1);
    // Counted once for each element and not for each of its seven sets. Brine of 1.1 leaves -0.1
    // for the water, which is not a failure: the call goes on and the warning is printed only when
    // MOP(5) is above 0.
    EXPECT_EQ(eos.NEGWAT, 2);
    EXPECT_EQ(s.report,
              "\n WWWWWW  RADEQ WARNING.  H2O MASS FRACTION IN THE LIQUID WAS LESS THAN ZERO IN    2 GRID BLOCKS. WWWWWW\n"
              "      ( THE SUM OF AIR, BRINE AND RADIONUCLIDE MASS FRACTIONS MUST BE LESS THAN OR EQUAL TO ONE. )\n\n");
    prm.MOP(5) = 0;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(s.report, "");
}

TEST_F(Eos, PressureOutOfBoundsIsRejectedBeforeAnyProperty) {
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    dx(1, 1) = -2.0e8 - 1.0e5;
    // The unchanged count of SAT calls proves that the bounds are tested before the first property
    // is computed. STEPFAIL 5 tells this case from a failed property routine, which gives 2.
    const i64 sat_calls = reg.calls[int(Routine::SAT)];
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(prm.STEPFAIL, 5);
    EXPECT_EQ(reg.calls[int(Routine::SAT)], sat_calls);
    EXPECT_EQ(s.report,
              " +++++++++   CANNOT FIND PARAMETERS AT ELEMENT *LIQ 1*          XX(M) = -.200000E+09 0.000000E+00 0.000000E+00"
              " 0.000000E+00\n 0.000000E+00 0.200000E+02\n");
    // a pressure that is not a number is rejected the same way
    prm.STEPFAIL = 0;
    // Comparisons with this value are false, so a check that only asks whether the pressure is too
    // low or too high would let it through. The bounds have to be tested as a condition for being
    // inside.
    dx(1, 1) = std::nan("");
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(prm.STEPFAIL, 5);
}

TEST_F(Eos, PropertyFailureEndsTheCall) {
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    element(2, "LIQ 2", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    element(3, "LIQ 3", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    dx(2, 6) = 580.0;  // 600 degrees
    dx(3, 6) = 10.0;
    prm.MOP(5) = 9;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(prm.STEPFAIL, 2);
    EXPECT_TRUE(has(" TEMPERATURE = 0.600000E+03  OUT OF RANGE IN SAT \n"
                    " +++++++++   CANNOT FIND PARAMETERS AT ELEMENT *LIQ 2*          XX(M) = 0.100000E+06"));
    EXPECT_FALSE(has("SECONDARY PARAMETERS"));
    EXPECT_EQ(sp(3, 1, 27), 20.0) << "elements after the failure are not evaluated";
}

TEST_F(Eos, IncrementsAreWrittenBeforeTheSets) {
    // the increments come from the working variables before any property
    // routine runs: at 0 degrees the saturation line fails, XINC(6) = 1e-10
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    // The first call leaves 1e-10 + 2e-7 in XINC(6). Finding exactly 1e-10 after the failed call
    // shows that the increment was rewritten from the iterate at 0 degrees before SAT refused it.
    EXPECT_EQ(xinc(1, 1), 1.0e-3 + 1.0e-10);
    dx(1, 6) = -20.0;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(prm.STEPFAIL, 2);
    EXPECT_EQ(xinc(1, 6), 1.0e-10);
    EXPECT_TRUE(has(" TEMPERATURE = 0.000000E+00  OUT OF RANGE IN SAT \n +++++++++   CANNOT FIND PARAMETERS"));
}

struct ChangeCase {
    const char* name;
    double x[6];     // state of the first call
    int k;           // variable moved for the later call
    double v;        // its new value
    const char* msg;
    double sg_after;
};

TEST_F(Eos, PhaseChangesOfLaterCalls) {
    const ChangeCase cases[] = {
        {"gas evolves", {1.0e5, 0.0, 1.0e-6, 1.0e-7, 1.0e-6, 20.0}, 1, 5.0e3,
         " $$$$$$$$$$$$$$$$ GAS PHASE EVOLVES AT ELEMENT *CHG 1*  $$$$$    XAIR = 0.100000E-05    PX = 0.500000E+04   PG = ",
         1.0e-6},
        {"liquid evolves", {1.0e5, 0.0, 1.0e-8, 1.0e-9, 0.5, 150.0}, 6, 20.0,
         " $$$$$$$$$$$$$ LIQUID PHASE EVOLVES AT ELEMENT *CHG 1*  $$$$$      PS = ", 1.0 - 1.0e-6},
        {"gas disappears", {2.0e5, 0.0, 1.0e-6, 1.0e-7, 10.4, 90.0}, 5, 10.0,
         " $$$$$$$$$$$$$ GAS PHASE DISAPPEARS AT ELEMENT *CHG 1*  $$$$$      SG = 0.000000E+00\n", 0.0},
        {"liquid disappears", {2.0e5, 0.0, 1.0e-6, 1.0e-7, 10.4, 90.0}, 5, 11.0,
         " $$$$$$$$$$ LIQUID PHASE DISAPPEARS AT ELEMENT *CHG 1*  $$$$$      SG = 0.100000E+01\n", 1.0},
    };
    for (const auto& c : cases) {
        // The change of phase must be the same at both print levels; only the message depends on
        // MOP(5), from 3 upwards.
        for (i64 mop5 : {0, 3}) {
            restart();
            element(1, "CHG 1", {c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.x[5]});
            first();
            // what the previous call kept
            double prev[28];
            for (int j = 0; j < 28; ++j) prev[j] = sp(1, 1, j + 1);
            // Moves the variable through DX, as a Newton step would. In the first case the
            // dissolved air alone has about 6.2e3 Pa, above the new total of 5e3 Pa, so the liquid
            // cannot stay single-phase.
            dx(1, c.k) = c.v - x(1, c.k);
            prm.MOP(5) = mop5;
            ASSERT_EQ(later(), -1) << c.name << s.report;
            EXPECT_EQ(prm.STEPFAIL, 0) << c.name;
            EXPECT_EQ(has(c.msg), mop5 >= 3) << c.name << "\n" << s.report;
            EXPECT_NEAR(sp(1, 1, 1), c.sg_after, 1e-12) << c.name;
            // After a phase change the variables have a new meaning, but X keeps its old value and
            // DX takes up the difference. The solver depends on X + DX being the state that was
            // evaluated.
            for (i64 k = 1; k <= 6; ++k) EXPECT_NEAR(x(1, k) + dx(1, k), eos.XX(k), 1e-9 * std::fabs(eos.XX(k))) << c.name << k;
            const std::string what = c.name;
            if (what == "liquid evolves") {
                EXPECT_EQ(eos.XX(2), 0.0);
                EXPECT_EQ(eos.XX(5), 11.0 - 1.0e-6);
                EXPECT_GT(eos.XX(3), 0.0);
                EXPECT_NE(eos.XX(3), c.x[2]);
                EXPECT_EQ(eos.XX(1), c.x[0]);
            } else if (what == "gas evolves") {
                EXPECT_EQ(eos.XX(5), 10.0 + 1.0e-6);
                EXPECT_EQ(eos.XX(1), 5.0e3);
            } else if (what == "gas disappears") {
                // (to the rounding of X + DX, with X(5) = S + 10 before the change)
                EXPECT_NEAR(eos.XX(5), prev[13 + 12], 1e-9 * prev[13 + 12]) << "air of the liquid kept by the previous call";
                // at the bubble pressure of that liquid, which is the pressure
                // of the two-phase state it came from
                EXPECT_NEAR(eos.XX(1), c.x[0], 1e-9 * c.x[0]);
                EXPECT_GE(eos.XX(1), eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2);
            } else {
                // The new gas takes over the composition the gas block had at the previous call,
                // entries 13, 11 and 12 of set 1. The pressure is lowered by one part in a
                // million, from 2e5 to 199999.8 Pa, when the liquid goes.
                EXPECT_EQ(eos.XX(5), prev[12]);
                EXPECT_EQ(eos.XX(3), prev[10]);
                EXPECT_EQ(eos.XX(4), prev[11]);
                EXPECT_EQ(eos.XX(1), c.x[0] * (1 - 1e-6));
            }
        }
    }
}

TEST_F(Eos, GasDisappearingAfterAPressureDropLeavesALiquidAtItsBubblePressure) {
    element(1, "CHG 1", {2.0e5, 0.0, 1.0e-6, 1.0e-7, 10.4, 90.0});
    first();
    dx(1, 1) = -3.0e4;       // the iterate's pressure has fallen
    dx(1, 5) = 10.0 - 10.4;  // and its gas saturation reached 0
    ASSERT_EQ(later(), -1);
    ASSERT_EQ(sp(1, 1, 1), 0.0) << "the gas phase disappeared";
    const double p_liquid = eos.XX(1);
    EXPECT_NEAR(p_liquid, 1.7e5, 1e-9 * 1.7e5);
    EXPECT_EQ(x(1, 1) + dx(1, 1), p_liquid);
    // the dissolved air is that of the new pressure, and the liquid is at
    // its bubble pressure, not above it: the next call from the same
    // variables keeps the liquid instead of evolving gas again
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(sp(1, 1, 1), 0.0) << s.report;
    const double bubble = eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2;
    EXPECT_GE(p_liquid, bubble);
    EXPECT_LE(p_liquid, bubble * (1 + 1e-15));
}

TEST_F(Eos, GasThatEvolvedAndDisappearedInAStepEvolvesAgainOnlyWhenTheExcessGrows) {
    element(1, "LIQ 1", {1.0e5, 0.0, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    first();
    const double bubble = eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2;
    prm.MOP(5) = 3;
    // the liquid iterate at a fraction f of its bubble pressure
    auto liquid_at = [&](double f) {
        // Sets the iterate whatever X holds and goes back to the original air fraction. Without
        // the second line the fifth variable could still mean a saturation from the iteration
        // before.
        dx(1, 1) = f * bubble - x(1, 1);
        dx(1, 5) = 0.0;
    };
    auto gas_saturation = [&] { return sp(1, 1, 1); };
    const std::string kept = " $$$$$$$$$$$$$ GAS PHASE DOES NOT EVOLVE AGAIN IN THIS STEP AT ELEMENT *LIQ 1*  $$$$$";

    liquid_at(0.99);
    ASSERT_EQ(later(1), -1);
    EXPECT_NEAR(gas_saturation(), 1.0e-6, 1e-12) << "the first time in the step the gas evolves";
    // Puts the fifth variable at 10 - 0.001, a gas saturation of -0.001, so the gas phase
    // disappears in this iteration.
    dx(1, 5) = 10.0 - 1.0e-3 - x(1, 5);
    ASSERT_EQ(later(2), -1);
    EXPECT_EQ(gas_saturation(), 0.0) << "and disappears in the next iteration";
    // back at the same iterate: the liquid is kept, with a message
    liquid_at(0.99);
    ASSERT_EQ(later(3), -1);
    EXPECT_EQ(gas_saturation(), 0.0) << s.report;
    EXPECT_TRUE(has(kept + "      VIOLATION = 0.100000E-01  (AT ITS LAST EVOLUTION 0.100000E-01)\n")) << s.report;
    EXPECT_LT(eos.XX(1), bubble) << "the liquid keeps its iterate";
    // a violation that has not doubled keeps it as well, one that has lets the gas evolve
    liquid_at(0.981);
    // At 0.981 the violation is 0.019, still below twice the remembered 0.01, and the liquid
    // stays. At 0.97 it is 0.03, which is above 0.02, and the gas comes back.
    ASSERT_EQ(later(4), -1);
    EXPECT_EQ(gas_saturation(), 0.0);
    liquid_at(0.97);
    ASSERT_EQ(later(5), -1);
    EXPECT_NEAR(gas_saturation(), 1.0e-6, 1e-12) << s.report;
    dx(1, 5) = 10.0 - 1.0e-3 - x(1, 5);
    ASSERT_EQ(later(6), -1);
    ASSERT_EQ(gas_saturation(), 0.0);
    // the next time step starts without the memory
    liquid_at(0.99);
    // Set by hand because later() would put KCYC back to 1 and the call would not count as a new
    // time step.
    prm.KCYC = 2;
    prm.ITER = 1;
    s.report.clear();
    ASSERT_EQ(call_eos(), -1);
    EXPECT_NEAR(gas_saturation(), 1.0e-6, 1e-12) << s.report;
    EXPECT_FALSE(has(kept)) << s.report;
    // and so does a new attempt at a step, after its re-evaluation
    dx(1, 5) = 10.0 - 1.0e-3 - x(1, 5);
    ASSERT_EQ(later(2), -1);
    ASSERT_EQ(gas_saturation(), 0.0);
    liquid_at(0.99);
    ASSERT_EQ(later(3), -1);
    ASSERT_NEAR(gas_saturation(), 1.0e-6, 1e-12);
    dx(1, 5) = 10.0 - 1.0e-3 - x(1, 5);
    ASSERT_EQ(later(4), -1);
    ASSERT_EQ(gas_saturation(), 0.0);
    prm.REEVAL = 1;
    // The re-evaluation runs at X itself, so the increments of the abandoned attempt have to be
    // cleared first. REEVAL is set back before the next iteration, which then starts without a
    // remembered evolution.
    for (i64 k = 1; k <= 6; ++k) dx(1, k) = 0.0;
    ASSERT_EQ(call_eos(), -1);
    prm.REEVAL = 0;
    liquid_at(0.99);
    ASSERT_EQ(later(1), -1);
    EXPECT_NEAR(gas_saturation(), 1.0e-6, 1e-12) << s.report;
}

TEST_F(Eos, GasEvolvesJustBelowTheBubblePressure) {
    element(1, "LIQ 1", {1.0e5, 0.0, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    first();
    // Added up in this order on purpose. Another order may round to a neighbouring number, and the
    // two checks below are exact to the last digit.
    const double sum = eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2;
    x(1, 1) = sum;
    ASSERT_EQ(later(), -1);
    EXPECT_EQ(sp(1, 1, 1), 0.0) << "P equal to the sum stays liquid";
    x(1, 1) = std::nextafter(sum, 0.0);
    ASSERT_EQ(later(), -1);
    EXPECT_NEAR(sp(1, 1, 1), 1.0e-6, 1e-12) << "just below: a gas phase evolves";
}

TEST_F(Eos, ReevaluationClassifiesFromThePrimaryVariables) {
    element(1, "LIQ 1", {1.0e5, 0.0, 1.0e-6, 1.0e-7, 1.0e-6, 20.0});
    first();
    const double sum = eos.PSAT + eos.PAIR + eos.PRN1 + eos.PRN2;
    prm.REEVAL = 1;
    PhaseState st = PhaseState::two_phase;
    // phase_state() works on the variables in eos.XX and not on X and DX, so they are copied by
    // hand here. The pressure equal to the sum gives gas, whereas a liquid in an ordinary
    // iteration stays liquid at the same pressure.
    for (i64 k = 1; k <= 6; ++k) eos.XX(k) = x(1, k);
    eos.XX(1) = sum;
    ASSERT_TRUE(phase_state(1, st));
    EXPECT_EQ(st, PhaseState::gas) << "the sum equal to P counts as gas";
    eos.XX(1) = std::nextafter(sum, 1e30);
    ASSERT_TRUE(phase_state(1, st));
    EXPECT_EQ(st, PhaseState::liquid);
    eos.XX(5) = 5.0;
    ASSERT_TRUE(phase_state(1, st));
    EXPECT_NE(st, PhaseState::two_phase) << "exactly 5.0 is a single-phase air fraction";
    eos.XX(5) = 5.0000001;
    ASSERT_TRUE(phase_state(1, st));
    EXPECT_EQ(st, PhaseState::two_phase);
    eos.XX(5) = 0.0;
    eos.XX(6) = 0.5;
    EXPECT_FALSE(phase_state(1, st));
    EXPECT_EQ(prm.STEPFAIL, 2);
    // without re-evaluation the state kept in set 1 decides
    prm.STEPFAIL = 0;
    // XX still holds the 0.5 degrees that just failed. That the call now succeeds shows that no
    // property is computed and that the saturation kept in set 1, which is 0, settles the state.
    prm.REEVAL = 0;
    prm.KC = 1;
    ASSERT_TRUE(phase_state(1, st));
    EXPECT_EQ(st, PhaseState::liquid);
}

TEST_F(Eos, NoAirOptionStopsOnTransitionToTwoPhase) {
    sizes(4, 5, 8);
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 20.0});
    first();
    // 1e3 Pa is below the 2.3e3 Pa of saturation at 20 degrees, so gas would have to evolve.
    // Without air there is no two-phase state to go to, and the run stops with code 1 even on a
    // later call.
    x(1, 1) = 1.0e3;
    EXPECT_EQ(later(), 1);
    EXPECT_TRUE(has(" AT ELEMENT *LIQ 1* WITH PRIMARY VARIABLES  0.100000E+04  0.000000E+00  0.000000E+00  0.000000E+00"
                    "  0.200000E+02\n ENCOUNTER TRANSITION TO TWO-PHASE CONDITIONS.\n"))
        << s.report;
    EXPECT_TRUE(has(" !!!!!!!!!! STOP EXECUTION !!!!!!!!!!\n"));
    EXPECT_FALSE(has("ERRONEOUS"));
    EXPECT_FALSE(has("GAS PHASE EVOLVES")) << "MOP(5) = 0 on a later call";
}

TEST_F(Eos, NoAirOptionStopsOnInitialLiquidEvolving) {
    sizes(4, 5, 8);
    // classified gas by the dissolved parent nuclide, but the gas is almost
    // all vapour above the saturation pressure
    element(1, "GAS 1", {1.0e5, 0.0, 1.0e-3, 0.0, 20.0});
    EXPECT_EQ(call_eos(), 1);
    EXPECT_TRUE(has(" $$$$$$$$$$$$$ LIQUID PHASE EVOLVES AT ELEMENT *GAS 1*")) << s.report;
    EXPECT_TRUE(has("ENCOUNTER TRANSITION TO TWO-PHASE CONDITIONS."));
    EXPECT_FALSE(has("ERRONEOUS"));
}

// -------------------------------------------------------------- print levels

TEST_F(Eos, PrintLevels) {
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    element(2, "TWO 1", {2.0e5, 0.0, 0.0, 0.0, 10.4, 90.0});
    first();
    prm.SUMTIM = 3600.0;
    prm.MOP(5) = 4;
    ASSERT_EQ(later(2), -1);
    // Compared as a whole, so level 4 may print this one line and nothing of the higher levels.
    EXPECT_EQ(s.report, "\n %%%%%%%%%% E O S %%%%%%%%%% E O S %%%%%%%%%%  [KCYC,ITER] = [   1,  2]\n\n");
    prm.MOP(5) = 7;
    ASSERT_EQ(later(2), -1);
    EXPECT_TRUE(has("\n PRIMARY VARIABLES\n\n                    "
                    "  at element *LIQ 1* ---   0.100000E+06  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00"
                    "  0.200000E+02\n\nkcyc =    1  -  iter =    2  -  time =0.360000E+04\n\n *******   xmolern1"))
        << s.report;
    EXPECT_TRUE(has("\n * liq * "));
    EXPECT_TRUE(has("\n * 2-p * "));
    EXPECT_FALSE(has("SECONDARY PARAMETERS"));
}

TEST_F(Eos, SecondaryParameterPrintoutRawAndQuotients) {
    element(1, "LIQ 1", {1.0e5, 0.0, 0.0, 0.0, 0.0, 20.0});
    first();
    static const Layout L_ELEM("(/,' ELEMENT ',A5,/,1(10(1X,E12.6)))");
    static const Layout L_SETQ("(/,1(10(1X,E12.6)))");
    prm.MOP(5) = 8;
    ASSERT_EQ(later(), -1);
    // Cuts off what the lower print levels write ahead of the heading. If the heading were
    // missing, substr would throw and the test would fail there.
    auto tail = [&] { return s.report.substr(s.report.find("\n SECONDARY PARAMETERS\n")); };
    std::string want = "\n SECONDARY PARAMETERS\n" + wr_text(L_ELEM, elm.ELEM(1), run(elm.SECPAR, 1, 28)) + "\n";
    for (i64 s2 = 2; s2 <= 7; ++s2) want += wr_text(L_SETQ, run(elm.SECPAR, sp_at(1, s2, 1), 28)) + "\n";
    EXPECT_EQ(tail(), want);

    prm.MOP(5) = 9;
    ASSERT_EQ(later(), -1);
    std::string q = "\n SECONDARY PARAMETERS\n" + wr_text(L_ELEM, elm.ELEM(1), run(elm.SECPAR, 1, 28)) + "\n";
    for (i64 s2 = 2; s2 <= 7; ++s2) {
        Arr1<double, 28> d;
        // Set s2 belongs to variable s2 - 1, so its increment is the divisor. Set 1 is still
        // printed raw at this level.
        for (i64 j = 1; j <= 28; ++j) d(j) = (sp(1, s2, j) - sp(1, 1, j)) / xinc(1, s2 - 1);
        q += wr_text(L_SETQ, run(d, 1, 28)) + "\n";
    }
    EXPECT_EQ(tail(), q);
    // the temperature set's quotient of T is one
    EXPECT_NE(q.find(" 0.100000E+01 0.000000E+00\n"), std::string::npos);
}

}  // namespace
