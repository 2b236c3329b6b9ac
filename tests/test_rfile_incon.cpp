// Loading of the initial conditions: the INCON file in element order,
// defaults by domain with entries matched by name (START), the restart
// record, and unusable files.
#include <gtest/gtest.h>

#include "loader_fixtures.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// The middle element lies in another domain than its neighbours, so a default taken from the wrong
// domain shows up in its porosity and its initial conditions.
const std::string kMesh = "ELEME\n" + elem("A11 1", "SAND ", 1.0) + elem("A11 2", "CLAY ", 1.0) + elem("A11 3", "SAND ", 1.0) +
                          "     \nCONNE\n     \n";

// Six values for an element, different in each set, so that a set loaded into the wrong element is
// noticed.
const std::vector<double> kX1 = {1.1e5, 0.01, 0, 0, 0, 21.0};
const std::vector<double> kX2 = {1.2e5, 0.02, 0, 0, 0, 22.0};
const std::vector<double> kX3 = {1.3e5, 0.03, 1e-9, 0, 0, 23.0};

// INDOM gives initial conditions for CLAY alone. Elements of SAND without an entry therefore fall
// back on the values of PARAM, and both sources of defaults can be tested with one deck. The start
// flag chooses between reading INCON in element order and matching its entries by name.
std::string deck(bool start, const std::string& mop = "000000000000000000000000", double timax = 0.0) {
    Rock sand{"SAND "}, clay{"CLAY "};
    sand.por = 0.25;
    clay.por = 0.4;
    std::string d = rocks({sand, clay}) + param(mop, "     ", 1.0, timax);
    // The format holds four values to a record, so the six values take two records.
    d += "INDOM\nCLAY \n" + wr_text(Layout("(4E20.13)"), 3.0e5, 0.5, 0.0, 0.0, 0.0, 30.0) + "\n     \n";
    if (start) d += "START\n";
    return d + "ENDCY\n";
}

// The closing record is left to the caller, who adds a blank one, +++ with a restart record, or
// nothing at all for a broken file. The porosity 0 of A11 2 asks for that of its domain.
std::string complete_incon() {
    return "INCON\n" + incon_entry("A11 1", 0.3, kX1) + incon_entry("A11 2", 0.0, kX2) + incon_entry("A11 3", 0.35, kX3);
}

// Values lie element by element in X, NKIN1 places apart, with n and k counted from 1. The vector
// counts from 0, hence k - 1.
void expect_x(i64 n, const std::vector<double>& x) {
    for (i64 k = 1; k <= 6; ++k) EXPECT_DOUBLE_EQ(elm.X((n - 1) * prm.NKIN1 + k), x[std::size_t(k - 1)]) << n << "," << k;
}

// The identifier, five characters wide, goes between these two halves. For an empty or missing
// file it is five blanks.
const char* kImproper = " IMPROPER FORMAT ON FILE INCON --- IDENTIFIER \"";
const char* kSkip = "\"\n\n ----------------- SKIP FLOW SIMULATION -----------------\n";

TEST(InconInOrder, EveryElementInOrder) {
    Session s("incon-order");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("INCON", complete_incon() + "     \n");
    ASSERT_EQ(load(s, deck(false)), -1) << s.report;
    EXPECT_EQ(prm.NOSIM, 0);
    EXPECT_DOUBLE_EQ(elm.POROSITY(1), 0.3);
    EXPECT_DOUBLE_EQ(elm.POROSITY(2), 0.4);  // 0 takes the porosity of the domain
    EXPECT_DOUBLE_EQ(elm.POROSITY(3), 0.35);
    expect_x(1, kX1);
    expect_x(2, kX2);
    expect_x(3, kX3);
    // Without a restart record the cycle counter starts at zero.
    EXPECT_EQ(prm.KCYC, 0);
}

// Without START the loader expects entry n to belong to element n. The first entry out of place
// brings the warning and a switch to matching by name, for the entries already passed as well as
// for the rest. In the second case the switch comes at entry 2, and element 1 must still have its
// values.
TEST(InconInOrder, EntriesThatDoNotNameTheElementsInOrderAreMatchedByName) {
    struct Case {
        const char* name;
        std::string incon;
        const char* warning;
    };
    const Case cases[] = {
        {"the elements in another order",
         "INCON\n" + incon_entry("A11 3", 0.35, kX3) + incon_entry("A11 1", 0.3, kX1) + incon_entry("A11 2", 0.0, kX2) +
             "     \n",
         " WWWWW WARNING WWWWW: ENTRY     1 OF FILE *INCON* IS FOR ELEMENT *A11 3*, BUT ELEMENT     1 IS *A11 1*\n"},
        {"a restart file of this mesh with an element missing",
         "INCON\n" + incon_entry("A11 1", 0.3, kX1) + incon_entry("A11 3", 0.35, kX3) + "+++  \n" +
             restart_record(12, 40, 2, 1.0e5, 2.0e5),
         " WWWWW WARNING WWWWW: ENTRY     2 OF FILE *INCON* IS FOR ELEMENT *A11 3*, BUT ELEMENT     2 IS *A11 2*\n"},
    };
    for (const Case& c : cases) {
        Session s("incon-names");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("INCON", c.incon);
        ASSERT_EQ(load(s, deck(false)), -1) << s.report;
        EXPECT_EQ(prm.NOSIM, 0) << c.name;
        EXPECT_TRUE(has(s.report, std::string(c.warning) +
                                      "                      (A FILE LEFT BY AN EARLIER RUN?) --- MATCH THE ENTRIES BY NAME;\n"
                                      "                      ELEMENTS WITHOUT AN ENTRY TAKE THE DEFAULT INITIAL CONDITIONS\n"))
            << c.name << "\n" << s.report;
        expect_x(1, kX1);
        expect_x(3, kX3);
        EXPECT_DOUBLE_EQ(elm.POROSITY(1), 0.3) << c.name;
        EXPECT_DOUBLE_EQ(elm.POROSITY(3), 0.35) << c.name;
        // Both cases end at 0.4 by different ways: the entry of A11 2 has porosity 0 in the first,
        // and there is no entry for it in the second. Either way the porosity of CLAY applies.
        EXPECT_DOUBLE_EQ(elm.POROSITY(2), 0.4) << c.name;
        if (c.incon.find("+++") == std::string::npos) {
            expect_x(2, kX2);
        } else {
            // the missing element takes the initial conditions of its
            // domain; the restart record is read
            EXPECT_DOUBLE_EQ(elm.X(ix_initial(2, 1)), 3.0e5);
            EXPECT_DOUBLE_EQ(elm.X(ix_initial(2, 6)), 30.0);
            EXPECT_EQ(prm.KCYC, 12);
        }
    }
    // entries of another mesh: every element takes the defaults
    Session s("incon-other");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("INCON", "INCON\n" + incon_entry("X 1 1", 0.3, kX1) + incon_entry("X 1 2", 0.3, kX2) +
                                    incon_entry("X 1 3", 0.3, kX3) + "     \n");
    ASSERT_EQ(load(s, deck(false)), -1) << s.report;
    EXPECT_TRUE(has(s.report, "ENTRY     1 OF FILE *INCON* IS FOR ELEMENT *X 1 1*, BUT ELEMENT     1 IS *A11 1*")) << s.report;
    EXPECT_TRUE(has(s.report, " WWWWW WARNING WWWWW: INCON data at     3 unknown elements have been ignored")) << s.report;
    EXPECT_DOUBLE_EQ(elm.X(ix_initial(2, 1)), 3.0e5);
    // The entries carried 0.3, so 0.25, the porosity of SAND, shows that nothing of them was used.
    EXPECT_DOUBLE_EQ(elm.POROSITY(1), 0.25);
}

// The start time of the record is kept unless an end time is set and already passed. An end time
// of 0 sets no limit: 2.0e5 stays in the first case. In the second, 2.0e6 lies beyond 1.0e6 and
// TSTART0 becomes 0, while in the third it lies before 3.0e6 and is kept.
TEST(InconInOrder, RestartRecord) {
    struct Case {
        long ndom;
        double timax;
        double t0;
        char mop19;
        double tstart0;  // expected
        bool domain_warning;
    };
    const Case cases[] = {
        {2, 0.0, 2.0e5, '3', 2.0e5, false},
        {5, 1.0e6, 2.0e6, '0', 0.0, true},  // the end time is already passed: start from 0
        {2, 3.0e6, 2.0e6, '0', 2.0e6, false},
    };
    for (const Case& c : cases) {
        Session s("incon-restart");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("INCON", complete_incon() + "+++  \n" + restart_record(12, 40, c.ndom, 1.0e5, c.t0));
        std::string mop = "000000000000000000000000";
        // MOP counts from 1 and the string from 0, so MOP(19) is character 18. A restart record
        // resets it to zero, with a message if it was something else.
        mop[18] = c.mop19;
        ASSERT_EQ(load(s, deck(false, mop, c.timax)), -1) << s.report;
        EXPECT_EQ(prm.NOSIM, 0);
        EXPECT_EQ(prm.KCYC, 12);
        EXPECT_EQ(prm.ITERC, 40);
        EXPECT_DOUBLE_EQ(prm.TSTART, 1.0e5);
        EXPECT_DOUBLE_EQ(prm.TSTART0, c.tstart0);
        EXPECT_EQ(prm.MOP(19), 0);
        EXPECT_EQ(has(s.report, "\n\n\n SUBROUTINE RFILE: HAVE ENCOUNTERED '+++' ON FILE *INCON* --- RESET MOP(19) = 3 TO DEFAULT"
                                " VALUE ZERO.\n\n"),
                  c.mop19 == '3')
            << s.report;
        // The deck defines two domains, SAND and CLAY. A record written with five brings a
        // warning, and the number from the deck wins.
        EXPECT_EQ(has(s.report, " WWWWW WARNING WWWWW: number of domains read from file *INCON* is  5\n"
                                "                      this is different from NM =  2 provided through input data\n"
                                " the latter value NM =  2 will be used\n"),
                  c.domain_warning);
    }
}

// Entries that are in order but too few make the file unusable. That differs from an element
// missing in the middle, where the next entry is out of place and starts the matching by name.
TEST(InconInOrder, UnusableFilesSkipTheSimulation) {
    struct Case {
        std::string incon;
        const char* word;
    };
    const std::string two = "INCON\n" + incon_entry("A11 1", 0.3, kX1) + incon_entry("A11 2", 0.0, kX2);
    const std::string three = complete_incon();
    const Case cases[] = {
        {"", "     "},                                       // empty (a fresh INCON file)
        {"INCOX\n" + three.substr(6) + "     \n", "INCOX"},  // wrong identifier
        {two, "INCON"},                                       // ends early
        {two + "     \n", "INCON"},                           // terminator before the last element
        {two + "+++  \n" + restart_record(1, 1, 2, 0, 0), "INCON"},
        {three, "INCON"},                                     // no terminator
        {three.substr(0, three.size() - 41), "INCON"},        // the last values cut off
        {three + "+++  \n", "INCON"},                         // no restart record
    };
    for (const Case& c : cases) {
        Session s("incon-unusable");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("INCON", c.incon);
        ASSERT_EQ(load(s, deck(false)), -1) << s.report;
        // The bad file does not make the load fail: it still returns -1, and NOSIM alone tells
        // that the simulation is to be skipped.
        EXPECT_EQ(prm.NOSIM, 1) << c.incon;
        EXPECT_TRUE(has(s.report, kImproper + std::string(c.word) + kSkip)) << s.report;
    }
}

// With START the defaults are set first and the entries found by name then overwrite them. Order
// does not matter, A11 2 may be left out, and an unknown name costs a warning but not the
// simulation.
TEST(InconByName, DomainDefaultsThenEntriesByName) {
    Session s("incon-start");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("INCON", "INCON\n" + incon_entry("A11 3", 0.0, kX3) + incon_entry("ZZZ 1", 0.5, kX2) +
                                    incon_entry("A11 1", 0.3, kX1) + "     \n");
    ASSERT_EQ(load(s, deck(true)), -1) << s.report;
    EXPECT_EQ(prm.NOSIM, 0);
    expect_x(1, kX1);
    expect_x(2, {3.0e5, 0.5, 0, 0, 0, 30.0});  // INDOM of CLAY
    expect_x(3, kX3);
    EXPECT_DOUBLE_EQ(elm.POROSITY(1), 0.3);
    EXPECT_DOUBLE_EQ(elm.POROSITY(2), 0.4);
    EXPECT_DOUBLE_EQ(elm.POROSITY(3), 0.25);  // porosity 0 keeps that of the domain
    EXPECT_TRUE(has(s.report, " WILL IGNORE INITIAL CONDITION AT UNKNOWN ELEMENT   ZZZ 1\n"));
    EXPECT_TRUE(has(s.report, "\n\n WWWWW WARNING WWWWW: INCON data at     1 unknown elements have been ignored\n"));
}

// An empty INCON is valid with START, though the same file skips the simulation without it.
// Elements 1 and 3 take the values of PARAM, and element 2 those of INDOM.
TEST(InconByName, DefaultsFromTheParametersWithoutDomainValues) {
    Session s("incon-start-empty");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("INCON", "");
    ASSERT_EQ(load(s, deck(true)), -1) << s.report;
    EXPECT_EQ(prm.NOSIM, 0);
    expect_x(1, {1.0e5, 0, 0, 0, 0, 20.0});  // DEP of PARAM
    expect_x(2, {3.0e5, 0.5, 0, 0, 0, 30.0});
    EXPECT_DOUBLE_EQ(elm.POROSITY(3), 0.25);
    EXPECT_FALSE(has(s.report, "IMPROPER FORMAT"));
}

TEST(InconByName, ManyUnknownEntriesAndTheRestartRecord) {
    Session s("incon-start-unknown");
    qxtest::write_file("MESH", kMesh);
    // The heading is not INCON. With START it is accepted, whereas reading in element order
    // rejects an unexpected identifier.
    std::string incon = "SAVE (an earlier run)\n";
    for (int i = 1; i <= 51; ++i) incon += incon_entry("U" + rj(std::to_string(i), 4), 0.1, kX3);
    incon += incon_entry("A11 2", 0.0, kX1) + "+++  \n" + restart_record(7, 8, 2, 5.0, 6.0);
    qxtest::write_file("INCON", incon);
    ASSERT_EQ(load(s, deck(true, "000000000000000000100000")), -1) << s.report;
    // Messages for single elements stop after 50, but the count goes on: U  51 is not named, yet
    // the total says 51. The good entry behind the unknown ones must still be used, and so must
    // the restart record.
    EXPECT_EQ(count_of(s.report, " WILL IGNORE INITIAL CONDITION AT UNKNOWN ELEMENT"), 50u);
    EXPECT_TRUE(has(s.report, " WILL IGNORE INITIAL CONDITION AT UNKNOWN ELEMENT   U  50\n"));
    EXPECT_FALSE(has(s.report, "U  51"));
    EXPECT_TRUE(has(s.report, "INCON data at    51 unknown elements have been ignored"));
    expect_x(2, kX1);
    EXPECT_EQ(prm.KCYC, 7);
    EXPECT_EQ(prm.ITERC, 8);
    EXPECT_DOUBLE_EQ(prm.TSTART0, 6.0);
    EXPECT_EQ(prm.MOP(19), 0);
    EXPECT_TRUE(has(s.report, "RESET MOP(19) = 1 TO DEFAULT VALUE ZERO."));
}

// Once there is a heading, the entries must be closed by a terminator. A file that breaks off
// after the heading or after a full entry skips the simulation even with START, unlike a file that
// is empty from the beginning.
TEST(InconByName, EndOfFileInsideTheEntries) {
    for (const std::string& incon : {std::string("INCON\n"), "INCON\n" + incon_entry("A11 1", 0.3, kX1)}) {
        Session s("incon-start-eof");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("INCON", incon);
        ASSERT_EQ(load(s, deck(true)), -1) << s.report;
        EXPECT_EQ(prm.NOSIM, 1);
        EXPECT_TRUE(has(s.report, kImproper + std::string("INCON") + kSkip));
    }
}

TEST(InconInOrder, MissingIncon) {
    // the whole program path: a fresh working directory and no INCON block
    std::string dir = qxtest::scratch_dir("incon-missing-run");
    qxtest::write_file(dir + "/MESH", kMesh);
    // The full program reads a title before the data blocks, so one is put in front of the deck.
    auto r = qxtest::run_deck("NO INITIAL CONDITIONS\n" + deck(false), dir);
    EXPECT_TRUE(has(r.report, kImproper + std::string("     ") + kSkip)) << r.report;
    // The mesh is still loaded and reported, so missing initial conditions do not stop the rest of
    // the input from being checked.
    EXPECT_TRUE(has(r.report, " MESH HAS      3 ELEMENTS (      3 ACTIVE) AND      0 CONNECTIONS"));
}

}  // namespace
