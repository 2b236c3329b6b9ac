// Fatal stops as whole runs: the diagnostic stands in the report and,
// repeated line for line, on standard error, and the program ends with a
// nonzero status and without the end-of-run summary.
#include <gtest/gtest.h>

#include <string>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

// A small primary mesh in the deck: two active elements and a connection.
const std::string kMesh =
    "ROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n"
    "ELEME\nA11 1    1    1SAND       10.\n\n"
    "CONNE\nA11 1A11 2    0    0    0    1       0.5       0.5        1.\n\n";

// The lines of `diagnostic` must stand, in this order and unbroken, in
// both the report and the error stream.
void expect_in_both(const RunResult& r, const std::string& diagnostic, const char* what) {
    EXPECT_NE(r.report.find(diagnostic), std::string::npos) << what << "\n" << r.report.substr(r.report.size() > 2000 ? r.report.size() - 2000 : 0);
    EXPECT_NE(r.errors.find(diagnostic), std::string::npos) << what << "\nstandard error:\n" << r.errors;
}

struct StopCase {
    const char* what;
    std::string deck;
    std::string diagnostic;  // whole records, newline-separated
};

TEST(FatalStop, MeshMakerStopsReachStandardErrorAndEndNonzero) {
    const std::string minc_part = "MINC\nPART ONE-D          \n  3  2OUT       10.\n       0.6       0.5\n";
    const StopCase cases[] = {
        {"unknown mesh-maker label", "STOP TEST\nMESHM\nRZ2X\n\nENDFI\n",
         " MESHMAKER HAS READ UNKNOWN BLOCK LABEL RZ2X   ---  STOP EXECUTION\n"},
        {"unknown radial sub-block", "STOP TEST\nMESHM\nRZ2D\nRADIU\n\nENDFI\n",
         " HAVE READ UNKNOWN BLOCK LABEL RADIU  ---  STOP EXECUTION\n"},
        {"unknown MINC label", "STOP TEST\n" + kMesh + "MESHM\nMINC\nPARTS ONE-D\n\nENDFI\n",
         " HAVE READ UNKNOWN BLOCK LABEL \"PARTS\" IN MINC MODULE --- STOP EXECUTION ---\n"},
        {"MINC volume fractions above one", "STOP TEST\n" + kMesh + "MESHM\n" + minc_part + "\nENDFI\n",
         " PROGRAM STOPS BECAUSE TOTAL VOLUME VEX =  0.11000E+01 > 100%  ---  NEED TO CORRECT INPUT DATA\n"},
    };
    for (const StopCase& c : cases) {
        const RunResult r = run_deck(c.deck, scratch_dir("fatal-stop"));
        EXPECT_EQ(r.status, 1) << c.what;
        expect_in_both(r, c.diagnostic, c.what);
        EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos) << c.what;
    }
}

// A one-element deck that reaches the first call of the equation of state:
// MULTI sizes, optional radionuclide data (SELEC) and the initial
// temperature.
std::string eos_deck(const std::string& multi, bool radionuclides, const std::string& temperature) {
    std::string d = "EOS STOP\nROCKS\nSAND     1     2600.      0.35    1.e-12    1.e-12    1.e-13      2.51      920.\n"
                    "     1.e-9        0.      2.51       0.7        0.     1.e-3     2.e-3\n\n";
    d += "MULTI\n" + multi + "\n";
    if (radionuclides) d += "SELEC\n    6\n\n\n\n\n" + rj("1.e10", 10) + rj("237.", 10) + "\n" + rj("5.e9", 10) + rj("233.", 10) + "\n";
    d += "PARAM\n 2 1 100   0   0000000000000000000000000\n"
         "        0.      1.e6       -1.      1.e5A11 1          -9.81        4.\n"
         "      1.e3      1.e4      1.e5\n     1.e-5        1.\n"
         "            1.0e5                  0.0                  0.0                  0.0\n"
         "              0.0                 20.0\n";
    d += "ELEME\nA11 1    0    1SAND        10.\n\nCONNE\n\n";
    d += "INCON\nA11 1    0    1           0.35\n"
         "            1.0e5                  0.0                  0.0                  0.0\n" +
         rj("0.0", 20) + rj(temperature, 20) + "\n\nENDCY\n";
    return d;
}

TEST(FatalStop, EquationOfStateStopsReachStandardErrorAndEndNonzero) {
    const StopCase cases[] = {
        {"options the module cannot run with", eos_deck("    3    4    2    6", true, "25.0"),
         " !!!!!! RADEQ CANNOT RUN WITH (NK,NEQ,NPH,NB,NKIN) = (3,4,2,6,3) !!!!!!\n"
         " AVAILABLE ARE (NK,NEQ,NPH,NB) = (5,5,2,6 or 8), (5,6,2,6 or 8), (4,4,2,6 or 8) AND (4,5,2,6 or 8)"
         " WITH NKIN = NK OR NKIN = NK-2\n ---------- STOP EXECUTION ----------\n"},
        {"radionuclides without molecular weights", eos_deck("    5    6    2    8", false, "25.0"),
         "EEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT REQUIRES POSITIVE MOLECULAR WEIGHTS (FE(34) AND FE(42)).   EEEEEE\n"
         " ---------- STOP EXECUTION ----------\n"},
        // the element's failure report belongs to the diagnostic
        {"initial temperature outside the saturation line", eos_deck("    5    6    2    8", true, "0.5"),
         " +++++++++   CANNOT FIND PARAMETERS AT ELEMENT *A11 1*          XX(M) = 0.100000E+06 0.000000E+00 0.000000E+00"
         " 0.000000E+00\n 0.000000E+00 0.500000E+00\n"
         " !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!! CHECK INCON FORMAT AND ASSIGNMENTS OF NK AND NKIN.\n"
         " ---------- STOP EXECUTION ----------\n"},
    };
    for (const StopCase& c : cases) {
        const RunResult r = run_deck(c.deck, scratch_dir("fatal-stop-eos"));
        EXPECT_EQ(r.status, 1) << c.what;
        expect_in_both(r, c.diagnostic, c.what);
        EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos) << c.what;
        EXPECT_FALSE(file_exists(r.dir + "/SAVE") && !read_file(r.dir + "/SAVE").empty()) << c.what << ": no restart file";
    }
}

TEST(FatalStop, ReportLinesAreRepeatedOnStandardErrorInOrder) {
    // a stop whose diagnostic is several records: a LOGAR request whose
    // radius ratio is infinite, rejected before the factor search
    const RunResult r = run_deck("STOP TEST\nMESHM\nRZ2D\nRADII\n    1\n        1.\nLOGAR\n    1         1.e300   1.e-300\n\nENDFI\n",
                                 scratch_dir("fatal-stop-logar"));
    EXPECT_EQ(r.status, 1);
    expect_in_both(r,
                   " ***** INPUT ERROR ON UNIT 5 (STANDARD INPUT), RECORD 8: BLOCK *LOGAR*: NO INCREMENT FACTOR LEADS FROM"
                   " RADIUS 1.00000E+00 TO RLOG = 1.00000+300 IN INCREMENTS STARTING FROM DR = 1.00000-300: (RLOG - RADIUS)/DR"
                   " = Infinity IS NOT A FINITE NUMBER OF ZERO OR MORE\n"
                   " ***** RECORD: \"    1         1.e300   1.e-300\"\n"
                   " ----------------- STOP EXECUTION -----------------\n",
                   "LOGAR failure");
    // standard error carries the diagnostic and nothing else
    EXPECT_EQ(r.errors.find("FIND APPROPRIATE FACTOR"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(" ***** INPUT ERROR"), 0u) << r.errors;
}

}  // namespace
