// Loading of the mesh: elements, materials, inactive elements, scaling,
// the element and connection names of the time series, connections with
// unknown elements, and the index list written back into the mesh file.
#include <gtest/gtest.h>

#include "loader_fixtures.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// Twelve domains; the first is SAND, the second CLAY.
std::string twelve_rocks() {
    // Domain numbers follow the order of this list, so SAND is 1, CLAY is 2 and M3 to M12 fill up
    // to 12. A material number of 12 in a mesh is then the last that fits and 13 the first that
    // does not.
    std::vector<Rock> rs = {{"SAND "}, {"CLAY "}};
    for (int m = 3; m <= 12; ++m) rs.push_back({"M" + std::to_string(m)});
    rs[0].por = 0.25;
    return rocks(rs);
}

// Puts the twelve domains and the parameter record in front of START and the given blocks behind
// it, so a test passes just the blocks it is about. There is no title line here; tests that run
// the whole program through run_deck put one in front themselves.
std::string deck_with(const std::string& blocks, const std::string& mop = "000000000000000000000000", double scale = 1.0,
                      const std::string& elst = "     ") {
    return twelve_rocks() + param(mop, elst, scale) + "START\n" + blocks + "ENDCY\n";
}

// With the seventh digit at 1 the loader names each element and connection it drops in the report.
// With 0 it drops the same records and leaves those lines out.
const char* kMop7 = "000000100000000000000000";

// Seven element records cover the ways to give a material: by known name, by number, by an unknown
// name, by a blank field and by a number past the last domain. A record of blanks ends each block.
// The element of volume 0 stands third, ahead of others that have a volume, which matters for the
// count of active elements.
std::string small_mesh() {
    return "ELEME\n" + elem("A11 1", "SAND ", 1.0, 2.0, 0.7, 1.0, 2.0, 3.0) + elem("A11 2", "CLAY ", 2.0) +
           elem("A11 3", "    3", 0.0) + elem("XX  1", "SILT ", 5.0) + elem("A11 4", "     ", 4.0) +
           elem("A11 5", "   12", 1.0) + elem("A11 6", "   13", 1.0) + "     \nCONNE\n" + conn("A11 1", "A11 2", 1) +
           conn("A11 2", "A11 3", 3, 0.25, 0.75, 3.0, -1.0) + "     \n";
}

// The same mesh is loaded with and without the messages of the seventh digit. The arrays must come
// out equal in both passes, so that digit changes the report and not the data.
TEST(Elements, MaterialsInactiveElementsAndScaling) {
    struct Case {
        const char* mop;
        bool messages;
    };
    for (const Case& c : {Case{"000000000000000000000000", false}, Case{kMop7, true}}) {
        Session s("elements");
        qxtest::write_file("MESH", small_mesh());
        // A load that runs through gives -1, and one stopped by an input error gives 1. The ASSERT
        // ends the test here on failure, since the arrays checked below would hold nothing useful.
        ASSERT_EQ(load(s, deck_with("", c.mop, 2.0)), -1) << s.report;

        // the unknown material SILT and the number 13 (only 12 domains) drop two records
        EXPECT_EQ(prm.NEL, 5);
        // Activity goes by position and not by each element's own volume: A11 4 and A11 5 have
        // volumes but stand after A11 3, whose volume is 0, so they count as inactive as well.
        EXPECT_EQ(prm.NELA, 2);  // the first element of no volume starts the inactive ones
        const char* names[] = {"A11 1", "A11 2", "A11 3", "A11 4", "A11 5"};
        // The numbers come from a name (SAND 1, CLAY 2), from the digits themselves (3 and 12),
        // and for the blank field of A11 4 from the default, domain 1.
        const i64 mats[] = {1, 2, 3, 1, 12};
        // A dropped record leaves no gap. XX  1 was the fourth record, yet A11 4 becomes element 4
        // with its volume 4 times 8, which is 32.
        const double vols[] = {8.0, 16.0, 0.0, 32.0, 8.0};  // SCALE 2: volumes times 8
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(elm.ELEM(n), Text<5>(names[n - 1]));
            EXPECT_EQ(elm.MATERIAL(n), mats[n - 1]) << n;
            EXPECT_DOUBLE_EQ(elm.VOLUME(n), vols[n - 1]) << n;
        }
        // Lengths grow with the scale and areas with its square: the area 2.0 becomes 8.0 here,
        // and further down the distances 0.25 and 0.75 become 0.5 and 1.5 and the connection area
        // 3.0 becomes 12.0.
        EXPECT_DOUBLE_EQ(elm.HXAREA(1), 8.0);  // times 4
        EXPECT_DOUBLE_EQ(elm.PMOD(1), 0.7);
        EXPECT_DOUBLE_EQ(elm.XCOORD(1), 1.0);  // coordinates are not scaled
        EXPECT_DOUBLE_EQ(elm.YCOORD(1), 2.0);
        EXPECT_DOUBLE_EQ(elm.ZCOORD(1), 3.0);
        ASSERT_EQ(prm.NCON, 2);
        EXPECT_DOUBLE_EQ(con.DEL1(2), 0.5);  // times 2
        EXPECT_DOUBLE_EQ(con.DEL2(2), 1.5);
        EXPECT_DOUBLE_EQ(con.AREA(2), 12.0);  // times 4
        EXPECT_DOUBLE_EQ(con.BETA(2), -1.0);
        EXPECT_EQ(con.ISOT(2), 3);

        EXPECT_TRUE(has(s.report,
                        " WWWWW WARNING WWWWW: ELEMENT *A11 4* HAS NO DOMAIN ASSIGNMENT; ASSIGN TO DOMAIN # 1, *SAND *\n"));
        // The message must be there exactly when the seventh digit is set. The warning about the
        // blank material above is expected in both passes, because that element is kept and given
        // a domain.
        EXPECT_EQ(has(s.report, " REFERENCE TO UNKNOWN MATERIAL SILT  AT ELEMENT *XX  1* --- WILL IGNORE ELEMENT\n"),
                  c.messages);
        EXPECT_EQ(has(s.report, " REFERENCE TO UNKNOWN MATERIAL    13 AT ELEMENT *A11 6* --- WILL IGNORE ELEMENT\n"),
                  c.messages);
        EXPECT_TRUE(has(s.report, "directions are     1,     0 and     1 respectively"));
        EXPECT_EQ(prm.NOSIM, 0);
    }
}

// When no element has a volume of zero or less, nothing starts the inactive part, and the active
// count has to equal the element count. The empty CONNE block also shows that a mesh without
// connections loads.
TEST(Elements, AllActiveWithoutANonPositiveVolume) {
    Session s("all-active");
    qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) + "     \nCONNE\n     \n");
    ASSERT_EQ(load(s, deck_with("")), -1) << s.report;
    EXPECT_EQ(prm.NEL, 2);
    EXPECT_EQ(prm.NELA, 2);
    EXPECT_EQ(prm.NCON, 0);
    EXPECT_TRUE(has(s.report, " all NCON =      0 connections read from file *MESH*"));
}

// A zero or negative volume in the first element would leave an active count of 0, and the loader
// stops instead of going on. The error names record 2 because the ELEME header is record 1.
TEST(Elements, FirstElementWithoutVolumeIsAnInputError) {
    for (double vol : {0.0, -1.0}) {
        Session s("no-active");
        qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "    1", vol) + elem("A11 2", "    1", 1.0) + "     \nCONNE\n     \n");
        EXPECT_EQ(load(s, deck_with("")), 1);
        EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 4 (MESH), RECORD 2")) << s.report;
        EXPECT_TRUE(has(s.report, "NO ACTIVE ELEMENT"));
    }
}

// The end of the file does not stand in for a block's closing record. A mesh cut in the elements,
// between the blocks or in the connections is refused, and so is an empty one.
TEST(Elements, TruncatedMeshIsAFatalEndOfFile) {
    const std::string cases[] = {
        "ELEME\n" + elem("A11 1", "    1", 1.0),                                          // no element terminator
        "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \n",                              // no connection section
        "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \nCONNE\n" + conn("A11 1", "A11 1"),  // no terminator
        "",                                                                              // nothing at all
    };
    for (const std::string& mesh : cases) {
        Session s("truncated");
        qxtest::write_file("MESH", mesh);
        EXPECT_EQ(load(s, deck_with("")), 1);
        EXPECT_TRUE(has(s.report, "UNEXPECTED END OF FILE ON UNIT 4 (MESH)")) << s.report;
    }
}

// The deck has no ELEME block, so the program takes the MESH file placed in its directory
// beforehand. The other tests look at the loader's return value; this one checks that the error
// reaches the exit status and the error output of the program.
TEST(Elements, TruncatedMeshStopsTheProgramWithANonzeroStatus) {
    std::string dir = qxtest::scratch_dir("truncated-run");
    qxtest::write_file(dir + "/MESH", "ELEME\n" + elem("A11 1", "    1", 1.0));
    auto r = qxtest::run_deck("TRUNCATED MESH\n" + deck_with(""), dir);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has(r.errors, "UNEXPECTED END OF FILE ON UNIT 4 (MESH)")) << r.errors;
}

// An unknown name such as SILT costs one element, but a number field that cannot be read stops the
// load. The same holds for a direction outside 1 to 3, tried here with the values 0 and 4 on
// either side of the range.
TEST(Elements, BadMaterialNumberAndDirectionAreInputErrors) {
    const std::string cases[] = {
        "ELEME\n" + elem("A11 1", "   x1", 1.0) + "     \nCONNE\n     \n",
        "ELEME\n" + elem("A11 1", "   - ", 1.0) + "     \nCONNE\n     \n",
        "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \nCONNE\n" + conn("A11 1", "A11 1", 0) + "     \n",
        "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \nCONNE\n" + conn("A11 1", "A11 1", 4) + "     \n",
    };
    for (const std::string& mesh : cases) {
        Session s("bad-fields");
        qxtest::write_file("MESH", mesh);
        EXPECT_EQ(load(s, deck_with("")), 1);
        EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 4 (MESH)")) << s.report;
    }
}

// Duplicate element names resolve to the first element of the name, as a
// search from the first element would.
TEST(Names, ShortPrintoutAndTimeSeriesSelections) {
    // The elements are numbered B 1 1 = 1, A11 2 = 2, B 1 1 = 3 and C 1 1 = 4. Connections 1 and 3
    // carry the same pair of names, and sources 2 and 3 sit in the same element, so each kind of
    // lookup meets a duplicate.
    Session s("names");
    qxtest::write_file("MESH", "ELEME\n" + elem("B 1 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) +
                                   elem("B 1 1", "    1", 1.0) + elem("C 1 1", "    1", 1.0) + "     \nCONNE\n" +
                                   conn("B 1 1", "A11 2") + conn("A11 2", "C 1 1") + conn("B 1 1", "A11 2") + "     \n");
    qxtest::write_file("GENER", "GENER\n" + item("ZZZ 1", "s  1", 1, "MASS ", 1.0) + item("C 1 1", "s  2", 1, "MASS ", 1.0) +
                                    item("C 1 1", "s  3", 1, "HEAT ", 1.0) + "     \n");
    std::string blocks = "FOFT \nC 1 1\nZZZ 9\nB 1 1\n     \n";
    blocks += "COFT \nA11 2C 1 1\nC 1 1A11 2\nB 1 1A11 2\n          \n";
    blocks += "GOFT \nC 1 1\nZZZ 1\n     \n";
    ASSERT_EQ(load(s, deck_with(blocks, "000000000000000000000000", 1.0, "C 1 1")), -1) << s.report;

    EXPECT_EQ(prm.ELSTN, 4);
    // A selection keeps its place in the list even when its name is unknown: ZZZ 9 leaves a 0 in
    // slot 2 and B 1 1 stays in slot 3. FOFTVALID counts the slots that were matched, so it is no
    // upper bound for a loop over the slots.
    EXPECT_EQ(prm.FOFTELEM(1), 4);
    EXPECT_EQ(prm.FOFTELEM(2), 0);
    EXPECT_EQ(prm.FOFTELEM(3), 1);
    EXPECT_EQ(prm.FOFTVALID, 2);
    EXPECT_EQ(prm.COFTCONN(1), 2);
    EXPECT_EQ(prm.COFTCONN(2), 0);  // the pair in the other order is another connection
    // The pair B 1 1, A11 2 fits connections 1 and 3, and the first one is taken.
    EXPECT_EQ(prm.COFTCONN(3), 1);
    EXPECT_EQ(prm.COFTVALID, 2);
    // Items are counted as they stand in GENER, including the ignored source in ZZZ 1, so the
    // first source of C 1 1 is number 2. The later source in the same element, number 3, is not
    // chosen.
    EXPECT_EQ(prm.GOFTITEM(1), 2);
    EXPECT_EQ(prm.GOFTITEM(2), 0);  // its element is not in the mesh
    EXPECT_EQ(prm.GOFTVALID, 1);
    // The third connection names B 1 1, which is both element 1 and element 3, and it must be tied
    // to element 1.
    EXPECT_EQ(con.CONEL1(3), 1);
    EXPECT_TRUE(has(s.report, " have encountered unknown element *ZZZ 9* in data block \"FOFT\" - will ignore unknown element\n"));
    EXPECT_TRUE(has(s.report, " have encountered unknown connection (C 1 1)-(A11 2) in data block \"COFT\" - will ignore unknown connection\n"));
    EXPECT_TRUE(has(s.report, " element *ZZZ 1* in data block \"GOFT\" does not have a valid \"GENER\" item - ignore this and proceed\n"));
    EXPECT_TRUE(has(s.report, " REFERENCE TO UNKNOWN ELEMENT *ZZZ 1* AT SOURCE #    1 --- WILL IGNORE SOURCE\n"));
}

// A blank name selects no element and gives 0, without an error.
TEST(Names, BlankShortPrintoutElement) {
    Session s("no-elst");
    qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \nCONNE\n     \n");
    ASSERT_EQ(load(s, deck_with("")), -1) << s.report;
    EXPECT_EQ(prm.ELSTN, 0);
}

// Of the four connections the second has one unknown name and the third has two, while the first
// and last are good. The first distances 0.1 to 0.4 serve as marks that tell which connection
// ended up in which slot.
std::string mesh_with_unknown_elements() {
    return "ELEME\n" + elem("A11 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) + elem("A11 3", "    1", 1.0) +
           "     \nCONNE\n" + conn("A11 1", "A11 2", 1, 0.1) + conn("A11 2", "BAD 1", 1, 0.2) +
           conn("BAD 1", "BAD 2", 2, 0.3) + conn("A11 2", "A11 3", 3, 0.4) + "     \n";
}

// Connection 4 of the file has to move down to slot 2 with its fields, once the two before it are
// dropped.
TEST(Connections, UnknownElementsAreDroppedInOrder) {
    for (bool mop7 : {false, true}) {
        Session s("unknown-elements");
        qxtest::write_file("MESH", mesh_with_unknown_elements());
        ASSERT_EQ(load(s, deck_with("", mop7 ? kMop7 : "000000000000000000000000")), -1) << s.report;
        ASSERT_EQ(prm.NCON, 2);
        EXPECT_EQ(con.CNAME1(1), Text<5>("A11 1"));
        EXPECT_EQ(con.CNAME2(2), Text<5>("A11 3"));
        EXPECT_EQ(con.CONEL1(2), 2);
        EXPECT_EQ(con.CONEL2(2), 3);
        EXPECT_DOUBLE_EQ(con.DEL1(2), 0.4);  // every field moves with its connection
        EXPECT_EQ(con.ISOT(2), 3);
        // a connection with two unknown names counts twice
        EXPECT_TRUE(has(s.report, " of      4 connections read from file *MESH*, NDUM =      3 connections make reference to unknown"
                                  " elements and will be ignored\n initialize a total of NCON =      2 connections to the data arrays\n"))
            << s.report;
        // One line is written for each unknown name: BAD 1 at connection 2, then BAD 1 and BAD 2
        // at connection 3. The numbers are those of the file and not those left after the
        // dropping.
        EXPECT_EQ(count_of(s.report, " REFERENCE TO UNKNOWN ELEMENT "), mop7 ? 3u : 0u);
        if (mop7) {
            EXPECT_TRUE(has(s.report, " REFERENCE TO UNKNOWN ELEMENT BAD 1 AT CONNECTION       2 --- WILL IGNORE CONNECTION\n"));
            EXPECT_TRUE(has(s.report, " REFERENCE TO UNKNOWN ELEMENT BAD 2 AT CONNECTION       3 --- WILL IGNORE CONNECTION\n"));
        }
    }
}

// The first session matches the names and writes the list, and the second loads the file the first
// one left. Both must give the same pairs.
TEST(Connections, IndexListIsWrittenThenReadByTheNextRun) {
    std::string mesh;
    std::vector<std::pair<i64, i64>> first;
    {
        Session s("list-write");
        qxtest::write_file("MESH", mesh_with_unknown_elements());
        ASSERT_EQ(load(s, deck_with("")), -1) << s.report;
        // The directions are counted over the four connections of the file, before any are
        // dropped: 1, 1, 2 and 3 give 2, 1 and 1, although NCON is 2 afterwards.
        EXPECT_TRUE(has(s.report, "*        The numbers of connections in the X-, Y- and Z-directions are     2,     1 and     1"
                                  " respectively"));
        for (i64 c = 1; c <= prm.NCON; ++c) first.emplace_back(con.CONEL1(c), con.CONEL2(c));
        // The output has to be flushed before the file is read back through another stream, or the
        // new list might not be on disk yet.
        flush_all();
        mesh = qxtest::read_file("MESH");
        // the blank terminator became the marker; the pairs end the file
        std::string written = mesh_with_unknown_elements();
        // The six characters cut off are the five blanks of the terminator and its newline.
        written.resize(written.size() - 6);
        // The list holds two entries for each connection of the file, dropped ones included, with
        // 0 for an unknown name: 1 2, then 2 0, then 0 0, then 2 3. Entries are found by position,
        // so leaving out the dropped connections would shift the later pairs.
        EXPECT_EQ(mesh, written + "+++  \n    1    2    2    0    0    0    2    3\n");
    }
    {
        Session s("list-read");
        qxtest::write_file("MESH", mesh);
        ASSERT_EQ(load(s, deck_with("")), -1) << s.report;
        // The direction counts go with building a list from the names, so their absence shows that
        // the stored list was used.
        EXPECT_FALSE(has(s.report, "The numbers of connections"));
        ASSERT_EQ(prm.NCON, 2);
        for (i64 c = 1; c <= prm.NCON; ++c) {
            EXPECT_EQ(con.CONEL1(c), first[c - 1].first);
            EXPECT_EQ(con.CONEL2(c), first[c - 1].second);
        }
        // with a list, connections with a zero index are counted once each
        EXPECT_TRUE(has(s.report, " of      4 connections read from file *MESH*, NDUM =      2 connections"));
        flush_all();
        EXPECT_EQ(qxtest::read_file("MESH"), mesh);  // left as it was
    }
}

TEST(Connections, ListThatDoesNotFitTheNamesIsBuiltAgain) {
    // a list left by another mesh: entries that are other elements, beyond
    // the mesh, zero for a known name, too few or too many entries
    struct Case {
        const char* name;
        const char* list;
        const char* why;
    };
    // Two connections need four entries, and both join elements 1 and 2, so the one list that fits
    // is 1 2 1 2. A 0 is valid for an unknown name alone, which is why it is rejected for A11 1.
    // Each message names the first entry or connection that does not fit.
    const Case cases[] = {
        {"other elements", "    2    1    1    2\n", "CONNECTION       1 (A11 1)-(A11 2) POINTS TO ELEMENTS       2 AND       1"},
        {"beyond the mesh", "    1    3    1    2\n", "ENTRY       2 IS       3, BEYOND THE       2 ELEMENTS OF THE MESH"},
        {"zero for a known name", "    1    2    0    2\n", "CONNECTION       2 (A11 1)-(A11 2) POINTS TO ELEMENTS       0 AND       2"},
        {"too few", "    1    2    1\n", "IT ENDS BEFORE ITS       4 ENTRIES"},
        {"too few records", "    1    2\n", "IT ENDS BEFORE ITS       4 ENTRIES"},
        {"too many", "    1    2    1    2    1    2\n", "IT HOLDS MORE THAN       4 ENTRIES"},
        {"a record too many", "    1    2    1    2\n    1    2\n", "IT HOLDS MORE THAN       4 ENTRIES"},
        {"an entry too wide for its field", "    1*****    1    2\n", "ENTRY       2 (*****) IS NOT A NUMBER"},
        {"an entry that is no number", "    1    2    1   x2\n", "ENTRY       4 (   x2) IS NOT A NUMBER"},
    };
    const std::string body = "ELEME\n" + elem("A11 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) + "     \nCONNE\n" +
                             conn("A11 1", "A11 2") + conn("A11 1", "A11 2");
    for (const Case& c : cases) {
        Session s("list-stale");
        qxtest::write_file("MESH", body + "+++  \n" + c.list);
        // A list that does not fit costs a warning and a new match by name, and the load still
        // runs through.
        ASSERT_EQ(load(s, deck_with("")), -1) << c.name << "\n" << s.report;
        EXPECT_TRUE(has(s.report, qxtest::stale_list_warning("MESH", c.why))) << c.name << "\n" << s.report;
        ASSERT_EQ(prm.NCON, 2) << c.name;
        for (i64 k = 1; k <= 2; ++k) {
            EXPECT_EQ(con.CONEL1(k), 1) << c.name;
            EXPECT_EQ(con.CONEL2(k), 2) << c.name;
        }
        EXPECT_TRUE(has(s.report, "The numbers of connections in the X-, Y- and Z-directions")) << c.name;
        flush_all();
        // The new list takes the place of the old one entirely. The surplus entries and the
        // surplus record of the longer lists must be gone from the end of the file.
        EXPECT_EQ(qxtest::read_file("MESH"), body + "+++  \n    1    2    1    2\n") << c.name;
    }
    // a list that fits is used as it stands, and no warning is given
    Session s("list-fits");
    qxtest::write_file("MESH", body + "+++  \n    1    2    1    2\n");
    ASSERT_EQ(load(s, deck_with("")), -1) << s.report;
    EXPECT_FALSE(has(s.report, "WWWWW")) << s.report;
    EXPECT_FALSE(has(s.report, "The numbers of connections")) << s.report;
}

// A negative entry is treated more strictly than one too large or unreadable: the load stops with
// an input error and the list is not built again.
TEST(Connections, NegativeListEntryIsAnInputError) {
    Session s("list-bad");
    qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "    1", 1.0) + elem("A11 2", "    1", 1.0) + "     \nCONNE\n" +
                                   conn("A11 1", "A11 2") + "+++  \n   -1    1\n");
    EXPECT_EQ(load(s, deck_with("")), 1);
    EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 4 (MESH)")) << s.report;
}

// The element record asks for 4 further elements and the connection record for 3 further ones,
// each stepping by 1. That makes A11 1 to A11 5 in a chain of four connections, all in direction
// 3, and the list 1 2 2 3 3 4 4 5.
TEST(Connections, DeckBlocksWriteAndTheLoaderReads) {
    // ELEME and CONNE of the deck, the whole program path up to the loader
    std::string dir = qxtest::scratch_dir("deck-run");
    std::string blocks = "ELEME\nA11 1    4    1SAND        10.                           0.5       0.5      -0.5\n     \n";
    blocks += "CONNE\nA11 1A11 2    3    1    1    3       0.5       0.5        1.       -1.\n     \n";
    auto r = qxtest::run_deck("DECK RUN\n" + deck_with(blocks), dir);
    EXPECT_TRUE(has(r.report, " MESH HAS      5 ELEMENTS (      5 ACTIVE) AND      4 CONNECTIONS (INTERFACES) BETWEEN THEM\n"
                              " GENER HAS     0 SINKS/SOURCES\n"))
        << r.report;
    EXPECT_TRUE(has(r.report, "directions are     0,     0 and     4 respectively"));
    EXPECT_TRUE(has(qxtest::read_file(dir + "/MESH"), "+++  \n    1    2    2    3    3    4    4    5\n"));

    // a second run without the blocks reads the list
    auto r2 = qxtest::run_deck("SECOND RUN\n" + deck_with(""), dir);
    EXPECT_TRUE(has(r2.report, " MESH HAS      5 ELEMENTS (      5 ACTIVE) AND      4 CONNECTIONS")) << r2.report;
    EXPECT_FALSE(has(r2.report, "The numbers of connections"));
}

TEST(Minc, MincMeshOfThisRunReplacesTheMesh) {
    Session s("minc");
    // MESH holds one element and MINC three, so the counts below tell which of the two files was
    // loaded.
    const std::string mesh = "ELEME\n" + elem("A11 1", "    1", 1.0) + "     \nCONNE\n     \n";
    qxtest::write_file("MESH", mesh);
    qxtest::write_file("MINC", "ELEME\n" + elem(" 11 1", "    1", 1.0) + elem("A11 1", "    2", 9.0) + elem("B11 1", "    1", 0.0) +
                                   "     \nCONNE\n" + conn(" 11 1", "A11 1") + conn(" 11 1", "B11 1") + "     \n");
    s.deck(deck_with(""));
    ASSERT_EQ(s.call([] {
        IO();
        INPUT();
        // No mesh maker runs in this test, so the count is set by hand between reading the deck
        // and loading. It has to be nonzero before RFILE starts, since that makes the loader take
        // MINC in place of MESH.
        prm.NMINC = 1;  // as the mesh maker counts its MINC requests
        RFILE();
    }),
              -1)
        << s.report;
    EXPECT_EQ(prm.NEL, 3);
    EXPECT_EQ(prm.NELA, 2);
    EXPECT_EQ(prm.NCON, 2);
    EXPECT_EQ(con.CONEL2(2), 3);
    flush_all();
    EXPECT_TRUE(has(qxtest::read_file("MINC"), "+++  \n    1    2    1    3\n"));
    // The index list goes into the file that was loaded. MESH keeps even its blank terminator.
    EXPECT_EQ(qxtest::read_file("MESH"), mesh);
}

// The error must name the unit and file actually read, 10 and MINC, and not the usual 4 and MESH.
TEST(Minc, FirstElementWithoutVolumeNamesTheMincFile) {
    Session s("minc-no-active");
    qxtest::write_file("MINC", "ELEME\n" + elem(" 11 1", "    1", 0.0) + "     \nCONNE\n     \n");
    s.deck(deck_with(""));
    EXPECT_EQ(s.call([] {
        IO();
        INPUT();
        prm.NMINC = 1;
        RFILE();
    }),
              1);
    EXPECT_TRUE(has(s.report, "INPUT ERROR ON UNIT 10 (MINC), RECORD 2")) << s.report;
}

// The loader's messages in the order of its steps, with their layouts: the
// element and time-series names, the direction counts, the dropped
// connections, the permeability modification, the generation items and the
// initial conditions with their restart record.  The terminators of MESH and
// GENER become the list markers and the files end after the lists.
TEST(Report, MessagesInTheOrderOfTheSteps) {
    Session s("loader-report");
    qxtest::write_file("MESH", "ELEME\n" + elem("A11 1", "SAND ", 1.0) + elem("A11 2", "SILT ", 1.0) + elem("A11 3", "     ", 2.0) +
                                   elem("A11 4", "    7", 1.0) + elem("A11 5", "    1", 0.0) + "     \nCONNE\n" +
                                   conn("A11 1", "A11 3") + conn("A11 1", "BAD 1", 2) + conn("A11 3", "A11 5", 3) +
                                   "     \nLEFT OVER\n");
    // The first source has a table of two times and two rates, the second has an unknown type and
    // the third an unknown element, so one file brings up each way a source is handled.
    qxtest::write_file("GENER", "GENER\n" + item("A11 1", "s  1", 2, "MASS ", 1.0) + table({0, 10}) + table({1, 2}) +
                                    item("A11 1", "s  2", 1, "XXXX ", 1.0) + item("ZZZ 1", "s  3", 1, "HEAT ", 1.0) +
                                    "     \nLEFT OVER\n");
    qxtest::write_file("INCON", "INCON\n" + incon_entry("A11 1", 0.3, {1, 0.2, 3, 4, 5, 6}) +
                                    incon_entry("Q11 1", 0.3, {1, 0.2, 3, 4, 5, 6}) + "+++  \n" +
                                    restart_record(1, 2, 3, 4.0, 5.0));
    Rock seed{"SEED "};
    seed.drok = 5;
    seed.por = 0;
    seed.per1 = 1;
    seed.per2 = 0.5;
    s.deck(rocks({{"SAND "}, seed}) + param("000000100000000000200000") +
           "START\nFOFT \nZZZ 9\n     \nCOFT \nA11 3A11 1\n          \nGOFT \nZZZ 1\n     \nENDCY\n");
    std::size_t from = 0;
    ASSERT_EQ(s.call([&] {
        IO();
        INPUT();
        // The report already holds the output of reading the deck. Remembering its length here
        // limits the comparison below to what RFILE writes.
        from = s.report.size();
        // flows of an earlier assembly must not survive the loading
        con.FLOPH(1, 1) = 1;
        con.FLOHEAT(1) = 1;
        con.VELPH(2, 1) = 1;
        con.FLODIF(3, 2, 1) = 1;
        RFILE();
    }),
              -1)
        << s.report;
    qxtest::expect_golden("rfile_messages.report", s.report.substr(from));
    EXPECT_EQ(prm.NEL, 3);  // SILT and the number 7 (two domains) drop two records
    // The elements kept are A11 1, A11 3 and A11 5. The last has volume 0 and is the third, which
    // leaves two active.
    EXPECT_EQ(prm.NELA, 2);
    EXPECT_EQ(con.FLOPH(1, 1), 0.0);
    EXPECT_EQ(con.FLOHEAT(1), 0.0);
    EXPECT_EQ(con.VELPH(2, 1), 0.0);
    EXPECT_EQ(con.FLODIF(3, 2, 1), 0.0);

    flush_all();
    const std::string mesh = qxtest::read_file("MESH");
    // The entries use the numbers given after dropping elements: A11 3 is 2 and A11 5 is 3, so the
    // pairs are 1 2, 1 0 for BAD 1, and 2 3.
    EXPECT_EQ(mesh.substr(mesh.find("CONNE\n")), "CONNE\n" + conn("A11 1", "A11 3") + conn("A11 1", "BAD 1", 2) +
                                                    conn("A11 3", "A11 5", 3) + "+++  \n    1    2    1    0    2    3\n");
    const std::string gener = qxtest::read_file("GENER");
    // Three items stand in the file but the list has two entries: 1 for the first source and 0 for
    // the one in ZZZ 1. The item of unknown type XXXX gets no entry.
    EXPECT_EQ(gener.substr(gener.find("ZZZ 1")), item("ZZZ 1", "s  3", 1, "HEAT ", 1.0) + "+++  \n    1    0\n");
}

// A mesh whose element numbers outgrow the five columns of an index list:
// a chain of 100,001 elements with a source in the first and the last.
// No list is written, so every run matches the names alike; a list left
// with its overflowed entries written as asterisks is built again from the
// names and the file freed of it.
TEST(Connections, ElementNumbersTooWideForAListAreMatchedByNameOnEveryRun) {
    // Five columns hold at most 99999, so elements 100000 and 100001 are the two whose numbers do
    // not fit.
    const i64 n = 100001;
    // The letter counts the ten thousands and the four digits the rest, padded with zeros to keep
    // five characters. For j = 12346, k is 12345 and the name is B2345; for j = 100001 it is
    // K0000.
    auto name = [](i64 j) {  // A0000 .. K0000
        const i64 k = j - 1;
        const std::string d = std::to_string(k % 10000);
        return std::string(1, char('A' + k / 10000)) + std::string(4 - d.size(), '0') + d;
    };
    std::string mesh = "ELEME\n";
    for (i64 j = 1; j <= n; ++j) mesh += elem(name(j), "    1", 1.0);
    mesh += "     \nCONNE\n";
    for (i64 j = 1; j < n; ++j) mesh += conn(name(j), name(j + 1));
    const std::string gener_items = "GENER\n" + item(name(1), "s  1", 1, "HEAT ", 1.0) + item(name(n), "s  2", 1, "HEAT ", 2.0);
    const std::string deck = rocks({{"SAND "}}) + param() + "START\nENDCY\n";

    // the lists as an earlier program wrote them: entries beyond 99999 as
    // asterisks
    auto overflowed = [](const std::vector<i64>& v) {
        static const Layout L_LIST("(16I5)");
        std::string s;
        {
            // The inner block ends the writer's life before s is returned, so whatever its
            // destructor still does to s is done by then.
            Writer w(s, L_LIST);
            for (i64 e : v) w << e;
        }
        return s + "\n";
    };
    std::vector<i64> pairs;
    for (i64 j = 1; j < n; ++j) {
        pairs.push_back(j);
        pairs.push_back(j + 1);
    }
    const std::string old_mesh = mesh + "+++  \n" + overflowed(pairs);
    const std::string old_gener = gener_items + "+++  \n" + overflowed({1, n});
    // Guards the test itself: without asterisks in the old list the last run would not try the
    // case it is meant for.
    ASSERT_TRUE(has(old_mesh, "*****"));

    struct Run {
        const char* name;
        std::string mesh, gener;
        bool stale;
    };
    // the second run takes the files as the first left them
    const Run runs[] = {
        {"first run", mesh + "     \n", gener_items + "     \n", false},
        {"second run", "", "", false},
        {"files of the earlier program", old_mesh, old_gener, true},
    };
    // These live outside the loop because each run leaves its files here for the next. The runs
    // therefore depend on their order.
    std::string left_mesh, left_gener;
    for (const Run& r : runs) {
        Session s("wide-list");
        qxtest::write_file("MESH", r.mesh.empty() ? left_mesh : r.mesh);
        qxtest::write_file("GENER", r.gener.empty() ? left_gener : r.gener);
        ASSERT_EQ(load(s, deck), -1) << r.name << "\n" << s.report.substr(0, 4000);
        ASSERT_EQ(prm.NEL, n) << r.name;
        ASSERT_EQ(prm.NCON, n - 1) << r.name;
        // Connection 99998 ends at element 99999, the last number that fits, and connection 99999
        // ends at 100000, the first that does not. The first and last connections cover the ends
        // of the chain.
        for (i64 c : {i64(1), i64(99998), i64(99999), n - 1}) {
            EXPECT_EQ(con.CONEL1(c), c) << r.name << " connection " << c;
            EXPECT_EQ(con.CONEL2(c), c + 1) << r.name << " connection " << c;
        }
        ASSERT_EQ(prm.NOGN, 2) << r.name;
        EXPECT_EQ(gen.GELEM(1), 1) << r.name;
        EXPECT_EQ(gen.GELEM(2), n) << r.name;
        EXPECT_TRUE(has(s.report, "The numbers of connections in the X-, Y- and Z-directions")) << r.name;
        EXPECT_EQ(count_of(s.report, "THE INDEX LIST ON FILE *MESH* DOES NOT FIT"), r.stale ? 1u : 0u) << r.name;
        EXPECT_EQ(count_of(s.report, "THE INDEX LIST ON FILE *GENER* DOES NOT FIT"), r.stale ? 1u : 0u) << r.name;
        if (r.stale) {
            // Connection j holds entries 2j - 1 and 2j. Element 100000 first appears as the second
            // element of connection 99999, which is entry 199998. In GENER the second source sits
            // in element 100001, so entry 2 is the one named there.
            EXPECT_TRUE(has(s.report, "\n                      ENTRY  199998 (*****) IS NOT A NUMBER\n")) << r.name;
            EXPECT_TRUE(has(s.report, "\n                      ENTRY       2 (*****) IS NOT A NUMBER\n")) << r.name;
        }
        flush_all();
        // the files end with their blank terminators, as a mesh without list
        left_mesh = qxtest::read_file("MESH");
        left_gener = qxtest::read_file("GENER");
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two meshes of some 200,000
        // records each, as EXPECT_EQ could.
        EXPECT_TRUE(left_mesh == mesh + "     \n") << r.name;
        EXPECT_EQ(left_gener, gener_items + "     \n") << r.name;
    }
}

}  // namespace
