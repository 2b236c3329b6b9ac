// Values that cannot be read back are never written: the writers of MESH,
// MINC, GENER, INCON and SAVE refuse a number that is not finite, and the
// mesh maker and the loader reject geometry that overflows where it arises,
// naming the block and the value, before anything of it reaches a file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "qxf/formats.h"
#include "qxf/wrifi.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"
#include "test_meshm_support.h"

using namespace qx;
using qxtest::Session;

namespace {

// A refusal is tested with both kinds of value because they fail in different ways: every ordered
// comparison with NaN is false, so a plain upper-limit test would stop an infinity and let NaN
// through. One writer case negates kInf, so the sign must show in the diagnostic as well.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One refused write. The test loop opens the unit under the file name and only then runs the
// callable, so a callable must write to the same unit that its case names. The diagnostic is
// searched for as a substring and may stop short of the end of the message; only the first case
// spells out its closing words.
struct WriterCase {
    const char* what;
    int unit;
    const char* file;
    std::function<void()> write;
    const char* diagnostic;
};

TEST(NonFinite, TheWritersOfTheFilesReadBackRefuseIt) {
    const Text<5> a("A11 1"), b("A11 2"), m("    1");
    // Shared by three of the callables, which run one after another in the loop below, long after
    // the table is built. Each therefore fills the array itself before placing its bad value;
    // otherwise the NaN of one case would still be there in the next and the wrong value could be
    // reported.
    static Arr1<double, 6> values;
    const WriterCase cases[] = {
        {"element volume", U_MESH, "MESH", [&] { write_mesh_element(U_MESH, a, m, {kInf, 0.0}); },
         " ***** THE ELEMENT RECORD OF *A11 1* FOR FILE *MESH* WOULD HOLD THE VALUE Infinity, WHICH CANNOT BE READ BACK"},
        {"element coordinate of a MINC mesh", U_MINC, "MINC",
         [&] { write_mesh_element(U_MINC, a, m, {1.0, 0.0, blank_field(), -kInf}); },
         " ***** THE ELEMENT RECORD OF *A11 1* FOR FILE *MINC* WOULD HOLD THE VALUE -Infinity"},
        {"connection area", U_MESH, "MESH", [&] { write_mesh_connection(U_MESH, a, b, 1, {0.5, 0.5, kNaN}); },
         " ***** THE CONNECTION RECORD OF *A11 1A11 2* FOR FILE *MESH* WOULD HOLD THE VALUE NaN"},
        {"generation rate", U_GENER, "GENER",
         [&] { write_gener_item(U_GENER, GenerItem{a, Text<5>("SRC 1"), 1, Text<5>("MASS "), kInf, 0, 0}); },
         " ***** THE GENERATION RECORD OF *A11 1SRC 1* FOR FILE *GENER* WOULD HOLD THE VALUE Infinity"},
        {"generation table", U_GENER, "GENER",
         [&] {
             values.fill(1.0);
             // The bad value is the last of the three passed on, so a check that gave up after the
             // first entries of the table would miss it.
             values(3) = kNaN;
             write_gener_table(U_GENER, GenerItem{a, Text<5>("SRC 1"), 3, Text<5>("MASS "), 0, 0, 0}, run(values, 1, 3));
         },
         " ***** THE GENERATION TABLE RECORD OF *A11 1SRC 1* FOR FILE *GENER* WOULD HOLD THE VALUE NaN"},
        {"initial value", U_INCON, "INCON",
         [&] {
             values.fill(1.0);
             // Five finite values and a finite porosity come before the infinity. A writer that
             // put out each number as it was formatted would already have left the start of the
             // record in the file.
             values(6) = kInf;
             write_incon_entry(U_INCON, a, 0.3, run(values, 1, 6));
         },
         " ***** THE INITIAL CONDITION RECORD OF *A11 1* FOR FILE *INCON* WOULD HOLD THE VALUE Infinity"},
        {"porosity", U_SAVE, "SAVE",
         [&] {
             // All six variables are finite here, which leaves the porosity argument as the sole
             // cause of the refusal.
             values.fill(1.0);
             write_incon_entry(U_SAVE, a, kNaN, run(values, 1, 6));
         },
         " ***** THE INITIAL CONDITION RECORD OF *A11 1* FOR FILE *SAVE* WOULD HOLD THE VALUE NaN"},
        {"restart time", U_SAVE, "SAVE", [&] { write_restart(U_SAVE, RestartRecord{1, 2, 1, 0.0, kInf}); },
         " ***** THE RESTART RECORD OF *+++* FOR FILE *SAVE* WOULD HOLD THE VALUE Infinity"},
    };
    for (const WriterCase& c : cases) {
        // A new session for each case keeps the report apart, so a diagnostic found in it cannot
        // come from an earlier case.
        Session s("non-finite-writer");
        open_new(c.unit, c.file);
        EXPECT_EQ(s.call(c.write), 1) << c.what;
        EXPECT_NE(s.report.find(c.diagnostic), std::string::npos) << c.what << "\n" << s.report;
        // The status and the message alone would not show that the check comes before the output;
        // the empty file does.
        EXPECT_EQ(qxtest::flushed_file(c.file), "") << c.what << ": nothing of the record is written";
    }
}

// The first element is sound and the second is not, so the failure appears when a good entry has
// already been dealt with. The earlier SAVE survives only if nothing replaces its contents until
// every entry has been accepted.
TEST(NonFinite, ARestartFileWithANonFiniteValueLeavesTheEarlierSave) {
    Session s("non-finite-save");
    qxtest::write_file("SAVE", "EARLIER SAVE\n");
    open_old(U_SAVE, "SAVE");
    prm.NK = 1;
    // Two primary variables per element, matching the two that the loop below sets.
    prm.NK1 = 2;
    prm.NEL = prm.NELA = 2;
    prm.KCYC = 3;
    for (i64 n = 1; n <= 2; ++n) {
        elm.ELEM(n).set(n == 1 ? "A11 1" : "A11 2");
        elm.POROSITY(n) = 0.3;
        elm.X(ix_prim(n, 1)) = 1.0e5;
        elm.X(ix_prim(n, 2)) = n == 2 ? kNaN : 20.0;
    }
    EXPECT_EQ(s.call([] { WRIFI(); }), 1);
    EXPECT_NE(s.report.find("THE INITIAL CONDITION RECORD OF *A11 2* FOR FILE *SAVE* WOULD HOLD THE VALUE NaN"), std::string::npos)
        << s.report;
    EXPECT_EQ(qxtest::read_file("SAVE"), "EARLIER SAVE\n");
}

// A deck and the message it must provoke, used by two tests: the mesh maker test looks for the
// message in the report, the loader test in the error output. The deck is an owned string because
// most are joined together at run time.
struct DeckCase {
    const char* what;
    std::string deck;
    const char* message;
};

TEST(NonFinite, MeshMakerGeometryThatOverflowsIsRejectedBeforeMeshIsTouched) {
    using meshtest::count_record;
    using meshtest::value_records;
    // A single layer with thickness 1, shared by the first three cases, so that their overflow can
    // only come from the radial data.
    const std::string layer1 = "LAYER\n" + count_record(1) + "\n" + value_records({"1."});
    // Every input number is finite; only the arithmetic passes the largest double, about 1.8e308.
    // Two increments of 1e308 add up to 2e308, and a radius of 1e200 squared is 1e400. In the
    // thick layer case the square, 1e200, still fits, and layer 1 passes; only the thickness 1e300
    // of layer 2 overflows. The last case has sides of 1e-300 in Y and Z, which keep the block
    // volume finite and leave the coordinate as the value to be caught.
    const DeckCase cases[] = {
        {"EQUID increments beyond the largest number", "MESHM\nRZ2D\nEQUID\n" + count_record(3, {"1.e308"}) + "\n" + layer1,
         "BLOCK *EQUID* GIVES RADIUS    2 = Infinity, NOT A FINITE NUMBER"},
        {"LOGAR series that overflows", "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"1."}) + "LOGAR\n" +
                                            count_record(2, {"1.e300", "1.e-300"}) + "\n" + layer1,
         "(RLOG - RADIUS)/DR = Infinity IS NOT A FINITE NUMBER OF ZERO OR MORE"},
        {"annulus volume", "MESHM\nRZ2D\nRADII\n" + count_record(2) + "\n" + value_records({"0.", "1.e200"}) + layer1,
         "BLOCK *LAYER*: THE VOLUME PER METRE V OF RADIAL GRID BLOCK    1 IS Infinity, NOT A FINITE NUMBER"},
        {"thick layer", "MESHM\nRZ2D\nRADII\n" + count_record(2) + "\n" + value_records({"0.", "1.e100"}) + "LAYER\n" +
                            count_record(2) + "\n" + value_records({"1.", "1.e300"}),
         "BLOCK *LAYER*: THE VOLUME OF RADIAL GRID BLOCK    1 IN LAYER   2 IS Infinity, NOT A FINITE NUMBER"},
        {"huge Cartesian increments", "MESHM\nXYZ\n\nNX       1    1.e200\nNY       1    1.e200\nNZ       1        1.\n\n",
         " ***** BLOCK *XYZ*: THE VOLUME OF GRID BLOCK *A11 1* (I, J, K =   1,   1,   1) IS Infinity, NOT A FINITE NUMBER"},
        {"Cartesian centres beyond the largest number",
         "MESHM\nXYZ\n\nNX       3    1.e308\nNY       1   1.e-300\nNZ       1   1.e-300\n\n",
         " ***** BLOCK *XYZ*: THE X COORDINATE OF GRID BLOCK *A11 2* (I, J, K =   2,   1,   1) IS Infinity"},
    };
    for (const DeckCase& c : cases) {
        Session s("non-finite-meshm");
        // Known contents make any opening for output visible: even a MESH that was merely emptied
        // would fail the comparison at the end of the loop.
        qxtest::write_file("MESH", "EARLIER MESH\n");
        EXPECT_EQ(meshtest::run_input(s, c.deck + "\nENDFI\n"), 1) << c.what;
        // On failure only the last 3000 characters of the report are shown. The size is compared
        // first because the subtraction is unsigned and would wrap round for a shorter report.
        EXPECT_NE(s.report.find(c.message), std::string::npos) << c.what << "\n" << s.report.substr(s.report.size() > 3000 ? s.report.size() - 3000 : 0);
        EXPECT_EQ(qxtest::read_file("MESH"), "EARLIER MESH\n") << c.what;
    }
}

TEST(NonFinite, AMincAreaThatOverflowsLeavesTheEarlierMinc) {
    Session s("non-finite-minc");
    qxtest::write_file("MINC", "EARLIER MINC\n");
    // The volume 1e300 can be held, but divided by a length as small as the 1.e-10 of the PART
    // record it gives 1e310, which cannot.
    const std::string deck =
        "ROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n"
        "ELEME\nA11 1    1    1SAND   1.e300\n\nCONNE\nA11 1A11 2                   1       0.5       0.5        1.\n\n"
        "MESHM\nMINC\nPART ONE-D\n  2  1OUT    1.e-10\n      0.01\n\nENDFI\n";
    EXPECT_EQ(meshtest::run_input(s, deck), 1);
    EXPECT_NE(s.report.find("THE INTERFACE AREA BETWEEN CONTINUA  1 AND  2 OF THIS ELEMENT (VOLUME 1.00000+300) IS Infinity"),
              std::string::npos)
        << s.report.substr(s.report.size() > 3000 ? s.report.size() - 3000 : 0);
    EXPECT_EQ(qxtest::read_file("MINC"), "EARLIER MINC\n");
}

TEST(NonFinite, AScaleThatMakesGeometryOverflowIsRejectedByTheLoader) {
    // The 70 blanks put the scale, 1e100, into columns 71 to 80 of its record. The input is read
    // by fixed columns, so the padding must stay exact.
    const std::string head =
        "SCALE\nROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n"
        "PARAM\n\n" + std::string(70, ' ') + "    1.e100\n\n\n\n";
    // Volumes grow with the cube of the scale and areas with its square: 1e100 times 1e300 is
    // 1e400, and 1e200 times 1e200 is 1e400 too. In the second case the element volume of 1
    // becomes 1e300, still finite, so the loader gets as far as the connection.
    const DeckCase cases[] = {
        {"element volume", head + "ELEME\nA11 1          SAND     1.e100\n\nCONNE\n\nENDCY\n",
         "SCALE = 1.00000+100 MAKES THE ELEMENT VOLUME OF THIS RECORD Infinity, NOT A FINITE NUMBER"},
        {"connection area",
         head + "ELEME\nA11 1    1    1SAND       1.\n\nCONNE\nA11 1A11 2                   1       0.5       0.5    1.e200\n\nENDCY\n",
         "SCALE = 1.00000+100 MAKES THE INTERFACE AREA OF THIS RECORD Infinity, NOT A FINITE NUMBER"},
    };
    for (const DeckCase& c : cases) {
        const qxtest::RunResult r = qxtest::run_deck(c.deck, qxtest::scratch_dir("non-finite-scale"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.what << "\n" << r.errors;
        // The message must also say where the record was being read: the loader meets these
        // records on the MESH unit.
        EXPECT_NE(r.errors.find("ON UNIT 4 (MESH)"), std::string::npos) << c.what << "\n" << r.errors;
    }
}

}  // namespace

// Characteristic curves whose parameters leave them without a value at the
// saturation of an element (a zero exponent or scale of the capillary
// pressure, equal residual and maximum saturations of a relative
// permeability) leave the element without parameters: before the first step
// that is the stop of the initial evaluation, naming the curve; nothing that
// is not a number reaches the report.
TEST(NonFinite, CharacteristicCurvesWithoutAValueStopTheInitialEvaluation) {
    // The two curve records are pasted into the deck as they stand, so their numbers must keep
    // their columns. The message includes its line end, which means the whole tail of the line is
    // compared.
    struct CurveCase {
        const char* what;
        const char* relp;   // record 3 of ROCKS
        const char* pcap;   // record 4 of ROCKS
        const char* x5;     // fifth primary variable: 10 + SG is two-phase
        const char* message;
    };
    // The fifth variable fixes the saturation quoted in the message: 10.5 means a gas saturation
    // of 0.5 and so a liquid saturation of 0.500000E+00, while 0.0 leaves the element saturated,
    // at 0.100000E+01.
    const CurveCase cases[] = {
        // the minimised fuzzer deck: scale and exponent 0, a saturated element
        {"capillary pressure 0 * Infinity", "    2        3.", "    2        0.        0.        1.", "0.0",
         " +++++++++   CAPILLARY PRESSURE FUNCTION (TYPE  2) OF MATERIAL *SAND * GIVES NO NUMBER AT LIQUID SATURATION"
         " 0.100000E+01 --- CHECK ITS PARAMETERS\n"},
        {"capillary pressure with an infinite exponent, two phases", "    2        3.", "    2      1.e4        0.        1.",
         "10.5",
         " +++++++++   CAPILLARY PRESSURE FUNCTION (TYPE  2) OF MATERIAL *SAND * GIVES NO NUMBER AT LIQUID SATURATION"
         " 0.500000E+00 --- CHECK ITS PARAMETERS\n"},
        {"relative permeability over an empty saturation range", "    8       0.5       0.5        0.        1.",
         "    1        0.        0.        1.", "10.5",
         " +++++++++   RELATIVE PERMEABILITY FUNCTION (TYPE  8) OF MATERIAL *SAND * GIVES NO NUMBER AT LIQUID SATURATION"
         " 0.500000E+00 --- CHECK ITS PARAMETERS\n"},
    };
    for (const CurveCase& c : cases) {
        // The initial state takes four variables of 20 columns on one line and two on the next.
        // The fifth is padded to 20 columns, so that values of different length leave the sixth,
        // 20 C, in its place.
        const std::string deck =
            "CURVES WITHOUT A VALUE\n"
            "ROCKS\nSAND     2     2600.       0.3    1.e-12    1.e-12    1.e-12        2.     1000.\n\n" +
            std::string(c.relp) + "\n" + c.pcap +
            "\n\n"
            "MULTI\n    5    5    2    6\n"
            "SELEC\n    6\n\n\n\n\n     1.e10     237.0\n     1.e10     233.0\n"
            "PARAM\n 8 1   5   0   0000000000000000000000000\n"
            "        0.        0.      100.        0.                0.        4.\n\n"
            " 2.0000000000000e+05 0.0000000000000e+00 0.0000000000000e+00 0.0000000000000e+00\n" +
            qxtest::rj(c.x5, 20) +
            " 2.0000000000000e+01\n"
            "START\n"
            "ELEME\nA1  1    0    0SAND        1.0\nA1  2    0    0SAND        1.0\n\n"
            "CONNE\nA1  1A1  2    0    0    0    1       0.5       0.5       1.0\n\n"
            "ENDCY\n";
        const qxtest::RunResult r = qxtest::run_deck(deck, qxtest::scratch_dir("non-finite-curves"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.report.find(c.message), std::string::npos) << c.what << "\n"
                                                                << r.report.substr(r.report.size() > 3000 ? r.report.size() - 3000 : 0);
        EXPECT_NE(r.errors.find(" !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!!"), std::string::npos) << c.what << "\n" << r.errors;
        // The search covers the whole report, so the diagnostic itself has to say "NO NUMBER"
        // instead of printing the value. The case labels may contain "Infinity" because they go
        // only into the failure messages of the test.
        EXPECT_EQ(r.report.find("NaN"), std::string::npos) << c.what;
        EXPECT_EQ(r.report.find("Infinity"), std::string::npos) << c.what;
    }
}
