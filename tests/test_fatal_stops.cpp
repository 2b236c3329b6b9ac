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

TEST(FatalStop, ReportLinesAreRepeatedOnStandardErrorInOrder) {
    // a stop whose diagnostic is several records: the LOGAR search for the
    // increment factor, which cannot converge on an infinite radius ratio
    const RunResult r = run_deck("STOP TEST\nMESHM\nRZ2D\nRADII\n    1\n        1.\nLOGAR\n    1         1.e300   1.e-300\n\nENDFI\n",
                                 scratch_dir("fatal-stop-logar"));
    EXPECT_EQ(r.status, 1);
    expect_in_both(r,
                   " AT ITERATION***  XL=0.10000000000000E+01  XR=            Infinity  XM=    Infinity  SMID=         NaN"
                   "  AM=    Infinity\n CONVERGENCE FAILURE IN SUBROUTINE RZ2D\n STOP EXECUTION\n",
                   "LOGAR failure");
    // standard error carries the diagnostic and nothing else
    EXPECT_EQ(r.errors.find("FIND APPROPRIATE FACTOR"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(" AT ITERATION"), 0u) << r.errors;
}

}  // namespace
