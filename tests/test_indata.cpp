// The printout of the input data: every section in its layout (a golden
// file of a small problem), and the sections that depend on the data.
#include <gtest/gtest.h>

#include "loader_fixtures.h"
#include "qxf/indata.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// `records` sets both the number of list records written and, negated, the DELTEN that announces
// them, so the two always agree.
std::string param_with_steps(int records) {
    std::string s = "PARAM\n 3 2  20 100   5" + std::string("001000100000000000000000") + "    1.5e-5       1.8      0.75\n";
    s += wr_text(Layout("(4E10.4,A5,5X,3E10.4)"), 0.0, 1.0e6, double(-records), 1.0e5, "A11 1", -9.81, 3.0, 1.0) + "\n";
    for (int r = 0; r < records; ++r) {
        std::string rec;
        // The steps run on from record to record: 100 to 800 in the first, 900 to 1600 in the
        // second. Eight fields of ten columns make 80 characters, or 81 with the line end.
        for (int i = 1; i <= 8; ++i) rec += wr_text(Layout("(E10.4)"), double(100 * (8 * r + i)));
        s += rec + "\n";
    }
    s += "     1.e-6        1.       0.2       0.5       0.9    1.0e-8\n";
    // Six values under a layout of four: the layout starts over after the fourth, which gives the
    // two records the reader expects.
    s += wr_text(Layout("(4E20.13)"), 1.0e5, 0.25, 1.0e-10, 0.0, 10.5, 25.0) + "\n";
    return s;
}

// There is no title record, as printout() sets the title itself, and no ELEME or CONNE, as the
// mesh comes from a MESH file.
std::string deck(int step_records, bool with_items) {
    std::string d = "ROCKS\n";
    d += "SAND     1     2600.      0.35    1.e-12    2.e-12    1.e-13      2.51      920.\n";
    d += "     1.e-9     3.e-6      2.51       0.7        0.     1.e-3     2.e-3\n";
    d += "CLAY        2650.       0.1    1.e-18    1.e-18    1.e-19       1.5     1000.\n\n";
    d += param_with_steps(step_records) + "START\n";
    if (with_items) {
        d += "GENER\n";
        // The count of -3 is still followed by three times and three rates; its sign matters for
        // the printout, which the generation test checks.
        d += "A11 1inj 1    0    0    0   -3     MASS     1.0e-3     2.0e5\n" + table({0, 10, 20}) + table({1e-3, 2e-3, 3e-3});
        // For DELV the 2 is a number of layers and not of table points, so no table follows.
        d += "A11 1pro 1    0    0    0    2     DELV    1.0e-12     1.0e5       10.\n";
        d += "A11 2inj 2    0    0    0    3     COM2     5.0e-4\n" + table({0, 10, 20}) + table({1e-3, 2e-3, 3e-3});
        d += "A11 2pro 1    0    0    0    2     DELV    2.0e-12     1.0e5        5.\n";
        d += "     \n";
    }
    return d + "ENDCY\n";
}

const std::string kMesh = "ELEME\n" + elem("A11 1", "SAND ", 10.0) + elem("A11 2", "CLAY ", 0.0) + "     \nCONNE\n" +
                          conn("A11 1", "A11 2", 3, 0.5, 1.5, 100.0, -1.0) + "     \n";

// The printout alone, from its page eject on.
std::string printout(Session& s, const std::string& d) {
    // Written before load(), because the deck brings no geometry of its own.
    qxtest::write_file("MESH", kMesh);
    prm.TITLE = Text<80>("INPUT DATA PRINTOUT OF A TWO-ELEMENT PROBLEM");
    // A failed load returns its report in place of the printout, so the caller's comparison fails
    // and shows the reason.
    if (load(s, d) != -1) return "load failed:\n" + s.report;
    // The report already holds what loading printed; its length marks where the printout starts.
    const std::size_t from = s.report.size();
    if (s.call([] { INDATA(); }) != -1) return "printout failed:\n" + s.report;
    return s.report.substr(from);
}

TEST(Indata, WholePrintout) {
    Session s("indata-golden");
    const std::string got = printout(s, deck(1, true));
    const std::string want = qxtest::read_file(QX_SOURCE_DIR "/tests/fixtures/indata_small.txt");
    EXPECT_EQ(got, want);
    // A mismatch leaves the whole text on disk, to be compared with the fixture.
    if (got != want) qxtest::write_file("indata_small.actual", got);  // in the scratch directory
}

// The deck has two injections and two wells, in the order inj 1, pro 1, inj 2, pro 1, which lets
// the test check both the place of the heading and that the second well does not repeat it.
TEST(Indata, GenerationSectionDependsOnTheItems) {
    Session s("indata-gener");
    const std::string got = printout(s, deck(1, true));
    // the layer heading once, before the first well on deliverability, with
    // the number of layers of that item
    EXPECT_EQ(count_of(got, "WELL ON DELIVERABILITY"), 1u);
    EXPECT_TRUE(has(got, "     WELL ON DELIVERABILITY   $$$$$$$$   OPEN IN  2  LAYERS   $$$$$$$$\n"));
    EXPECT_LT(got.find(" inj 1"), got.find("WELL ON DELIVERABILITY"));
    EXPECT_LT(got.find("WELL ON DELIVERABILITY"), got.find(" pro 1"));
    // the sign of the number of table points is tested as given
    const std::size_t inj1 = got.find("A11 1          inj 1");
    const std::size_t inj2 = got.find("A11 2          inj 2");
    ASSERT_NE(inj1, std::string::npos);
    ASSERT_NE(inj2, std::string::npos);
    // The first rate phrase after the item must be the one inside the full line, where it starts
    // 14 characters in: five blanks, the eight letters of CONSTANT and one blank. VARIABLE has
    // eight letters too, so the same offset serves below. If both searches fail, the sum wraps
    // round and the test still fails.
    EXPECT_EQ(got.find("RATE IS SPECIFIED", inj1), got.find("     CONSTANT RATE IS SPECIFIED\n", inj1) + 14);
    EXPECT_EQ(got.find("RATE IS SPECIFIED", inj2), got.find("     VARIABLE RATE IS SPECIFIED\n", inj2) + 14);
    EXPECT_EQ(count_of(got, "RATE IS SPECIFIED"), 2u);  // not for the wells
}

TEST(Indata, NoItemsNoGenerationSection) {
    Session s("indata-no-gener");
    const std::string got = printout(s, deck(1, false));
    EXPECT_EQ(prm.NOGN, 0);
    EXPECT_FALSE(has(got, "GENERATION DATA"));
    EXPECT_TRUE(has(got, "     INITIAL CONDITIONS\n"));
}

TEST(Indata, TimeSteps) {
    {
        // The inner blocks end one Session before the next begins.
        Session s("indata-constant-step");
        std::string d = deck(1, false);
        // a constant first step instead of the list
        const std::string p = param_with_steps(1);
        std::string q = p;
        // The first -1.0 in this text is DELTEN, which becomes 10. Both are ten characters wide,
        // so the record keeps its columns.
        q.replace(q.find(wr_text(Layout("(E10.4)"), -1.0)), 10, wr_text(Layout("(E10.4)"), 10.0));
        // Drops the list record from its first step, 100, through its line end: 8 * 10 + 1 = 81
        // characters. Left in, it would be read as the third PARAM record.
        q.erase(q.find(wr_text(Layout("(E10.4)"), 100.0)), 81);
        // Works because deck(1, false) contains param_with_steps(1) word for word.
        d.replace(d.find(p), p.size(), q);
        const std::string got = printout(s, d);
        EXPECT_EQ(prm.NSTEPREC, 0);
        EXPECT_TRUE(has(got, "\n      A CONSTANT TIME STEP OF DELTEN IS PRESCRIBED\n\n")) << got;
        EXPECT_FALSE(has(got, "VARIABLE TIME STEPS"));
    }
    {
        Session s("indata-variable-steps");
        const std::string got = printout(s, deck(2, false));
        // DELTEN was -2 here, so two list records were read.
        EXPECT_EQ(prm.NSTEPREC, 2);
        // sixteen steps, eight to a line; the second line starts with the group
        EXPECT_TRUE(has(got, "\n      VARIABLE TIME STEPS ARE PRESCRIBED\n"
                             "          0.1000E+03     0.2000E+03     0.3000E+03     0.4000E+03     0.5000E+03     0.6000E+03"
                             "     0.7000E+03     0.8000E+03\n"
                             "     0.9000E+03     0.1000E+04     0.1100E+04     0.1200E+04     0.1300E+04     0.1400E+04"
                             "     0.1500E+04     0.1600E+04\n"))
            << got;
    }
}

}  // namespace
