// Whole runs of the program: the bypassed-run report, the disk-file
// messages of a fresh and of a second run, the summary of program units,
// exit statuses, and decks with Windows line endings.
#include <gtest/gtest.h>

#include <regex>

#include "qxcg22/quorax.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qxtest;

namespace {

using qxtest::run_deck;

// Runs whole decks through the program and checks exit status, report, error stream and the files
// left in the working directory. Most tests build a deck string, pass it to run_deck with a
// scratch directory, and search the result for text with exact spacing, so a shifted column fails
// them. One test passes the same directory twice, so that the second run meets the files of the
// first. The last test instead writes unit records itself and calls the summary routine inside a
// session. The deck below, which ends in ENDFI, serves the golden-file and disk-file tests.
const std::string kDeck = "BYPASSED RUN\nPARAM\n\n\n\n\n\nENDFI\n";

// The timing figures differ from run to run.
std::string mask_times(std::string report) {
    // Group 1 keeps the label, while the blanks and digits after it are swallowed, so "ELAPSED
    // TIME =     0.012" becomes "ELAPSED TIME = <t>" whatever the width of the number.
    static const std::regex times("(ELAPSED TIME =|CALCULATION TIME =|DATA INPUT TIME =|WALL-CLOCK TIME OF THE RUN =) *[0-9.]+");
    return std::regex_replace(report, times, "$1 <t>");
}

TEST(Run, EndfiReportMatchesTheGoldenFile) {
    auto r = run_deck(kDeck, qxtest::scratch_dir("golden-endfi"));
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string golden = qxtest::read_file(QX_SOURCE_DIR "/tests/golden/endfi.report");
    // Only the report is masked here, so the golden file has to be stored with <t> already in
    // place of each time.
    EXPECT_EQ(mask_times(r.report), golden);
    // Looks at the unmasked report, because masking removes this figure.
    EXPECT_NE(r.report.find("CALCULATION TIME =     0.000 SEC"), std::string::npos);
}

TEST(Run, FreshAndSecondRunReportTheirFiles) {
    std::string dir = qxtest::scratch_dir("files");
    auto first = run_deck(kDeck, dir);
    ASSERT_EQ(first.status, 0);
    const char* names[] = {"VERS", "MESH", "INCON", "GENER", "SAVE", "LINEQ", "TABLE"};
    for (const char* n : names) {
        EXPECT_NE(first.report.find(std::string(" FILE *") + n + "* DOES NOT EXIST --- OPEN AS A NEW FILE"), std::string::npos) << n;
        EXPECT_TRUE(qxtest::file_exists(dir + "/" + n)) << n;
    }
    // VERS is left out of this list because even a bypassed run writes unit records to it.
    for (const char* n : {"INCON", "GENER", "TABLE", "MESH", "SAVE", "LINEQ"}) EXPECT_EQ(qxtest::read_file(dir + "/" + n), "") << n;
    auto second = run_deck(kDeck, dir);
    ASSERT_EQ(second.status, 0);
    // Two blanks follow *VERS* and one follows *INCON*, so that EXISTS lines up for names of four
    // and five letters.
    EXPECT_NE(second.report.find(" FILE *VERS*  EXISTS --- OPEN AS AN OLD FILE"), std::string::npos);
    EXPECT_NE(second.report.find(" FILE *INCON* EXISTS --- OPEN AS AN OLD FILE"), std::string::npos);
    EXPECT_NE(second.report.find(" FILE *TABLE* EXISTS --- OPEN AS AN OLD FILE"), std::string::npos);
    EXPECT_EQ(second.report.find("DOES NOT EXIST"), std::string::npos);
    // the registry of the second run replaces that of the first
    std::string vers = qxtest::read_file(dir + "/VERS");
    // Position 0 means the record opens the file. The next search starts at 1 to skip that copy,
    // so it would find a second one if the new run had appended to the old registry.
    EXPECT_EQ(vers.find("      IO       1.0"), 0u);
    EXPECT_EQ(vers.find("      IO       1.0", 1), std::string::npos);
}

TEST(Run, NoverSuppressesTheSummaryButNotTheTiming) {
    auto r = run_deck("NO SUMMARY\nNOVER\nENDFI\n", qxtest::scratch_dir("nover"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.report.find("SUMMARY OF PROGRAM UNITS"), std::string::npos);
    EXPECT_NE(r.report.find(" END OF QUORAX SIMULATION RUN --- ELAPSED TIME ="), std::string::npos);
}

TEST(Run, UserIncrementFactorIsReported) {
    // The fifty blanks put the factor in columns 51 to 60 of the third record after PARAM; the
    // first two records stay blank.
    std::string deck = "DFAC\nPARAM\n\n\n" + rj("", 50) + rj("1.0E-7", 10) + "\n\n\nENDFI\n";
    auto r = run_deck(deck, qxtest::scratch_dir("dfac"));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.report.find("IS DFAC = 0.1051E-07 *"), std::string::npos);
    // The report normalizes the mantissa below one, so 1.0E-7 in the deck appears as 0.1000E-06.
    EXPECT_NE(r.report.find("* USER-SPECIFIED VALUE DFAC = 0.1000E-06 WILL BE USED"), std::string::npos);
}

TEST(Run, FatalInputErrorsEndWithNonzeroStatus) {
    struct Case {
        const char* deck;
        const char* message;
    };
    // Records count from the title line: in the last deck BAD is record 1, PARAM record 2, and the
    // line with the unreadable 1X record 3.
    const Case cases[] = {
        {"TRUNCATED\nPARAM\n\n", "UNEXPECTED END OF FILE ON UNIT 5 (STANDARD INPUT)"},
        {"", "UNEXPECTED END OF FILE ON UNIT 5 (STANDARD INPUT): THE FILE HOLDS NO RECORDS"},
        {"BAD\nPARAM\n 8 1  1X\n", "INVALID NUMERIC FIELD ON UNIT 5 (STANDARD INPUT), RECORD 3"},
    };
    for (const Case& c : cases) {
        auto r = run_deck(c.deck, qxtest::scratch_dir("fatal"));
        EXPECT_EQ(r.status, 1) << c.deck;
        EXPECT_NE(r.report.find(c.message), std::string::npos) << r.report;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << "the diagnostic also goes to standard error";
        EXPECT_EQ(r.report.find("END OF QUORAX SIMULATION RUN"), std::string::npos);
        // and the closing line after it
        const std::string closing = "\nquorax: stopped by the error above before the first time step\n";
        // Must come before the subtraction below: the sizes are unsigned, so a shorter error
        // stream would wrap around and make substr throw.
        ASSERT_GE(r.errors.size(), closing.size());
        EXPECT_EQ(r.errors.substr(r.errors.size() - closing.size()), closing) << r.errors;
    }
}

TEST(Run, WindowsLineEndingsReadAsTheSameDeck) {
    std::string deck = "LINE ENDINGS\nROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n"
                       "ELEME\nA11 1    2    1SAND       10.\n\nPARAM\n\n\n\n\n\nENDFI\n";
    std::string crlf;
    for (char c : deck) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    auto a = run_deck(deck, qxtest::scratch_dir("lf"));
    auto b = run_deck(crlf, qxtest::scratch_dir("crlf"));
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0) << b.report;
    EXPECT_EQ(mask_times(a.report), mask_times(b.report));
    EXPECT_EQ(qxtest::read_file(a.dir + "/MESH"), qxtest::read_file(b.dir + "/MESH"));
    // The deck names only A11 1, with a repeat count of 2, so A11 3 can come only from generated
    // elements. This also rules out two MESH files that agree because both are empty.
    EXPECT_NE(qxtest::read_file(b.dir + "/MESH").find("A11 3"), std::string::npos);
}

// A deck whose loading raises the bypass flag: the run still prints the
// mesh summary, the solver page and the option table, and ends normally.
std::string loading_deck(int element_records, bool with_incon) {
    // Five blank records follow PARAM; the option-table test replaces the first of them.
    std::string d = "LOADING\nROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n";
    d += "PARAM\n\n\n\n\n\nELEME\n";
    // With the repeat count 99, one record stands for 100 elements numbered 0 to 99. The record
    // number fills two columns, so more than 99 records would shift the fields after it.
    for (int r = 1; r <= element_records; ++r) d += "B" + rj(std::to_string(r), 2) + " 0   99    1SAND" + rj("10.", 10) + "\n";
    // Joins elements 0 and 1 of the first record, so the deck needs at least one element record.
    d += "\nCONNE\nB 1 0B 1 1    0    0    0    1" + rj("0.5", 10) + rj("0.5", 10) + rj("1.", 10) + "\n\n";
    // The flag adds only the keyword START; the deck itself never holds an INCON block.
    if (with_incon) d += "START\n";
    return d + "ENDCY\n";
}

TEST(Run, ASimulationSkippedWhileLoadingEndsAsFailedAndSaysWhy) {
    struct Case {
        int records;
        bool start;
        const char* message;
        const char* reason;  // the closing line on standard error
    };
    const Case cases[] = {
        {1, false, " IMPROPER FORMAT ON FILE INCON --- IDENTIFIER \"     \"",
         "quorax: skipped: no initial conditions: the deck has neither START nor an INCON block, and file INCON holds none;"
         " no time step run, SAVE not written\n"},
    };
    for (const Case& c : cases) {
        auto r = run_deck(loading_deck(c.records, c.start), qxtest::scratch_dir("bypass-loading"));
        // the report is as it was, but the simulation the deck asked for
        // (ENDCY) did not run: a failed run
        EXPECT_EQ(r.status, 1) << r.report;
        // Compares the whole error stream, so any additional warning fails the test.
        EXPECT_EQ(r.errors, c.reason);
        EXPECT_NE(r.report.find(c.message), std::string::npos);
        EXPECT_NE(r.report.find(" ----------------- SKIP FLOW SIMULATION -----------------"), std::string::npos);
        EXPECT_NE(r.report.find(" MESH HAS"), std::string::npos);
        EXPECT_NE(r.report.find("ARRAY *MOP* ALLOWS TO GENERATE MORE PRINTOUT"), std::string::npos);
        EXPECT_NE(r.report.find("SUMMARY OF PROGRAM UNITS"), std::string::npos);
        // no time stepping after a bypass: the time-step cycle never registered
        EXPECT_EQ(qxtest::read_file(r.dir + "/VERS").find("      CYCIT "), std::string::npos);
        EXPECT_EQ(r.report.find("NOT AVAILABLE"), std::string::npos);
    }
}

TEST(Run, OptionTableShowsEachSwitchInItsBlock) {
    // every MOP digit differs from its neighbours, so a value printed in the
    // wrong block or column shows
    std::string d = loading_deck(1, false);
    // The seven characters replaced are the PARAM line and its first blank record. Sixteen blanks
    // put digit k in column 16 + k: MOP(17) = 7 stands in column 33.
    d.replace(d.find("PARAM\n\n"), 7, "PARAM\n" + rj("", 16) + "123456081021310271453211\n");
    auto r = run_deck(d, qxtest::scratch_dir("option-table"));
    // no initial conditions: the table is printed, the simulation skipped
    ASSERT_EQ(r.status, 1) << r.report;
    // Listed in printing order, which is not numerical: MOP(8) shares a block with MOP(2) to
    // MOP(6) and so comes before MOP(7).
    const char* lines[] = {
        "\n   MOP(1)  = 1 *** ALLOWS TO GENERATE A SHORT PRINTOUT FOR EACH NEWTON-RAPHSON ITERATION\n",
        "\n   MOP(2)  = 2 *** CYCIT       MOP(3) = 3 *** MULTI       MOP(4) = 4 *** QU       MOP(5) = 5 *** EOS"
        "       MOP(6) = 6 *** LINEQ    \n   MOP(8)  = 8 *** DISF (QXDM ONLY)\n",
        "\n   MOP(7)  = 0 *** IF UNEQUAL ZERO, WILL GENERATE A PRINTOUT OF INPUT DATA\n",
        "\n   MOP(9)  = 1 *** CHOOSES FLUID COMPOSITION ON WITHDRAWAL (PRODUCTION).\n",
        "\n   MOP(10) = 0 *** CHOOSES INTERPOLATION FORMULA",
        "\n   MOP(11) = 2 *** CHOOSES EVALUATION OF MOBILITY",
        "\n   MOP(12) = 1 *** CHOOSES PROCEDURE FOR INTERPOLATING",
        "\n   MOP(13) = 3 *** QXDM ONLY.",
        "\n   MOP(14) = 1 *** SPECIFIES THE HANDLING OF PIVOT FAILURES",
        "\n   MOP(15) = 0 *** ALLOWS TO SELECT A SEMI-ANALYTICAL",
        "\n   MOP(16) = 2 *** PERMITS TO CHOOSE TIME STEP SELECTION OPTION\n",
        "\n   MOP(17) = 7 *** HANDLES SCALING OPTIONS.\n",
        "\n   MOP(18) = 1 *** ALLOWS TO SELECT HANDLING OF INTERFACE DENSITY.\n",
        "\n   MOP(19) = 4 *** is used in some EOS-modules for selecting different options\n"
        "   MOP(20) = 5 *** is used in some EOS-modules for selecting different options\n",
        "\n   MOP(21) = 3 *** PERMITS TO SELECT LINEAR EQUATION SOLVER\n",
        "\n   MOP(22) = 2 *** QXDM ONLY.",
        "\n   MOP(23) = 1 *** QXDM ONLY.",
        "\n   MOP(24) = 1 *** PERMITS TO SELECT HANDLING OF MULTIPHASE DIFFUSIVE FLUXES AT INTERFACES\n",
    };
    // Starts at the heading of the option page, so that similar text earlier in the report cannot
    // satisfy the searches below.
    std::size_t at = r.report.find("\f\n " + std::string(131, '*') + "\n *          ARRAY *MOP* ALLOWS");
    ASSERT_NE(at, std::string::npos) << r.report;
    for (const char* l : lines) {
        // The search resumes at the start of the previous match, not behind it, because adjacent
        // blocks share a newline: it ends one expected text and begins the next.
        std::size_t p = r.report.find(l, at);
        ASSERT_NE(p, std::string::npos) << l;
        at = p;  // the blocks come in this order
    }
    EXPECT_NE(r.report.find("\n " + std::string(131, '*') + "\n\f\n", at), std::string::npos) << "closing line";
}

TEST(Summary, RecordsAreCutAt130Columns) {
    qxtest::Session s("summary");
    qx::Layout line("(A)");
    // The text before the x's is 47 characters long, so the cut at 130 keeps 83 of them, and TAIL,
    // which starts in column 148, must vanish.
    std::string longrec = "      LONG     1.0       1 JANUARY   2000      " + std::string(100, 'x') + "TAIL";
    qx::wr(qx::U_VERS, line, longrec);
    qx::wr(qx::U_VERS, line, "");
    qx::wr(qx::U_VERS, line, "      SHORT");
    s.call([] { qx::summary_of_units(); });
    std::string cut = longrec.substr(0, 130);
    EXPECT_NE(s.report.find("\n" + cut + "\n"), std::string::npos);
    EXPECT_EQ(s.report.find("TAIL"), std::string::npos);
    EXPECT_NE(s.report.find("\n" + std::string(130, ' ') + "\n"), std::string::npos) << "a blank record prints blank";
    // Short records are padded to the full width: 11 characters and 119 blanks make 130.
    EXPECT_NE(s.report.find("\n      SHORT" + std::string(119, ' ') + "\n"), std::string::npos);
}

}  // namespace
