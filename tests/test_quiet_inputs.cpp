// Inputs that used to be dropped or taken silently: negative sequence
// counts, a mesh without elements, echoed text with terminal control
// characters, and the mesh summary after a capacity overflow, which says
// what was loaded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "loader_fixtures.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// One material, SAND, which the mesh refers to as number 1. The blank record at the end closes the
// ROCKS block, so further blocks can be appended directly.
const std::string kRock = "ROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n";

// A deck record of the sequence blocks: prefix and number, count and steps.
std::string seq(const std::string& name, i64 count, const std::string& rest) {
    // The length of name decides where the count lands: five characters put it in columns 6-10, so
    // "A11 1" with -2 gives "A11 1   -2", and ten characters put it in columns 11-15.
    return name + rj(std::to_string(count), 5) + rest + "\n";
}

// Each block stops the load with status 1, and the report must name the block, the columns of the
// count and the record itself.
TEST(QuietInputs, ANegativeSequenceCountIsAnInputError) {
    struct Case {
        const char* what;
        std::string block;
        const char* message;
        const char* record;
    };
    // The record texts are matched from the opening quote on without a closing quote, so a case
    // may give just the start of its record, up to the count.
    const Case cases[] = {
        {"ELEME", "ELEME\n" + seq("A11 1", -2, "    1SAND       10."),
         "BLOCK *ELEME*: THE SEQUENCE COUNT IN COLUMNS 6-10 IS -2; IT MUST NOT BE NEGATIVE", "A11 1   -2    1SAND       10."},
        {"CONNE", "CONNE\n" + seq("A11 1A11 2", -1, "    1    1    1       0.5       0.5        1."),
         "BLOCK *CONNE*: THE SEQUENCE COUNT IN COLUMNS 11-15 IS -1; IT MUST NOT BE NEGATIVE", "A11 1A11 2   -1"},
        {"GENER", "GENER\n" + seq("A11 1SRC 1", -5, std::string(20, ' ') + "MASS         1."),
         "BLOCK *GENER*: THE SEQUENCE COUNT IN COLUMNS 11-15 IS -5; IT MUST NOT BE NEGATIVE", "A11 1SRC 1   -5"},
        {"INCON", "INCON\n" + seq("A11 1", -1, "                0.3") + "\n",
         "BLOCK *INCON*: THE SEQUENCE COUNT IN COLUMNS 6-10 IS -1; IT MUST NOT BE NEGATIVE", "A11 1   -1"},
    };
    for (const Case& c : cases) {
        Session s(std::string("negative-count-") + c.what);
        // The extra newline before ENDFI is the blank record that would close the block if the
        // count were accepted.
        EXPECT_EQ(load(s, kRock + c.block + "\nENDFI\n"), 1) << c.what;
        EXPECT_TRUE(has(s.report, c.message)) << c.what << "\n" << s.report;
        EXPECT_TRUE(has(s.report, std::string(" ***** RECORD: \"") + c.record)) << c.what << "\n" << s.report;
    }
}

// Two ways to end up with no element, an empty block and elements that are all ignored, are
// checked against a mesh that keeps one.
TEST(QuietInputs, AMeshWithoutAnyElementIsRejected) {
    const std::string tail = "CONNE\n\nSTART\nENDCY\n";
    // The first deck must be rejected and the second must load; they differ by a single element
    // record.
    const std::string cases[] = {
        kRock + "ELEME\n\n" + tail,                                    // an empty ELEME block
        kRock + "ELEME\n" + seq("A11 1", 0, "    1    1       10.") + "\n" + tail,  // material 1 exists...
    };
    {
        Session s("no-elements");
        EXPECT_EQ(load(s, param() + cases[0]), 1);
        // The error comes from unit 4, not from the deck: there the ELEME header is record 1 and
        // the blank record that ends the section is record 2.
        EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 4 (MESH), RECORD 2: THE ELEMENT SECTION ENDS BEFORE ANY ELEMENT IS KEPT:"
                                  " THE MESH HAS NO ACTIVE ELEMENT"))
            << s.report;
    }
    {
        // every element names a material the deck does not have
        Session s("no-known-elements");
        // The mesh comes from a file here, since the deck has no ELEME block. One element names
        // its material by text and the other by number; the deck defines SAND alone, so neither
        // CLAY nor 17 is found.
        qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "CLAY ", 1.0) + elem("A11 2", "   17", 1.0) + "     \nCONNE\n     \n");
        EXPECT_EQ(load(s, kRock + param() + "START\nENDCY\n"), 1);
        EXPECT_TRUE(has(s.report, "THE MESH HAS NO ACTIVE ELEMENT")) << s.report;
    }
    {
        // one element kept: the mesh loads
        Session s("one-element");
        // A return of -1 means the load ended without a stop. The sequence count 0 adds nothing to
        // the element named in the record, hence NEL is 1.
        EXPECT_EQ(load(s, param() + cases[1]), -1) << s.report;
        EXPECT_EQ(prm.NEL, 1);
    }
}

TEST(QuietInputs, EchoedTextCarriesNoTerminalControlCharacters) {
    // The literal is split after \x9b because a hex escape takes every hex digit that follows and
    // would swallow the 5. The bytes reach three places that are echoed: the title, a line outside
    // the blocks and the element names.
    const std::string deck = "TITLE \x1b]0;owned\x07 AND \x1b[2J\x7f\xc2\x9b" "5m\n"
                             "NOTE \x1b[31m A COMMENT\x08\x08\n" +
                             kRock +
                             "ELEME\n\x1b[1 1    0    0CLAY        1.\n\x1b[2 1    0    0SAND       1.\n\n"
                             "ENDFI\n";
    const qxtest::RunResult r = qxtest::run_deck(deck, qxtest::scratch_dir("echo-controls"));
    ASSERT_EQ(r.status, 0) << r.errors;
    for (char c : {'\x1b', '\x07', '\x08', '\x7f'}) EXPECT_EQ(r.report.find(c), std::string::npos) << int(c);
    EXPECT_EQ(r.report.find("\xc2\x9b"), std::string::npos);
    // Every replaced byte gives one question mark, so the text keeps its length: \x7f and the two
    // bytes \xc2\x9b make the three marks before "5m".
    EXPECT_TRUE(has(r.report, "PROBLEM TITLE:  TITLE ?]0;owned? AND ?[2J???5m")) << r.report;
    EXPECT_TRUE(has(r.report, "*  NOTE ?[31m A COMMENT??")) << r.report;
    EXPECT_TRUE(has(r.report, " REFERENCE TO UNKNOWN MATERIAL CLAY  AT ELEMENT ?[1 1 --- WILL IGNORE ELEMENT")) << r.report;
    // the data keep their characters: only what is shown changes
    EXPECT_TRUE(has(qxtest::read_file(r.dir + "/MESH"), "\n\x1b[2 1              1"));
    // the page ejects of the report stay
    EXPECT_EQ(r.report[0], '\f');
}

// A deck record of a block with a sequence: `n` names in records of at
// most 100 (numbers 0..99) under prefixes made by `prefix`(record).
template <class F>
std::string sequences(i64 n, F record) {
    // The count passed on is the number of names after the first: n = 250 gives three records with
    // counts 99, 99 and 49. Zero or a negative n gives an empty string.
    std::string s;
    for (i64 r = 0; n > 0; ++r, n -= 100) s += record(r, n < 100 ? n - 1 : 99);
    return s;
}
// Three characters: the letter and r in two base-36 digits.
std::string prefix(char c, i64 r) {
    // For example r = 37 gives the digits 1 and 1. The digits repeat after 36 * 36 = 1296 records,
    // so names stay distinct up to 129600 of them.
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string{c, digits[(r / 36) % 36], digits[r % 36]};
}

// Each case overfills one table and expects the summary to count what was kept up to that point.
TEST(QuietInputs, TheSummaryAfterAnOverflowSaysWhatWasLoaded) {
    auto elements = [](i64 n) {
        return "ELEME\n" + sequences(n, [](i64 r, i64 count) { return seq(prefix('E', r) + " 0", count, "    1SAND       1.0"); }) +
               "\n";
    };
    // The record number is ignored, so every record joins the same two elements, E00 0 and E00 1;
    // a mesh of ten elements is enough for any number of connections.
    auto connections = [](i64 n) {
        return "CONNE\n" + sequences(n, [](i64, i64 count) {
                   return seq(prefix('E', 0) + " 0" + prefix('E', 0) + " 1", count, "    0    0    1       0.5       0.5        1.");
               }) +
               "\n";
    };
    // All items sit in element E00 0, and the record number goes into the item name instead.
    auto items = [](i64 n) {
        return "GENER\n" + sequences(n, [](i64 r, i64 count) {
                   return seq(prefix('E', 0) + " 0" + prefix('S', r) + " 0", count, "    0    1" + std::string(10, ' ') + "MASS         1.");
               }) +
               "\n";
    };
    // The count of elements is passed twice because all those kept are active.
    auto summary = [](i64 nel, i64 ncon, i64 nogn) {
        return wr_text(Layout("(' MESH HAS',I7,' ELEMENTS (',I7,' ACTIVE) AND',I7,' CONNECTIONS (INTERFACES)',' BETWEEN THEM',/,"
                              "' GENER HAS',I6,' SINKS/SOURCES')"),
                       nel, nel, ncon, nogn);
    };
    struct Case {
        const char* what;
        std::string blocks;
        std::string summary;
    };
    // Elements can fill their table, so it takes MNEL + 1 to overflow it. Connections and items
    // stop one below their capacity: asking for MNCON keeps MNCON - 1. Blocks after the overflow
    // count as zero, those before it keep their full count.
    const Case cases[] = {
        {"elements", elements(MNEL + 1) + connections(3) + items(2), summary(MNEL, 0, 0)},
        {"connections", elements(10) + connections(MNCON) + items(2), summary(10, MNCON - 1, 0)},
        {"sinks and sources", elements(10) + connections(3) + items(MNOGN), summary(10, 3, MNOGN - 1)},
    };
    for (const Case& c : cases) {
        const qxtest::RunResult r = qxtest::run_deck("OVERFLOW\n" + kRock + param() + c.blocks + "START\nENDCY\n",
                                                     qxtest::scratch_dir("overflow-summary"));
        // the simulation the deck asked for did not run
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.errors;
        EXPECT_TRUE(has(r.errors, "quorax: skipped: ")) << c.what << "\n" << r.errors;
        EXPECT_TRUE(has(r.report, "EXCEEDS ALLOWABLE MAXIMUM")) << c.what;
        // On failure 600 characters from the overflow message on are printed. The test for npos is
        // needed because substr throws when it starts past the end.
        EXPECT_TRUE(has(r.report, c.summary)) << c.what << "\n" << c.summary << "\n"
                                              << r.report.substr(r.report.find("EXCEEDS ALLOWABLE") == std::string::npos
                                                                     ? 0
                                                                     : r.report.find("EXCEEDS ALLOWABLE"),
                                                                 600);
    }
}

}  // namespace
