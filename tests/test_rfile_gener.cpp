// Loading of the generation items: type words, time tables, wellbore
// tables read from their own files, and the index list written back into
// the GENER file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "loader_fixtures.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// Element order fixes the indices the tests expect in GELEM: A11 1 is 1 and A11 2 is 2. A name
// outside this mesh, such as ZZZ 1, gets 0.
const std::string kMesh = "ELEME\n" + elem("A11 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) + "     \nCONNE\n" +
                          conn("A11 1", "A11 2") + "     \n";

// These tests write no INCON file. START lets the elements take their default initial conditions,
// so a NOSIM of 1 in the tests below comes from the generation data and not from a lack of initial
// conditions.
std::string deck(const std::string& mop = "000000000000000000000000") {
    return rocks({{"SAND "}}) + param(mop) + "START\nENDCY\n";
}

// A wellbore table file: NG rates, NH enthalpies, NG rows of NH pressures
// (each value its own number so that the storage order can be checked).
std::string wellbore_file(long ng, long nh, double base) {
    // The second record holds the two sizes in fields of five columns, and the lists begin on the
    // record after it. The loader must find ng + nh + ng * nh values, for example 3 + 10 + 30 = 43
    // for a table of 3 by 10.
    std::string s = "FLOWING WELLBORE PRESSURES\n" + wr_text(Layout("(2I5)"), ng, nh) + "\n";
    // Writes one list, eight values to a record. The break comes after the eighth value or after
    // the last one, whichever is met, so a list of 8 or 16 values does not leave an empty record
    // behind. E10.4 keeps four digits, enough for the whole numbers used here to be read back
    // exactly.
    auto list = [&](long n, double first) {
        std::string r;
        for (long i = 0; i < n; ++i) {
            r += wr_text(Layout("(E10.4)"), first + double(i));
            if (i % 8 == 7 || i == n - 1) r += "\n";
        }
        return r;
    };
    s += list(ng, base);
    s += list(nh, base + 100);
    // Row i, counted from zero, starts at base + 1000 * (i + 1). With base 1, the second value of
    // the second row is 1 + 2000 + 1 = 2002, so a table stored by columns would show a wrong
    // number.
    for (long i = 0; i < ng; ++i) s += list(nh, base + 1000 * double(i + 1));
    return s;
}

// The kinds follow the equations: 1 to NK for the components, NK1 for heat, NK1 + 1 for DELV and
// NK1 + 3 for VOL. The remaining code, NK1 + 2, belongs to the wellbore tables tested further
// down. Several words may share a kind, as COM1, MASS, WATE and NACL do.
TEST(Generation, TypeWordsGiveTheirKinds) {
    struct Case {
        const char* type;
        i64 kind;  // with NK = 5: NK1 = 6
    };
    const Case cases[] = {
        {"COM1 ", 1}, {"MASS ", 1}, {"WATE ", 1}, {"NACL ", 1}, {"COM2 ", 2}, {"AIR  ", 2}, {"WATR ", 2},
        {"COM3 ", 3}, {"COM4 ", 4}, {"COM5 ", 5}, {"COM6 ", 6}, {"HEAT ", 6}, {"DELV ", 7}, {"VOL. ", 9},
    };
    std::string gener = "GENER\n";
    int i = 0;
    for (const Case& c : cases) gener += item("A11 1", "s " + rj(std::to_string(++i), 3), 1, c.type, 2.5, 3.5e5, 7.0);
    // The unknown word stands before a good item on purpose: the item after it shows whether the
    // loader goes on reading and whether a gap is left in the arrays.
    gener += item("A11 2", "bad 1", 1, "INJE ", 1.0);  // no such type word
    gener += item("A11 2", "x  99", 1, "MASS ", 9.0);
    gener += "     \n";
    Session s("kinds");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("GENER", gener);
    // A load that reaches its end returns -1, and it does so even when NOSIM has been set to skip
    // the simulation. An input error gives 1. The return value alone therefore does not tell that
    // a model can be run.
    ASSERT_EQ(load(s, deck()), -1) << s.report;

    const i64 n = i64(std::size(cases));
    ASSERT_EQ(prm.NOGN, n + 1);  // the unknown word is not counted
    for (i64 g = 1; g <= n; ++g) EXPECT_EQ(gen.GKIND(g), cases[g - 1].kind) << cases[g - 1].type;
    EXPECT_EQ(gen.GTYPE(4), Text<5>("NACL "));  // the word itself stays as read
    // Items 13 and 14 are the DELV and VOL. entries of the list above. The same first number of
    // the record, 2.5, lands in PI for one and in VOLRATE for the other, as the kind decides.
    EXPECT_DOUBLE_EQ(gen.PI(13), 2.5);            // DELV: productivity index and bottomhole pressure
    EXPECT_DOUBLE_EQ(gen.PWB(13), 3.5e5);
    EXPECT_DOUBLE_EQ(gen.VOLRATE(14), 2.5);
    EXPECT_EQ(gen.SOURCE(n + 1), Text<5>("x  99"));  // the slot of the unknown item was reused
    EXPECT_EQ(gen.GELEM(n + 1), 2);
    EXPECT_TRUE(has(s.report, " IGNORE UNKNOWN GENERATION OPTION *INJE * AT ELEMENT *A11 2* SOURCE *bad 1*\n"));
}

TEST(Generation, ComponentWordBeyondTheEquationsIsUnknown) {
    // with four components COM6 would take the code of a well on deliverability
    Session s("com6");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("GENER", "GENER\n" + item("A11 1", "s  1", 1, "COM5 ", 1.0) + item("A11 1", "s  2", 1, "COM6 ", 1.0) +
                                    "     \n");
    // Four components make NK1 = 5, so COM5 is the last word with an equation of its own, and NK1
    // + 1 = 6 is the kind of DELV. The deck is put behind MULTI so that NK is known when the items
    // are read.
    std::string d = "MULTI\n    4    5    2    8\n" + deck();
    ASSERT_EQ(load(s, d), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 1);
    EXPECT_EQ(gen.GKIND(1), 5);  // heat equation of a four-component run
    EXPECT_TRUE(has(s.report, " IGNORE UNKNOWN GENERATION OPTION *COM6 *"));
}

// Points of all items lie one after another in GTIME, GRATE and GENTH, and GTABOFF counts the
// points stored before an item. Point k of item g is at GTABOFF(g) + k: the fifth point of the
// second item is at 3 + 5 = 8.
TEST(Generation, TimeTables) {
    std::string gener = "GENER\n";
    gener += item("A11 1", "t  1", 3, "MASS ", 1.0) + table({0, 10, 20}) + table({1, 2, 3});
    // The E in the fifth column of HEATE announces a third list, the enthalpies. MASS with a blank
    // there has times and rates alone, and reading a third list for it would swallow the next
    // item.
    gener += item("A11 1", "t  2", 5, "HEATE", 1.0) + table({0, 1, 2, 3, 4}) + table({5, 6, 7, 8, 9}) +
             table({10, 11, 12, 13, 14});
    gener += item("A11 2", "t  3", 3, "DELV ", 1e-12, 1e5, 10.0);  // number of layers: no lists
    gener += item("A11 2", "t  4", -2, "COM2 ", 1.0) + table({0, 5}) + table({0.5, 0.25});
    // A count of 0 brings no lists, just as a count of 1 does in the other tests. The item still
    // gets an offset, 10, which is the number of points stored so far.
    gener += item("A11 2", "t  5", 0, "MASS ", 1.0);
    gener += "     \n";
    Session s("tables");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("GENER", gener);
    ASSERT_EQ(load(s, deck()), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 5);
    // Item 2 starts after 3 points and item 3 after 3 + 5 = 8. Item 3 adds none, since its 3 is a
    // number of layers, so item 4 starts at 8 as well, and its two points bring item 5 to 10.
    const i64 offsets[] = {0, 3, 8, 8, 10};
    for (i64 g = 1; g <= 5; ++g) EXPECT_EQ(gen.GTABOFF(g), offsets[g - 1]) << g;
    EXPECT_DOUBLE_EQ(gen.GTIME(2), 10.0);
    EXPECT_DOUBLE_EQ(gen.GRATE(3), 3.0);
    EXPECT_DOUBLE_EQ(gen.GTIME(4), 0.0);
    EXPECT_DOUBLE_EQ(gen.GRATE(8), 9.0);
    EXPECT_DOUBLE_EQ(gen.GENTH(8), 14.0);
    EXPECT_DOUBLE_EQ(gen.GTIME(10), 5.0);  // negative GTABN: its absolute value of points
    EXPECT_DOUBLE_EQ(gen.GRATE(10), 0.25);
    EXPECT_EQ(gen.GTABN(4), -2);
    EXPECT_EQ(gen.GTABN(3), 3);
    EXPECT_EQ(gen.GKIND(3), prm.NK1 + 1);
}

// A dropped item still owns the lists behind it. INJEE has a flag in its fifth column, so three
// lists must be passed over, not two; otherwise the numbers 4 and 5 would be taken for the next
// item.
TEST(Generation, TableOfADroppedItemIsPassedOver) {
    Session s("dropped-table");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("GENER", "GENER\n" + item("A11 1", "bad 1", 2, "INJEE", 1.0) + table({0, 1}) + table({2, 3}) +
                                    table({4, 5}) + item("A11 2", "ok  1", 2, "MASS ", 1.0) + table({7, 8}) + table({9, 10}) +
                                    "     \n");
    ASSERT_EQ(load(s, deck()), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 1);
    EXPECT_EQ(gen.SOURCE(1), Text<5>("ok  1"));
    // An offset of 0 shows that the skipped points took no storage: the first point kept is that
    // of the good item.
    EXPECT_EQ(gen.GTABOFF(1), 0);
    EXPECT_DOUBLE_EQ(gen.GTIME(2), 8.0);
    EXPECT_DOUBLE_EQ(gen.GRATE(1), 9.0);
}

// A type word beginning with F, in either case, names a table file, and trailing blanks do not
// belong to the file name: "fb   " opens fb. WFTAB links an item to its table, so two items naming
// one file share one copy.
TEST(Generation, WellboreTablesAreReadOncePerFileAndShared) {
    Session s("wellbore");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("FTAB1", wellbore_file(3, 10, 1.0));
    qxtest::write_file("fb", wellbore_file(2, 2, 50.0));
    std::string gener = "GENER\n";
    gener += item("A11 1", "w  1", 1, "FTAB1", -5.0);
    gener += item("A11 2", "w  2", 1, "fb   ", -6.0);
    // This item has both a shared wellbore table and a time table of its own. Its three lists
    // stand in GENER behind the item and have nothing to do with the file FTAB1.
    gener += item("A11 2", "w  3", 2, "FTAB1", -7.0) + table({0, 100}) + table({-1, -2}) + table({3, 4});
    gener += "     \n";
    qxtest::write_file("GENER", gener);
    ASSERT_EQ(load(s, deck()), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 3);
    EXPECT_EQ(gen.NFTAB, 2);
    EXPECT_EQ(gen.WFTAB(1), 1);
    EXPECT_EQ(gen.WFTAB(2), 2);
    EXPECT_EQ(gen.WFTAB(3), 1);  // the same file: the same table
    for (i64 g = 1; g <= 3; ++g) EXPECT_EQ(gen.GKIND(g), prm.NK1 + 2);
    EXPECT_DOUBLE_EQ(gen.PI(3), -7.0);
    EXPECT_EQ(gen.FTNAME(2), Text<5>("fb   "));
    EXPECT_EQ(gen.NG(1), 3);
    EXPECT_EQ(gen.NH(1), 10);
    EXPECT_EQ(gen.FTOFF(1), 0);
    // The first table takes 3 rates, 10 enthalpies and 3 * 10 pressures, so the second one starts
    // after 43 values.
    EXPECT_EQ(gen.FTOFF(2), 3 + 10 + 30);
    // rates, enthalpies, then the pressures row by row
    EXPECT_DOUBLE_EQ(gen.FTVAL(3), 3.0);
    EXPECT_DOUBLE_EQ(gen.FTVAL(4), 101.0);
    EXPECT_DOUBLE_EQ(gen.FTVAL(3 + 10 + 1), 1001.0);
    // Pressure h of rate g is at FTOFF + NG + NH + (g - 1) * NH + h. For g = 2 and h = 2 in the
    // first table that is 3 + 10 + 10 + 2 = 25.
    EXPECT_DOUBLE_EQ(gen.FTVAL(3 + 10 + 10 + 2), 2002.0);
    EXPECT_DOUBLE_EQ(gen.FTVAL(43), 3010.0);
    // Last value of the second table: 43 values before it, then 2 rates, 2 enthalpies and the
    // fourth pressure, which the writer set to 50 + 2000 + 1 = 2051.
    EXPECT_DOUBLE_EQ(gen.FTVAL(43 + 2 + 2 + 4), 2051.0);
    // the time table of the item after its wellbore table; the fifth
    // character is the table flag, so enthalpies follow
    EXPECT_DOUBLE_EQ(gen.GTIME(2), 100.0);
    EXPECT_DOUBLE_EQ(gen.GENTH(2), 4.0);
}

TEST(Generation, UnavailableWellboreFiles) {
    // only a plain file of the working directory is opened: not a path, a
    // directory, a symbolic link (even to a good table) or a pipe
    const char* kinds[] = {"missing", "path", "directory", "link", "pipe"};
    for (const char* kind : kinds) {
        Session s(std::string("no-table-") + kind);
        qxtest::write_file("MESH", kMesh);
        std::string type = "FMISS";
        if (std::string(kind) == "path") {
            std::filesystem::create_directories("F");
            // The file behind the path is a good table, so the refusal can come from the slash in
            // the name alone.
            qxtest::write_file("F/x", wellbore_file(1, 1, 1.0));
            type = "F/x  ";
        } else if (std::string(kind) == "directory") {
            std::filesystem::create_directories("FDIR");
            type = "FDIR ";
        } else if (std::string(kind) == "link") {
            qxtest::write_file("table", wellbore_file(1, 1, 1.0));
            ASSERT_EQ(::symlink("table", "FLINK"), 0);
            type = "FLINK";
        } else if (std::string(kind) == "pipe") {
            // Nothing writes to this pipe. An ordinary blocking open for reading would wait for a
            // writer without end, so the kind of file has to be found out before such an open.
            ASSERT_EQ(::mkfifo("FPIPE", 0600), 0);
            type = "FPIPE";
        }
        // The MASS item behind the bad one must still be loaded, which gives the NOGN of 1 below.
        qxtest::write_file("GENER", "GENER\n" + item("A11 1", "w  1", 1, type, -5.0) + item("A11 2", "m  1", 1, "MASS ", 1.0) +
                                        "     \n");
        ASSERT_EQ(load(s, deck()), -1) << s.report;
        EXPECT_EQ(prm.NOGN, 1) << kind;
        EXPECT_EQ(gen.NFTAB, 0);
        EXPECT_TRUE(has(s.report, " Invalid F-type GENER item;  file *" + type + "* is not available\n")) << s.report;
        // The four characters of the source "w  1" stand at the right of their field of five,
        // hence the leading blank in the message.
        EXPECT_TRUE(has(s.report, " IGNORE UNKNOWN GENERATION OPTION *" + type + "* AT ELEMENT *A11 1* SOURCE * w  1*\n")) << s.report;
        // A table that cannot be had costs its item but not the simulation, unlike a table that
        // exceeds the storage.
        EXPECT_EQ(prm.NOSIM, 0);
    }
}

// FA needs 49 + 49 + 49 * 49 = 2499 values and FB needs 1 + 2250 + 2250 = 4501. The third item
// names FA again and must pass without taking more storage, so the fourth, with the 3 values of
// FC, is the first to fail.
TEST(Generation, WellboreTableStorageLimit) {
    // 2499 + 4501 values fill the 7000 slots exactly; one more table does not fit
    Session s("wellbore-limit");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("FA", wellbore_file(49, 49, 1.0));
    qxtest::write_file("FB", wellbore_file(1, 2250, 1.0));
    qxtest::write_file("FC", wellbore_file(1, 1, 1.0));
    qxtest::write_file("GENER", "GENER\n" + item("A11 1", "w  1", 1, "FA   ") + item("A11 1", "w  2", 1, "FB   ") +
                                    item("A11 2", "w  3", 1, "FA   ") + item("A11 2", "w  4", 1, "FC   ") +
                                    item("A11 2", "w  5", 1, "MASS ") + "     \n");
    ASSERT_EQ(load(s, deck()), -1) << s.report;
    EXPECT_EQ(gen.NFTAB, 2);
    EXPECT_EQ(gen.FTOFF(2), 2499);
    // The very last slot is in use: the final pressure of FB was written as 1 + 1000 + 2249 =
    // 3250.
    EXPECT_DOUBLE_EQ(gen.FTVAL(7000), 3250.0);
    EXPECT_EQ(prm.NOSIM, 1);
    EXPECT_TRUE(has(s.report, " FLOWING WELLBORE PRESSURE TABLE *FC   * (NG =     1, NH =     1) NEEDS           3 VALUES;"))
        << s.report;
    EXPECT_TRUE(has(s.report, "THIS EXCEEDS THE ALLOWABLE MAXIMUM OF    7000 TABULAR WELLBORE PRESSURE DATA\n\n"
                              " ----------------- SKIP FLOW SIMULATION -----------------\n"));
    // The fifth item is a plain MASS item, yet it is missing too: the loader leaves the block at
    // the failure instead of dropping one item and going on, as it does for an unavailable file.
    EXPECT_EQ(prm.NOGN, 3);  // returned at the item that did not fit, which is not loaded
}

TEST(Generation, WellboreTableFileLimit) {
    // 301 table files: more items than the default capacity holds, and one
    // table file more than the wellbore tables hold
    ASSERT_LE(DEFAULT_CAP.MNOGN, MAXFTAB + 1);
    Session s("wellbore-files");
    qxtest::write_file("MESH", kMesh);
    std::string gener = "GENER\n";
    for (i64 j = 1; j <= MAXFTAB + 1; ++j) {
        const std::string file = "F" + std::to_string(j);
        // The smallest table takes 3 values, so 300 of them need 900 of the 7000 slots. The limit
        // on the number of tables is thus reached long before the storage limit.
        qxtest::write_file(file, wellbore_file(1, 1, 1.0));
        // Type words are five characters wide, so the file name is filled up with blanks. The
        // longest name, F301, leaves one.
        gener += item("A11 1", "w  1", 1, file + std::string(5 - file.size(), ' '));
    }
    qxtest::write_file("GENER", gener + "     \n");
    ASSERT_EQ(load(s, deck()), -1) << s.report;
    EXPECT_EQ(gen.NFTAB, MAXFTAB);
    EXPECT_EQ(prm.NOSIM, 1);
    EXPECT_TRUE(has(s.report, " NUMBER OF FLOWING WELLBORE PRESSURE TABLES NAMED IN DATA BLOCK \"GENER\" EXCEEDS ALLOWABLE MAXIMUM OF"
                              "   300\n"));
}

// Zero rates make a table useless, and this is treated as an input error with a return value of 1,
// not as an unavailable file. The title is record 1, so the sizes at fault are reported at record
// 2.
TEST(Generation, WellboreTableWithoutRatesIsAnInputError) {
    Session s("wellbore-empty");
    qxtest::write_file("MESH", kMesh);
    qxtest::write_file("FE", "TITLE\n    0    3\n");
    qxtest::write_file("GENER", "GENER\n" + item("A11 1", "w  1", 1, "FE   ") + "     \n");
    EXPECT_EQ(load(s, deck()), 1);
    EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 9 (FE), RECORD 2")) << s.report;
}

// The first run finds the elements by name and puts their indices into GENER; its output is the
// input of the second run. An unknown element keeps its place in the list as 0, so entries and
// items stay matched by position.
TEST(Generation, IndexListIsWrittenThenReadByTheNextRun) {
    const std::string gener = "GENER\n" + item("A11 2", "s  1", 2, "MASS ", 1.0) + table({0, 1}) + table({2, 3}) +
                              item("ZZZ 1", "s  2", 1, "HEAT ", 1.0) + item("A11 1", "s  3", 1, "MASS ", 1.0) + "     \n";
    std::string written;
    {
        Session s("gener-list-write");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("GENER", gener);
        ASSERT_EQ(load(s, deck()), -1) << s.report;
        EXPECT_EQ(gen.GELEM(1), 2);
        EXPECT_EQ(gen.GELEM(2), 0);  // the item stays, without an element
        EXPECT_EQ(gen.GELEM(3), 1);
        EXPECT_EQ(prm.NOGN, 3);
        EXPECT_TRUE(has(s.report, " REFERENCE TO UNKNOWN ELEMENT *ZZZ 1* AT SOURCE #    2 --- WILL IGNORE SOURCE\n"));
        // The file is read back from disk, so pending output has to be written out first.
        flush_all();
        written = qxtest::read_file("GENER");
        // The last six characters of the input are the blank terminator and its line break. They
        // give way to the +++ record and the indices in fields of five columns.
        EXPECT_EQ(written, gener.substr(0, gener.size() - 6) + "+++  \n    2    0    1\n");
    }
    {
        Session s("gener-list-read");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("GENER", written);
        ASSERT_EQ(load(s, deck()), -1) << s.report;
        EXPECT_EQ(prm.NOGN, 3);
        EXPECT_EQ(gen.GELEM(1), 2);
        EXPECT_EQ(gen.GELEM(2), 0);
        EXPECT_EQ(gen.GELEM(3), 1);
        // The 0 now comes from the list, so the unknown name is not reported a second time.
        EXPECT_FALSE(has(s.report, "REFERENCE TO UNKNOWN ELEMENT"));
        EXPECT_DOUBLE_EQ(gen.GRATE(2), 3.0);
        flush_all();
        // A list that agrees with the mesh is left as it is: the second run must not append
        // another one or change a byte.
        EXPECT_EQ(qxtest::read_file("GENER"), written);
    }
    {
        // a negative entry is no index at all
        Session s("gener-list-bad");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("GENER", "GENER\n" + item("A11 2", "s  1", 1, "MASS ") + "+++  \n   -7\n");
        EXPECT_EQ(load(s, deck()), 1);
        EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 3 (GENER)")) << s.report;
    }
}

// For these two items the right list is 2 and 0. A list that disagrees with the names or the
// number of items leads to a warning and a new search by name, so an index from an older mesh
// cannot move a source to another element.
TEST(Generation, ListLeftByAnotherMeshIsBuiltAgainFromTheNames) {
    const std::string items = "GENER\n" + item("A11 2", "s  1", 2, "MASS ", 1.0) + table({0, 1}) + table({2, 3}) +
                              item("ZZZ 1", "s  2", 1, "HEAT ", 1.0);
    struct Case {
        const char* name;
        const char* list;
        const char* why;
    };
    const Case cases[] = {
        {"another element", "    1    0\n", "SOURCE     1 * s  1* OF ELEMENT *A11 2* POINTS TO ELEMENT       1"},
        {"beyond the mesh", "    2    7\n", "ENTRY       2 IS       7, BEYOND THE       2 ELEMENTS OF THE MESH"},
        {"an element for an unknown name", "    2    1\n", "SOURCE     2 * s  2* OF ELEMENT *ZZZ 1* POINTS TO ELEMENT       1"},
        {"too few", "    2\n", "IT ENDS BEFORE ITS       2 ENTRIES"},
        {"too many", "    2    0    1\n", "IT HOLDS MORE THAN       2 ENTRIES"},
        {"an entry too wide for its field", "*****    0\n", "ENTRY       1 (*****) IS NOT A NUMBER"},
    };
    for (const Case& c : cases) {
        Session s("gener-list-stale");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("GENER", items + "+++  \n" + c.list);
        ASSERT_EQ(load(s, deck()), -1) << c.name << "\n" << s.report;
        EXPECT_TRUE(has(s.report, qxtest::stale_list_warning("GENER", c.why))) << c.name << "\n" << s.report;
        EXPECT_TRUE(has(s.report, " REFERENCE TO UNKNOWN ELEMENT *ZZZ 1* AT SOURCE #    2 --- WILL IGNORE SOURCE\n")) << c.name;
        ASSERT_EQ(prm.NOGN, 2) << c.name;
        EXPECT_EQ(gen.GELEM(1), 2) << c.name;
        EXPECT_EQ(gen.GELEM(2), 0) << c.name;
        // The time table stands before the list in the file and must survive the rebuilding of the
        // indices.
        EXPECT_DOUBLE_EQ(gen.GRATE(2), 3.0) << c.name;
        flush_all();
        // The stale list is replaced on disk, so the next run starts from the right one.
        EXPECT_EQ(qxtest::read_file("GENER"), items + "+++  \n    2    0\n") << c.name;
    }
}

// No items is a valid input, whether the file is empty, ends with a blank record or ends with +++
// and no list. NOSIM stays 0, and the file is not given a list.
TEST(Generation, EmptyAndMissingFiles) {
    struct Case {
        const char* gener;
        i64 nogn;
    };
    for (const Case& c : {Case{"", 0}, Case{"GENER\n     \n", 0}, Case{"GENER\n+++  \n", 0}}) {
        Session s("gener-empty");
        qxtest::write_file("MESH", kMesh);
        qxtest::write_file("GENER", c.gener);
        ASSERT_EQ(load(s, deck()), -1) << s.report;
        EXPECT_EQ(prm.NOGN, c.nogn);
        EXPECT_EQ(prm.NOSIM, 0);
        flush_all();
        EXPECT_EQ(qxtest::read_file("GENER"), c.gener);  // nothing to index
    }
}

TEST(Generation, DeckBlockWrittenAndLoaded) {
    Session s("gener-deck");
    qxtest::write_file("MESH", kMesh);
    std::string d = rocks({{"SAND "}}) + param() + "START\n";
    // One record generates two items: the element and source numbers both go up by one, from A11 1
    // and inj 1 to A11 2 and inj 2. The 3 is the number of points in the lists that follow.
    d += "GENER\nA11 1inj 1    1    1    1    3     MASS      1.e-3      1.e5\n";
    d += table({0, 1, 2}) + table({1e-3, 2e-3, 3e-3});
    d += "     \nENDCY\n";
    ASSERT_EQ(load(s, d), -1) << s.report;
    ASSERT_EQ(prm.NOGN, 2);
    EXPECT_EQ(gen.GNAME(2), Text<5>("A11 2"));
    EXPECT_EQ(gen.SOURCE(2), Text<5>("inj 2"));
    EXPECT_EQ(gen.GELEM(2), 2);
    // Each of the two items holds its own copy of the three points, so the second starts at offset
    // 3 and its last rate is at 3 + 3 = 6.
    EXPECT_EQ(gen.GTABOFF(2), 3);
    EXPECT_DOUBLE_EQ(gen.GRATE(6), 3e-3);
}

}  // namespace
