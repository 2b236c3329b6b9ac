// The record notation: field reading and writing rules, layouts with
// groups and reversion, positioning of disk units, and fatal input errors.
#include <gtest/gtest.h>

#include <cmath>

#include "recordio/numfmt.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;

namespace {

std::string wr1(const char* layout, double v) {
    Layout f(layout);
    return wr_text(f, v);
}

// The number d gives the decimals implied when the field has no point; a point written in the
// field overrides it.
struct RealRead {
    const char* field;
    int d;
    double value;
};

TEST(FieldRead, RealFieldsUnderTheirItem) {
    // "12345" with d = 4 is 12345 / 10000 = 1.2345, and "1E5" is 100000 / 10000 = 10, but "1.E5"
    // has its own point and stays 100000. The exponent may follow E, D or just a sign, so
    // "0.1000-119" is 1e-120. Blanks inside a field are skipped; a blank field, a lone sign or a
    // lone point reads as zero, and so does a value too small to represent.
    const RealRead cases[] = {
        {"     12345", 4, 1.2345},   {"         1", 4, 0.0001}, {"1E5", 4, 10.0},
        {"1.E5", 4, 100000.0},       {"1.5E-3", 4, 0.0015},    {"1.5-3", 4, 0.0015},
        {"          ", 4, 0.0},      {"  -2.5    ", 4, -2.5},  {"1.5D+02", 4, 150.0},
        {"1.5e2", 4, 150.0},         {"1.5d2", 4, 150.0},      {"1.5+3", 4, 1500.0},
        {" 1 . 5 E 2", 4, 150.0},    {"-", 4, 0.0},            {".", 4, 0.0},
        {"2600.", 4, 2600.0},        {"1.e-12", 4, 1e-12},     {"+7", 0, 7.0},
        {"123", 1, 12.3},            {"0.1000-119", 4, 1e-120}, {"1E-999", 4, 0.0},
        {"00000000000000000000001.5", 4, 1.5},
    };
    for (const auto& c : cases) {
        // The start value differs from every expected one, so a field that reads as ok but stores
        // nothing is noticed.
        double v = -99;
        ASSERT_EQ(numfmt::get_real(c.field, c.d, v), numfmt::ReadStatus::ok) << c.field;
        EXPECT_DOUBLE_EQ(v, c.value) << "field \"" << c.field << "\"";
    }
}

TEST(FieldRead, MalformedRealAndIntegerFields) {
    // Rejected here are a second point, a stray letter, an exponent without digits before or after
    // it, a comma, a doubled sign, a point in the exponent and a tab, which does not count as a
    // blank.
    const char* bad_reals[] = {"1.2.3", "12a", "E5", "1.5E", "1.5E+", "1,5", "--1", "1.5E3.", "\t1"};
    for (const char* f : bad_reals) {
        double v;
        EXPECT_EQ(numfmt::get_real(f, 4, v), numfmt::ReadStatus::bad_character) << f;
    }
    double v;
    // Too large a value is an error, whereas one too small, such as 1E-999, quietly becomes zero.
    EXPECT_EQ(numfmt::get_real("1E999", 4, v), numfmt::ReadStatus::out_of_range);
    std::int64_t i;
    EXPECT_EQ(numfmt::get_i("1.0", i), numfmt::ReadStatus::bad_character);
    EXPECT_EQ(numfmt::get_i("1-", i), numfmt::ReadStatus::bad_character);
    EXPECT_EQ(numfmt::get_i("99999999999999999999", i), numfmt::ReadStatus::out_of_range);
    // 20 digits whose product by ten would wrap around to a small value
    EXPECT_EQ(numfmt::get_i("18446744073709551620", i), numfmt::ReadStatus::out_of_range);
    // This and the next value lie one step beyond the 64-bit limits; the limits themselves are
    // accepted in the IntegerFields test.
    EXPECT_EQ(numfmt::get_i("9223372036854775808", i), numfmt::ReadStatus::out_of_range);
    EXPECT_EQ(numfmt::get_i("-9223372036854775809", i), numfmt::ReadStatus::out_of_range);
}

TEST(FieldRead, IntegerFields) {
    // Blanks are dropped, not read as zeros: "  1 2" is 12. The most negative number needs care
    // because its magnitude does not fit a positive 64-bit integer.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"  1 2", 12}, {"   -7", -7}, {"     ", 0}, {"", 0}, {"+15", 15}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX}};
    for (const auto& [f, want] : cases) {
        std::int64_t v = -1;
        ASSERT_EQ(numfmt::get_i(f, v), numfmt::ReadStatus::ok) << f;
        EXPECT_EQ(v, want) << f;
    }
}

// One real value, the layout that writes it and the exact text expected, blanks included.
struct Written {
    const char* layout;
    double value;
    const char* text;
};

TEST(FieldWrite, RealItems) {
    // E items put the first digit after the point; 1P moves one digit before it and lowers the
    // exponent, leaving the value the same. The zero before the point is given up when the width
    // is short, as in "-.123456E+03", and a text that still does not fit becomes stars. A
    // three-digit exponent drops its letter. Rounding may carry: 9.99996 becomes 0.1000E+02. G
    // items use the fixed form with four blanks in place of the exponent for 0.25 or 9999.4, and
    // the E form for 0.05 or 23456.
    const Written cases[] = {
        {"(E12.6)", 123.456, "0.123456E+03"},
        {"(E12.6)", -123.456, "-.123456E+03"},
        {"(E12.6)", 0.0, "0.000000E+00"},
        {"(E10.4)", 1.0e-120, "0.1000-119"},
        {"(E10.4)", 1.0e120, "0.1000+121"},
        {"(E10.4)", 0.1e-7, "0.1000E-07"},
        {"(E10.4)", -1.0e-7, "-.1000E-06"},
        {"(E10.4)", 9.99996, "0.1000E+02"},
        {"(E11.4)", -0.5, "-0.5000E+00"},
        {"(E6.4)", 1.0, "******"},
        {"(D12.5)", 2.5, " 0.25000D+01"},
        {"(1P,E12.4)", 123.456, "  1.2346E+02"},
        {"(1PE12.4)", 0.0, "  0.0000E+00"},
        {"(1P,D12.4)", -123.456, " -1.2346D+02"},
        {"(G10.4)", 1.5, " 1.500    "},
        {"(G10.4)", 0.25, "0.2500    "},
        {"(G10.4)", 23456.0, "0.2346E+05"},
        {"(G10.4)", 0.0, " 0.000    "},
        {"(G10.4)", 9999.4, " 9999.    "},
        {"(G10.4)", 0.05, "0.5000E-01"},
        {"(G10.4)", -3.0, "-3.000    "},
        {"(F8.4)", 1.23456, "  1.2346"},
        {"(F8.4)", -0.5, " -0.5000"},
        {"(F5.3)", 0.25, "0.250"},
        {"(F4.3)", 0.25, ".250"},
        {"(F4.3)", -0.25, "****"},
        {"(F5.0)", 12.3, "  12."},
        {"(F5.2)", 1.0e6, "*****"},
        {"(F9.3)", 0.0, "    0.000"},
        {"(E10.4)", NAN, "       NaN"},
        {"(E10.4)", INFINITY, "  Infinity"},
        {"(F4.1)", -INFINITY, "-Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(wr1(c.layout, c.value), c.text) << c.layout << " " << c.value;
}

TEST(FieldWrite, IntegerAndTextItems) {
    // A number wider than its field is replaced by stars, never cut; I0 takes just the width the
    // number needs.
    EXPECT_EQ(wr_text(Layout("(I3)"), 1500), "***");
    EXPECT_EQ(wr_text(Layout("(I5)"), -42), "  -42");
    EXPECT_EQ(wr_text(Layout("(I2)"), -9), "-9");
    EXPECT_EQ(wr_text(Layout("('N=',I0,'.')"), 1500), "N=1500.");
    EXPECT_EQ(wr_text(Layout("(I0,1X,I0,1X,I0)"), 0, -7, INT64_MIN), "0 -7 -9223372036854775808");
    // Short text is moved to the right of its field, while text that is too long keeps its
    // leftmost characters.
    EXPECT_EQ(wr_text(Layout("(A7)"), "ABC12"), "  ABC12");
    EXPECT_EQ(wr_text(Layout("(A2)"), "ABC"), "AB");
    EXPECT_EQ(wr_text(Layout("(A)"), "xyz"), "xyz");
    EXPECT_EQ(wr_text(Layout("(A3,I2)"), "A11", 7), "A11 7");
}

TEST(Layouts, GroupsTabsLiteralsAndReversion) {
    // With the values used up, output goes on through literals and stops at the next item that
    // needs a value, so " Y =" still appears.
    EXPECT_EQ(wr_text(Layout("(' X =',I5,' Y =',I5)"), 12), " X =   12 Y =");
    EXPECT_EQ(wr_text(Layout("(3('=-'))")), "=-=-=-");
    EXPECT_EQ(wr_text(Layout("('it''s')")), "it's");
    // T moves to an absolute column and may go back: the 2 ends in column 11, then x goes into
    // column 5 without erasing what follows.
    EXPECT_EQ(wr_text(Layout("(I2,T10,I2,T5,'x')"), 1, 2), " 1  x     2");
    EXPECT_EQ(wr_text(Layout("(I2,5X)"), 3), " 3");  // trailing blanks are not produced
    EXPECT_EQ(wr_text(Layout("(/,'A',/)")), "\nA\n");
    EXPECT_EQ(wr_text(Layout("(16I5)")), "");
    // Four values fill the layout; the fifth starts a new record and the layout from its
    // beginning.
    EXPECT_EQ(wr_text(Layout("(4E10.3)"), 1.0, 2.0, 3.0, 4.0, 5.0, 6.0),
              " 0.100E+01 0.200E+01 0.300E+01 0.400E+01\n 0.500E+01 0.600E+01");
    // reversion to the last outermost group
    EXPECT_EQ(wr_text(Layout("(I1,2(I2),/,1(1X,2I2))"), 1, 2, 3, 4, 5, 6, 7), "1 2 3\n  4 5\n  6 7");
    // the row layout of a table continued on further lines
    EXPECT_EQ(wr_text(Layout("('R',2X,2(1X,A2),/,1(3X,2(1X,A2)))"), "a", "b", "c", "d", "e"),
              "R    a  b\n     c  d\n     e");
    // a form feed as the first character of a record
    EXPECT_EQ(wr_text(Layout("(A1,/,' NEXT')"), '\f'), "\f\n NEXT");
}

TEST(Layouts, ReadingWithReversionAndShortRecords) {
    Session s("read-reversion");
    s.deck("    1    2    3\n    4    5\n");
    std::int64_t v[5] = {};
    // The layout holds three items, so the fourth value makes it start again on the second record.
    s.call([&] { rd(U_IN, Layout("(3I5)"), v[0], v[1], v[2], v[3], v[4]); });
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 5);

    s.deck("ABC  1.5\n");
    Text<5> name;
    double a = -1, b = -1;
    Text<3> t3;
    // The record ends after eight columns, which A5 and F3.1 use up; the last two items find
    // nothing but blanks. Both numbers start at -1 so that a stored zero can be told from an
    // untouched variable.
    s.call([&] { rd(U_IN, Layout("(A5,F3.1,E10.4,A3)"), name, a, b, t3); });
    EXPECT_EQ(name, Text<5>("ABC  "));
    EXPECT_DOUBLE_EQ(a, 1.5);
    EXPECT_DOUBLE_EQ(b, 0.0);  // beyond the record: blanks
    EXPECT_TRUE(t3.is_blank());

    // A5 into shorter and longer variables
    s.deck("ABCDE\nABCDE\n");
    Text<3> shorter;
    Text<8> longer;
    s.call([&] {
        rd(U_IN, Layout("(A5)"), shorter);
        rd(U_IN, Layout("(A5)"), longer);
    });
    // A shorter variable takes the last characters of the field, not the first; a longer one is
    // filled with blanks on the right.
    EXPECT_EQ(shorter, Text<3>("CDE"));
    EXPECT_EQ(longer, Text<8>("ABCDE   "));

    // Windows line endings read as the same records
    s.deck("   12\r\n   34\r\n");
    std::int64_t x = 0, y = 0;
    // One item serves two variables, so y is read from the second record.
    s.call([&] { rd(U_IN, Layout("(I5)"), x, y); });
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

TEST(Layouts, InternalRead) {
    std::int64_t m = -1;
    rd_text(" 2", Layout("(I2)"), m);
    EXPECT_EQ(m, 2);
    // The variable still holds 2 here, which shows that a blank field stores a zero.
    rd_text("  ", Layout("(I2)"), m);
    EXPECT_EQ(m, 0);
}

TEST(Layouts, FieldsLeftBlankOrHoldingText) {
    const Layout f("(A5,2E10.4,I5,E10.4)");
    // a blank field in the middle keeps the columns of the next one; nothing
    // is written for a blank or text field's uncovered columns at the end
    EXPECT_EQ(wr_text(f, "AB", InField{}, 2.0, i64(3), InField{"1."}), "   AB          0.2000E+01    31.");
    EXPECT_EQ(wr_text(f, "AB", 1.0, InField{}), "   AB0.1000E+01");
    // The text is cut to the ten columns of its item, so the next number stays in place.
    EXPECT_EQ(wr_text(f, "AB", InField{"TOO LONG FOR TEN"}, 1.0), "   ABTOO LONG F0.1000E+01");
    // a read passes over the columns without reading them
    double a = 0, b = 0;
    i64 n = 0;
    Text<5> t;
    // The ten columns "not a numb" would be a bad character for E10.4; the empty InField makes the
    // read skip them.
    rd_text("   ABnot a numb0.2000E+01    3", f, t, InField{}, a, n);
    EXPECT_EQ(t, Text<5>("   AB"));
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(n, 3);
    rd_text("XY   0.1000E+01", f, t, b);
    EXPECT_EQ(b, 1.0);
}

TEST(Errors, MalformedFieldStopsNamingUnitAndRecord) {
    Session s("bad-field");
    s.deck("PARAM\n   1.2.3\n");
    Text<5> key;
    double v = 0;
    // Each rd starts a new record, so the faulty field is in record 2, the one the message must
    // name and quote.
    int st = s.call([&] {
        rd(U_IN, Layout("(A5)"), key);
        rd(U_IN, Layout("(E10.4)"), v);
    });
    EXPECT_EQ(st, 1);
    EXPECT_NE(s.report.find("UNIT 5 (STANDARD INPUT), RECORD 2"), std::string::npos) << s.report;
    EXPECT_NE(s.report.find("\"   1.2.3\""), std::string::npos);
}

TEST(Errors, EndOfFileIsFatalUnlessNoticeIsAsked) {
    Session s("eof");
    s.deck("ONLY\n");
    Text<5> a, b;
    // A plain rd at the end of the input stops the run with status 1. Below, rd_eof returns true
    // in the same situation and the call ends normally with -1.
    int st = s.call([&] {
        rd(U_IN, Layout("(A5)"), a);
        rd(U_IN, Layout("(A5)"), b);
    });
    EXPECT_EQ(st, 1);
    EXPECT_NE(s.report.find("UNEXPECTED END OF FILE ON UNIT 5"), std::string::npos);
    EXPECT_NE(s.report.find("LAST RECORD READ: \"ONLY\""), std::string::npos);

    s.deck("");
    bool eof = false;
    EXPECT_EQ(s.call([&] { eof = rd_eof(U_IN, Layout("(A5)"), a); }), -1);
    EXPECT_TRUE(eof);
}

TEST(Errors, EndOfFileShowsTheRecordReadLast) {
    // a disk file read past its end
    {
        Session s("eof-disk");
        open_new(U_MESH, "MESH");
        wr(U_MESH, Layout("(A)"), "ELEME");
        wr(U_MESH, Layout("(A)"), "A11 1          1       10.");
        // Without the rewind the unit would still stand after the records just written. Three
        // reads then meet two records.
        rewind_unit(U_MESH);
        Text<5> w;
        EXPECT_EQ(s.call([&] {
            for (int i = 0; i < 3; ++i) rd(U_MESH, Layout("(A5)"), w);
        }),
                  1);
        EXPECT_NE(s.report.find("UNEXPECTED END OF FILE ON UNIT 4 (MESH) AFTER RECORD 2"), std::string::npos) << s.report;
        EXPECT_NE(s.report.find(" ***** LAST RECORD READ: \"A11 1          1       10.\""), std::string::npos) << s.report;
    }
    // the deck on standard input, cut inside a block
    const qxtest::RunResult r = qxtest::run_deck("CUT DECK\nROCKS\nSAND     0     2600.", qxtest::scratch_dir("eof-stdin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("UNEXPECTED END OF FILE ON UNIT 5 (STANDARD INPUT) AFTER RECORD 3\n"
                            " ***** LAST RECORD READ: \"SAND     0     2600.\""),
              std::string::npos)
        << r.errors;
}

TEST(Errors, RecordsEchoedInDiagnosticsCarryNoControlCharacters) {
    Session s("echo-controls");
    s.deck("PARAM\n 1\x1b[2J\x07.5\xc2\x9b\x7f\n");
    Text<5> key;
    double v = 0;
    EXPECT_EQ(s.call([&] {
        rd(U_IN, Layout("(A5)"), key);
        rd(U_IN, Layout("(E20.4)"), v);
    }),
              1);
    // The two bytes of \xc2\x9b and the \x7f after them give one question mark each.
    EXPECT_NE(s.report.find("\" 1?[2J?.5???\""), std::string::npos) << s.report;
    EXPECT_EQ(s.report.find('\x1b'), std::string::npos);
    // Tab and carriage return are replaced too. Of the two-byte characters starting with \xc2,
    // \x9b is a control character but \xa0 is not, so the latter stays.
    EXPECT_EQ(printable("A\tB\rC\xc3\xa9\xc2\xa0"), "A?B?C\xc3\xa9\xc2\xa0");  // letters of UTF-8 stay
}

TEST(DiskUnits, ADeviceThatNeverEndsARecordIsNoFileOfRecords) {
    Session s("dev-zero");
    // This device delivers zero bytes without end and never a newline; the limit on the record
    // length is what ends the read.
    open_old(U_MESH, "/dev/zero");
    Text<5> w;
    EXPECT_EQ(s.call([&] { rd(U_MESH, Layout("(A5)"), w); }), 1);
    EXPECT_NE(s.report.find("A RECORD OF MORE THAN 1048576 CHARACTERS"), std::string::npos) << s.report.substr(0, 500);
}

TEST(DiskUnits, RewindEndFileAndBackspace) {
    Session s("disk");
    open_new(U_MESH, "MESH");
    Layout f("(A)");
    wr(U_MESH, f, "ELEME");
    wr(U_MESH, f, "A11 1");
    wr(U_MESH, f, "     ");
    // step back over the terminator and overwrite it
    backspace_unit(U_MESH);
    wr(U_MESH, f, "+++  ");
    wr(U_MESH, Layout("(16I5)"), 1, 2);
    endfile_unit(U_MESH);
    // The file is read back by its name, not through the unit, so buffered records must be written
    // out first.
    flush_all();
    EXPECT_EQ(qxtest::read_file("MESH"), "ELEME\nA11 1\n+++  \n    1    2\n");

    // rewinding and writing less makes the file end after the new records
    rewind_unit(U_MESH);
    // A write makes its record the last one of the file, so the three old records behind it are
    // gone.
    wr(U_MESH, f, "CONNE");
    flush_all();
    EXPECT_EQ(qxtest::read_file("MESH"), "CONNE\n");

    // read back what was written, then end of file
    rewind_unit(U_MESH);
    Text<5> w;
    EXPECT_FALSE(rd_eof(U_MESH, f, w));
    EXPECT_EQ(w, Text<5>("CONNE"));
    EXPECT_TRUE(rd_eof(U_MESH, f, w));
}

// Indices run from 1 to the capacity, so both 0 and 5 are outside an array of four and stop the
// run instead of touching memory.
TEST(Arrays, IndexOutsideCapacityStopsTheRun) {
    Session s("bounds");
    Arr1<double, 4> a;
    a.fill(0);
    EXPECT_EQ(s.call([&] { a(5) = 1.0; }), 1);
    EXPECT_NE(s.report.find("ARRAY INDEX 5 OUTSIDE CAPACITY 1..4"), std::string::npos);
    EXPECT_EQ(s.call([&] { a(0) = 1.0; }), 1);
}

}  // namespace
