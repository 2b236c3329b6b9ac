// The deck reader: run parameters and their defaults, the list blocks, the
// material blocks, the geometry blocks copied to MESH, GENER and INCON
// (tables of any length), and the rejection of decks beyond the fixed
// capacities.
#include <gtest/gtest.h>

#include <algorithm>

#include "qxf/input.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

// PARAM: two records, the third, and two of default initial values
const std::string kParamBlank = "PARAM\n\n\n\n\n\n";

// Runs INPUT on the deck (without the title record); returns the stop
// status (-1 for a normal return).
int input(Session& s, const std::string& deck) {
    // The three files must be open before INPUT runs, since it copies the geometry, GENER and
    // INCON blocks to them.
    for (int u : {U_MESH, U_GENER, U_INCON}) {
        const char* name = u == U_MESH ? "MESH" : u == U_GENER ? "GENER" : "INCON";
        open_new(u, name);
    }
    s.deck(deck);
    // The call catches a stop inside INPUT and hands back its status, so the decks meant to be
    // refused can be tested in the same process.
    return s.call([] { INPUT(); });
}

// Blank numeric fields read as zero, and zero then counts as unset for the parameters with a
// default, such as 4 for REDLT or 8 for NOITE. DFAC and DEP keep their zero.
TEST(Param, BlankRecordsGiveTheDefaults) {
    Session s("param-defaults");
    ASSERT_EQ(input(s, kParamBlank + "ENDCY\n"), -1) << s.report;
    EXPECT_EQ(prm.NOITE, 8);
    EXPECT_EQ(prm.KDATA, 1);
    EXPECT_EQ(prm.MCYPR, 1);
    EXPECT_EQ(prm.REDLT, 4.0);
    EXPECT_EQ(prm.SCALE, 1.0);
    EXPECT_EQ(prm.RE1, 1.0e-5);
    EXPECT_EQ(prm.RE2, 1.0);
    EXPECT_EQ(prm.U, 0.1);
    EXPECT_EQ(prm.WUP, 1.0);
    EXPECT_EQ(prm.WNR, 1.0);
    EXPECT_EQ(prm.FOR, 1.0);
    EXPECT_EQ(prm.DFAC, 0.0);
    EXPECT_EQ(prm.NSTEPREC, 0);
    EXPECT_EQ(prm.MSEC, 0);  // the deck's CPU limit replaces the capacity
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(prm.DEP(k), 0.0);
    EXPECT_EQ(prm.NOSIM, 0);
}

TEST(Param, FieldsStepListAndSignedDefaults) {
    Session s("param-fields");
    // Fields of 2, 2, 4, 4 and 4 columns, then 24 switches of one digit and a field of 10. The
    // ones stand at positions 1, 8 and 24, the entries of MOP checked below.
    std::string rec1 = rj("3", 2) + rj("2", 2) + rj("100", 4) + rj("60", 4) + rj("5", 4) + "100000010000000000000001" + rj("1.e-5", 10);
    // DELTEN of -2.5 asks for a list of two records: the fraction is dropped and the sign only
    // marks the list.
    std::string rec2 = rj("0.", 10) + rj("1.e6", 10) + rj("-2.5", 10) + rj("1.e4", 10) + "A11 1" + "     " + rj("-9.81", 10);
    std::string steps1 = rj("1.", 10) + rj("2.", 10) + rj("3.", 10) + rj("4.", 10) + rj("5.", 10) + rj("6.", 10) + rj("7.", 10) + rj("8.", 10);
    // Just two of the eight fields are filled; the blank ones leave zeros in STEPLIST from entry
    // 11 on.
    std::string steps2 = rj("9.", 10) + rj("10.", 10);
    // Carries RE1, RE2, a blank and WUP. The two values of -1 show that RE2 and WUP treat a
    // negative number differently.
    std::string rec3 = rj("1.e-6", 10) + rj("-1.", 10) + rj("", 10) + rj("-1.", 10);
    // Six values on two records, four and two, so 25 becomes DEP(6).
    std::string dep = rj("1.0e5", 20) + rj("0.1", 20) + rj("0.", 20) + rj("0.", 20) + "\n" + rj("0.", 20) + rj("25.", 20);
    ASSERT_EQ(input(s, "PARAM\n" + rec1 + "\n" + rec2 + "\n" + steps1 + "\n" + steps2 + "\n" + rec3 + "\n" + dep + "\nENDCY\n"), -1) << s.report;
    EXPECT_EQ(prm.NOITE, 3);
    EXPECT_EQ(prm.KDATA, 2);
    EXPECT_EQ(prm.MCYC, 100);
    EXPECT_EQ(prm.MSEC, 60);
    EXPECT_EQ(prm.MCYPR, 5);
    EXPECT_EQ(prm.MOP(1), 1);
    EXPECT_EQ(prm.MOP(8), 1);
    EXPECT_EQ(prm.MOP(24), 1);
    EXPECT_EQ(prm.MOP(2), 0);
    EXPECT_DOUBLE_EQ(prm.DIFF0, 1.0e-5);
    EXPECT_EQ(prm.ELST, Text<5>("A11 1"));
    EXPECT_DOUBLE_EQ(prm.GF, -9.81);
    EXPECT_EQ(prm.NSTEPREC, 2);
    EXPECT_EQ(prm.DELTEN, 1.0);  // the first step of the list
    EXPECT_EQ(prm.STEPLIST(10), 10.0);
    EXPECT_EQ(prm.STEPLIST(11), 0.0);
    EXPECT_EQ(prm.RE2, -1.0);  // only zero is replaced
    EXPECT_EQ(prm.WUP, 1.0);   // negative counts as unset
    EXPECT_DOUBLE_EQ(prm.DEP(2), 0.1);
    EXPECT_DOUBLE_EQ(prm.DEP(6), 25.0);
    EXPECT_EQ(prm.TSTART0, 0.0);
}

TEST(Param, StepListOfNoRecordsLeavesNoNegativeFirstStep) {
    // DELTEN between -1 and 0 asks for no list record: record 3 follows at once
    Session s("param-steps-none");
    std::string rec2 = rj("0.", 10) + rj("1.e6", 10) + rj("-0.5", 10);
    std::string rec3 = rj("1.e-6", 10);
    ASSERT_EQ(input(s, "PARAM\n\n" + rec2 + "\n" + rec3 + "\n\n\nENDCY\n"), -1) << s.report;
    // -0.5 cuts to a count of 0. DELTEN is then reset to zero, so that no negative step length
    // stays behind.
    EXPECT_EQ(prm.NSTEPREC, 0);
    EXPECT_EQ(prm.DELTEN, 0.0);
    // Had a list record been read, it would have taken this 1.e-6 and RE1 would hold something
    // else.
    EXPECT_DOUBLE_EQ(prm.RE1, 1.0e-6);
}

TEST(Param, TooLongTimeStepListIsRejected) {
    Session s("param-steps");
    // Thirteen records of eight steps would be 104, more than the 100 allowed; twelve give 96. The
    // deck ends after this record, so the stop has to come before any list record is read.
    std::string rec2 = rj("0.", 10) + rj("1.e6", 10) + rj("-13.", 10);
    EXPECT_EQ(input(s, "PARAM\n\n" + rec2 + "\n"), 1);
    EXPECT_NE(s.report.find("AT MOST 12 RECORDS (100 TIME STEPS)"), std::string::npos) << s.report;
}

TEST(Multi, SizesAndInitialConditionCount) {
    Session s("multi");
    // kParamBlank brings two records of initial values, but NKIN of 2 means three values and so
    // one record. The blank record left over must not stop the reader.
    ASSERT_EQ(input(s, "MULTI\n" + rj("4", 5) + rj("5", 5) + rj("2", 5) + rj("6", 5) + rj("2", 5) + "\n" + kParamBlank + "ENDCY\n"), -1);
    EXPECT_EQ(prm.NK, 4);
    EXPECT_EQ(prm.NEQ, 5);
    EXPECT_EQ(prm.NK1, 5);
    EXPECT_EQ(prm.NEQ1, 6);
    EXPECT_EQ(prm.NEQ2, 11);
    // The sizes follow from the record: NBK is 6 + 4 = 10, and NSEC of 22 agrees with 2 * 10 + 2.
    EXPECT_EQ(prm.NBK, 10);
    EXPECT_EQ(prm.NSEC, 22);
    EXPECT_EQ(prm.NKIN, 2);
    EXPECT_EQ(prm.NKIN1, 3);  // PARAM record 4 then held three values: one record

    Session s2("multi-nkin-blank");
    ASSERT_EQ(input(s2, "MULTI\n" + rj("5", 5) + rj("6", 5) + rj("2", 5) + rj("6", 5) + "\nENDCY\n"), -1);
    // A blank fifth field makes NKIN equal to NK. NSEC agrees with 2 * (6 + 5) + 2 = 24.
    EXPECT_EQ(prm.NKIN, 5);
    EXPECT_EQ(prm.NSEC, 24);
    EXPECT_EQ(prm.NK1, 6);

    Session s3("multi-too-big");
    EXPECT_EQ(input(s3, "MULTI\n" + rj("9", 5) + rj("10", 5) + rj("2", 5) + rj("8", 5) + "\nENDCY\n"), 1);
    EXPECT_NE(s3.report.find("BLOCK *MULTI* EXCEEDS THE CAPACITY"), std::string::npos);
}

TEST(Times, ListAndExtension) {
    Session s("times");
    // Two times are given but five are asked for, with an increment of 5. The list goes on from
    // its last entry: 20, then 25, 30 and 35.
    ASSERT_EQ(input(s, "TIMES\n" + rj("2", 5) + rj("5", 5) + rj("100.", 10) + rj("5.", 10) + "\n" + rj("10.", 10) + rj("20.", 10) + "\nENDCY\n"), -1);
    ASSERT_EQ(prm.NPRTIM, 5);
    const double want[] = {10, 20, 25, 30, 35};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(prm.PRTIME(i), want[i - 1]);
    EXPECT_EQ(prm.DTAFTER, 100.0);

    Session s2("times-too-many");
    // The total after extension counts against the limit, not the two times listed.
    EXPECT_EQ(input(s2, "TIMES\n" + rj("2", 5) + rj("101", 5) + rj("", 10) + rj("5.", 10) + "\n" + rj("10.", 10) + rj("20.", 10) + "\nENDCY\n"), 1);
    EXPECT_NE(s2.report.find("AT MOST 100 PRINTOUT TIMES"), std::string::npos);

    Session s3("times-negative");
    // No time record follows the count, so the negative number must be refused before the list is
    // read.
    EXPECT_EQ(input(s3, "TIMES\n" + rj("-3", 5) + rj("5", 5) + rj("", 10) + rj("5.", 10) + "\nENDCY\n"), 1);
    EXPECT_NE(s3.report.find("A NEGATIVE NUMBER OF PRINTOUT TIMES"), std::string::npos) << s3.report;
}

TEST(Selec, RecordCountFollowsIE1) {
    struct Case {
        int ie1, records;
        bool warn;
    };
    // A count of 0 still means one value record. The count of 70 is cut to 64 with a warning, so
    // the deck supplies 64.
    for (Case c : {Case{0, 1, false}, Case{1, 1, false}, Case{3, 3, false}, Case{70, 64, true}}) {
        Session s("selec");
        std::string deck = "SELEC\n" + rj(std::to_string(c.ie1), 5) + rj("7", 5) + "\n";
        for (int r = 1; r <= c.records; ++r) deck += rj(std::to_string(r) + ".", 10) + "\n";
        ASSERT_EQ(input(s, deck + "ENDCY\n"), -1) << c.ie1 << s.report;
        EXPECT_EQ(prm.IE(1), c.ie1);
        EXPECT_EQ(prm.IE(2), 7);
        EXPECT_EQ(prm.FE(1), 1.0);
        // A record holds eight values, so record r starts at entry 8 * (r - 1) + 1. For 64 records
        // that is entry 505.
        EXPECT_EQ(prm.FE(8 * (c.records - 1) + 1), double(c.records));
        EXPECT_EQ(s.report.find("IN BLOCK *SELEC* IS TOO LARGE") != std::string::npos, c.warn);
        // A value record left unread would be taken for an unknown keyword and counted in NCOMM.
        EXPECT_EQ(prm.NCOMM, 0) << "the value records were all consumed";
    }
}

TEST(TimeSeries, NameListsAndTheirFiles) {
    Session s("series");
    // A blank record closes each list. A COFT entry is two element names of five characters run
    // together, ten in all.
    std::string deck = "FOFT \nA11 1\nA11 2\n\nCOFT \nA11 1A11 2\n\nGOFT \n\nENDCY\n";
    ASSERT_EQ(input(s, deck), -1);
    EXPECT_EQ(prm.FOFTCOUNT, 2);
    EXPECT_EQ(prm.FOFTNAME(2), Text<5>("A11 2"));
    EXPECT_EQ(prm.COFTCOUNT, 1);
    EXPECT_EQ(prm.COFTNAME(1), Text<10>("A11 1A11 2"));
    // The -1 tells a GOFT block without names from no block at all, and its file is still opened.
    EXPECT_EQ(prm.GOFTCOUNT, -1);  // GOFT block without names
    EXPECT_TRUE(qxtest::file_exists("FOFT"));
    EXPECT_TRUE(qxtest::file_exists("COFT"));
    EXPECT_TRUE(qxtest::file_exists("GOFT"));

    Session s2("series-empty");
    ASSERT_EQ(input(s2, "FOFT \n\nfoft \nENDCY\n"), -1);
    // Unlike GOFT, an empty FOFT block leaves the count at 0 and opens no file.
    EXPECT_EQ(prm.FOFTCOUNT, 0);
    EXPECT_FALSE(qxtest::file_exists("FOFT"));
    EXPECT_EQ(prm.NCOMM, 1);  // lower case is no keyword

    // after the 100th name the block ends and the next record is a keyword
    Session s3("series-full");
    std::string names;
    // Names such as "E   0" fill the five columns. No blank record follows the hundredth, so ENDCY
    // comes directly after the list.
    for (int i = 0; i < 100; ++i) names += "E" + rj(std::to_string(i), 4) + "\n";
    ASSERT_EQ(input(s3, "FOFT \n" + names + "ENDCY\n"), -1);
    EXPECT_EQ(prm.FOFTCOUNT, 100);
}

TEST(Comments, UnknownKeywordsAreCountedAndEchoed) {
    Session s("comments");
    std::string deck;
    // REM and a two-column number fill the five columns of the keyword.
    for (int i = 1; i <= 52; ++i) deck += "REM" + rj(std::to_string(i), 2) + " remark number " + std::to_string(i) + "\n";
    ASSERT_EQ(input(s, deck + "ENDCY\n"), -1);
    EXPECT_EQ(prm.NCOMM, 52);
    EXPECT_NE(s.report.find("encountered  52 records with unknown keywords"), std::string::npos);
    EXPECT_NE(s.report.find("*  REM50 remark number 50"), std::string::npos);
    // Counting goes on to 52, but only the first 50 records are echoed.
    EXPECT_EQ(s.report.find("REM51"), std::string::npos);
}

TEST(Chemp, SevenRecordsWithTheirCounts) {
    Session s("chemp");
    std::string deck = "CHEMP\n";
    // The seven records carry the same five filled fields, so the difference between CHEMP(5, 5)
    // and CHEMP(5, 6) can only come from how many fields the reader takes from each record.
    for (int r = 1; r <= 7; ++r) deck += rj(std::to_string(r) + ".", 10) + rj("0.5", 10) + rj("", 10) + rj("", 10) + rj("9.", 10) + "\n";
    ASSERT_EQ(input(s, deck + "ENDCY\n"), -1);
    // The first index is the field within the record, the second the record.
    EXPECT_EQ(prm.CHEMP(1, 7), 7.0);
    EXPECT_EQ(prm.CHEMP(5, 5), 9.0);
    EXPECT_EQ(prm.CHEMP(5, 6), 0.0);  // the sixth record holds four values
}

TEST(Solvr, RecordFields) {
    Session s("solvr");
    // The text is placed by column: the solver number in column 1, ZPROCS in columns 4-5 and
    // OPROCS in columns 9-10. The two numbers start at column 11.
    ASSERT_EQ(input(s, "SOLVR\n5  Z2   O3" + rj("0.2", 10) + rj("1.e-8", 10) + "\nENDCY\n"), -1);
    EXPECT_EQ(prm.SOLVRSET, 1);
    EXPECT_EQ(prm.MATSLV, 5);
    EXPECT_EQ(prm.ZPROCS, Text<2>("Z2"));
    EXPECT_EQ(prm.OPROCS, Text<2>("O3"));
    EXPECT_DOUBLE_EQ(prm.RITMAX, 0.2);
    EXPECT_DOUBLE_EQ(prm.CLOSUR, 1.0e-8);
}

// Builds the first record of a domain. Any extra records that `nxrec` announces have to be added
// by the caller.
std::string rock(const std::string& name, int nxrec, const std::string& kwet) {
    return lj(name, 5) + rj(std::to_string(nxrec), 5) + rj("2600.", 10) + rj("0.3", 10) + rj("1.e-12", 10) + rj("2.e-12", 10) +
           rj("3.e-12", 10) + rj(kwet, 10) + rj("900.", 10) + "\n";
}

TEST(Rocks, DomainsExtraRecordsAndReplacement) {
    Session s("rocks");
    // The 2 for CLAY brings three more records: one of properties, then one for IRP with its RP
    // values and one for ICP with its CP values. The third property field is blank, so KDRY(2)
    // falls back to the wet value of 1.8.
    std::string deck = "ROCKS\n" + rock("SAND", 0, "2.5") + rock("CLAY", 2, "1.8") + rj("1.e-9", 10) + rj("", 10) + rj("", 10) +
                       rj("0.5", 10) + rj("", 10) + rj("1.e-3", 10) + rj("2.e-3", 10) + "\n" + rj("3", 5) + "     " + rj("0.3", 10) + rj("0.05", 10) +
                       "\n" + rj("7", 5) + "     " + rj("0.4", 10) + "\n\n";
    ASSERT_EQ(input(s, deck + "ENDCY\n"), -1) << s.report;
    ASSERT_EQ(prm.NM, 2);
    EXPECT_EQ(mat.MAT(1), Text<5>("SAND "));
    EXPECT_EQ(mat.KDRY(1), 2.5);  // taken from KWET
    EXPECT_EQ(mat.COMPR(1), 0.0);
    EXPECT_EQ(mat.IRP(1), 0);
    EXPECT_EQ(mat.PER(3, 1), 3.0e-12);
    EXPECT_EQ(mat.COMPR(2), 1.0e-9);
    EXPECT_EQ(mat.KDRY(2), 1.8);
    EXPECT_EQ(mat.TORT(2), 0.5);
    EXPECT_EQ(mat.KDIST(4, 2), 2.0e-3);
    EXPECT_EQ(mat.IRP(2), 3);
    EXPECT_EQ(mat.RP(2, 2), 0.05);
    EXPECT_EQ(mat.ICP(2), 7);
    EXPECT_EQ(mat.CP(1, 2), 0.4);
    EXPECT_NE(s.report.find(" DOMAIN NO.  2     MATERIAL NAME -- CLAY "), std::string::npos);

    // a second block restarts at slot 1; distribution coefficients stay
    Session s2("rocks-again");
    ASSERT_EQ(input(s2, deck + "ROCKS\n" + rock("GRAN", 0, "3.0") + "\nENDCY\n"), -1);
    EXPECT_EQ(prm.NM, 1);
    EXPECT_EQ(mat.MAT(1), Text<5>("GRAN "));
    // CLAY still stands in slot 2 although NM is 1. Slots beyond NM keep old data, so NM has to
    // bound every loop over the domains.
    EXPECT_EQ(mat.MAT(2), Text<5>("CLAY "));

    // a domain without extra records in the slot of CLAY: the other
    // extra-record fields are reset, the distribution coefficients are not
    Session s3("rocks-slot-reuse");
    // BASLT now takes the slot that CLAY filled in the first block, which shows what a domain
    // without extra records inherits.
    ASSERT_EQ(input(s3, deck + "ROCKS\n" + rock("GRAN", 0, "3.0") + rock("BASLT", 0, "4.0") + "\nENDCY\n"), -1);
    EXPECT_EQ(prm.NM, 2);
    EXPECT_EQ(mat.MAT(2), Text<5>("BASLT"));
    EXPECT_EQ(mat.COMPR(2), 0.0);
    EXPECT_EQ(mat.TORT(2), 0.0);
    EXPECT_EQ(mat.KDRY(2), 4.0);
    EXPECT_EQ(mat.IRP(2), 0);
    EXPECT_EQ(mat.ICP(2), 0);
    EXPECT_EQ(mat.KDIST(3, 2), 1.0e-3);
    EXPECT_EQ(mat.KDIST(4, 2), 2.0e-3);
}

TEST(Rocks, MoreThan27DomainsAreRejected) {
    Session s("rocks-28");
    std::string deck = "ROCKS\n";
    // The table is full after domain 27, and the 28th record causes the stop.
    for (int m = 1; m <= 28; ++m) deck += rock("M" + std::to_string(m), 0, "2.");
    EXPECT_EQ(input(s, deck + "\nENDCY\n"), 1);
    EXPECT_NE(s.report.find("AT MOST 27 DOMAINS"), std::string::npos);
}

TEST(Indom, EntriesReachTheirMaterialsAtTheEnd) {
    Session s("indom");
    std::string values = rj("2.e5", 20) + rj("0.", 20) + rj("0.", 20) + rj("0.", 20) + "\n" + rj("0.", 20) + rj("30.", 20) + "\n";
    // INDOM before ROCKS, and an entry for an unknown domain
    std::string deck = "INDOM\nCLAY \n" + values + "NONE \n" + values + "\nROCKS\n" + rock("SAND", 0, "2.") + rock("CLAY", 0, "2.") + "\n";
    // The entries are held until reading ends, since the domain names are not yet known when INDOM
    // comes first. The name NONE matches no domain and does not stop the run.
    ASSERT_EQ(input(s, deck + "ENDCY\n"), -1);
    // SAND has no entry and keeps zeros, while CLAY, the second domain, gets its values in column
    // 2 of MATINIT.
    EXPECT_EQ(mat.MATINIT(1, 1), 0.0);
    EXPECT_EQ(mat.MATINIT(1, 2), 2.0e5);
    EXPECT_EQ(mat.MATINIT(6, 2), 30.0);

    Session s2("indom-28");
    std::string many = "INDOM\n";
    // The names differ, so it is the number of entries that passes the limit.
    for (int j = 0; j < 28; ++j) many += "D" + rj(std::to_string(j), 4) + "\n" + values;
    EXPECT_EQ(input(s2, many + "\nENDCY\n"), 1);
    EXPECT_NE(s2.report.find("AT MOST 27 DOMAIN ENTRIES"), std::string::npos);
}

TEST(Diffu, OneRecordPerComponent) {
    Session s("diffu");
    std::string deck = "DIFFU\n";
    // Without a MULTI block five records are read. The first index of FDDIAG is the field and the
    // second the record, so FDDIAG(2, 3) is 3.e-9.
    for (int k = 1; k <= 5; ++k) deck += rj(std::to_string(k) + ".e-5", 10) + rj(std::to_string(k) + ".e-9", 10) + "\n";
    ASSERT_EQ(input(s, deck + "ENDCY\n"), -1);
    EXPECT_EQ(prm.DIFFUSET, 1);
    EXPECT_DOUBLE_EQ(prm.FDDIAG(1, 5), 5.0e-5);
    EXPECT_DOUBLE_EQ(prm.FDDIAG(2, 3), 3.0e-9);
}

TEST(Eleme, SequencesAndMaterialColumns) {
    Session s("eleme");
    // Three ways to name the material: SHALE by name, B 1 7 by the number 2 in columns 19-20, and
    // C 1 1 by a name that no domain has. The first record asks for two further elements in steps
    // of 1, giving A11 1 to A11 3.
    std::string deck = "ROCKS\n" + rock("SAND", 0, "2.") + rock("SHALE", 0, "2.") + "\nELEME\n" +
                       "A11 1    2    1SHALE" + rj("10.", 10) + rj("", 10) + rj("0.5", 10) + rj("1.", 10) + rj("2.", 10) + rj("-3.", 10) + "\n" +
                       "B 1 7" + rj("", 13) + " 2" + rj("5.", 10) + "\n" + "C 1 1" + rj("", 10) + "XYZAB" + rj("5.", 10) + "\n\nENDCY\n";
    ASSERT_EQ(input(s, deck), -1) << s.report;
    // The name SHALE is written as its domain number, 2, in column 20, with the volume right
    // behind it: 20.1000E+02 reads as 2 and 0.1000E+02. C 1 1 is missing, as its material is
    // unknown.
    EXPECT_EQ(flushed_file("MESH"),
              "ELEME\n"
              "A11 1              20.1000E+020.0000E+000.5000E+000.1000E+010.2000E+01-.3000E+01\n"
              "A11 2              20.1000E+020.0000E+000.5000E+000.1000E+010.2000E+01-.3000E+01\n"
              "A11 3              20.1000E+020.0000E+000.5000E+000.1000E+010.2000E+01-.3000E+01\n"
              "B 1 7              20.5000E+010.0000E+000.0000E+000.0000E+000.0000E+000.0000E+00\n"
              "     \n");
    EXPECT_NE(s.report.find(" REFERENCE TO UNKNOWN MATERIAL XYZAB AT ELEMENT C 1 1 --- WILL IGNORE ELEMENT"), std::string::npos);
    EXPECT_NE(s.report.find(" WRITE FILE *MESH* FROM INPUT DATA"), std::string::npos);
}

TEST(Eleme, NumbersOutsideTwoColumnsAreRejected) {
    Session s("eleme-range");
    // The sequence would run 98, 99, 100, 101. Its third number no longer fits the two digits of
    // an element name, and the reader stops there.
    EXPECT_EQ(input(s, "ELEME\nA1198    3    1   1" + rj("1.", 10) + "\n\nENDCY\n"), 1);
    EXPECT_NE(s.report.find("REACHES NUMBER 100, OUTSIDE THE TWO-COLUMN RANGE 0..99"), std::string::npos) << s.report;
}

TEST(Conne, SequencesAndIndexList) {
    Session s("conne");
    // The three counts after the names ask for one further connection and raise both element
    // numbers by 1, so A11 2 to A11 3 follows.
    std::string conn = "A11 1A11 2    1    1    1    3" + rj("0.5", 10) + rj("0.5", 10) + rj("1.", 10) + rj("-1.", 10) + "\n";
    ASSERT_EQ(input(s, "CONNE\n" + conn + "+++\n    1    2    2    3\nENDCY\n"), -1);
    // Counts the connections after expansion. The index list behind +++ holds two element indices
    // for each of them and is copied as it stands.
    EXPECT_EQ(prm.NCON, 2);
    // without ELEME the section starts MESH afresh
    EXPECT_EQ(flushed_file("MESH"),
              "CONNE\n"
              "A11 1A11 2                   30.5000E+000.5000E+000.1000E+01-.1000E+010.0000E+00\n"
              "A11 2A11 3                   30.5000E+000.5000E+000.1000E+01-.1000E+010.0000E+00\n"
              "+++  \n"
              "    1    2    2    3\n");
}

TEST(Gener, TablesFlagsAndDeliverability) {
    Session s("gener");
    // Builds the first record of an item. `flag` stands directly behind the type, where an E
    // announces a third list.
    auto item = [](const std::string& el, const std::string& so, const std::string& gtabn, const std::string& type, const std::string& flag) {
        return el + so + "    0    0    0" + rj(gtabn, 5) + "     " + type + flag + rj("1.5e-2", 10) + rj("1.e5", 10) + "\n";
    };
    std::string t3 = rj("0.", 14) + rj("10.", 14) + rj("20.", 14) + "\n";
    // The number of lists varies: a count of 3 without E is followed by two, while -3 with E is
    // followed by three of three values each. For DELV the count gives layers, so no list follows
    // it.
    std::string deck = "GENER\n" + item("A11 1", "inj 1", "3", "MASS", " ") + t3 + t3 + item("A11 2", "inj 2", "-3", "COM1", "E") + t3 +
                       t3 + t3 + item("A11 3", "wel 1", "3", "DELV", " ") + item("A11 4", "src 1", "0", "HEAT", " ") + "\nENDCY\n";
    ASSERT_EQ(input(s, deck), -1) << s.report;
    EXPECT_EQ(prm.NOGN, 4);
    const std::string list = " 0.0000000E+00 0.1000000E+02 0.2000000E+02\n";
    // Counts are copied with their sign, but the 0 of src 1 is written as 1.
    EXPECT_EQ(flushed_file("GENER"),
              "GENER\n"
              "A11 1inj 1                   3     MASS 0.1500E-010.1000E+06 0.000    \n" +
                  list + list +
                  "A11 2inj 2                  -3     COM1E0.1500E-010.1000E+06 0.000    \n" + list + list + list +
                  "A11 3wel 1                   3     DELV 0.1500E-010.1000E+06 0.000    \n"
                  "A11 4src 1                   1     HEAT 0.1500E-010.1000E+06 0.000    \n"
                  "     \n");
}

TEST(Gener, TableLongerThanTheDefaultCapacityIsCopied) {
    // a table of more points than the default capacity goes whole to GENER,
    // and the next keyword is still found
    Session s("gener-long-table");
    // One point beyond the default capacity, 2001 points here. The literal 0.2001000E+04 at the
    // end of this test depends on that capacity too and has to change with it.
    const i64 L = DEFAULT_CAP.MGTAB + 1;
    std::string list;
    // A record ends after four values or at the last point, so the final value stands alone on its
    // line.
    for (i64 i = 1; i <= L; ++i) list += rj(std::to_string(i) + ".", 14) + (i % 4 == 0 || i == L ? "\n" : "");
    // MASSE is the type MASS with the flag E, hence three lists. TIMES behind them checks that the
    // reader comes out at the right record.
    std::string deck = "GENER\nA11 1inj 1    0    0    0" + rj(std::to_string(L), 5) + "     MASSE" + rj("1.", 10) + "\n" + list + list + list +
                       "\nTIMES\n" + rj("1", 5) + "\n" + rj("7.", 10) + "\nENDCY\n";
    ASSERT_EQ(input(s, deck), -1) << s.report;
    EXPECT_EQ(prm.NOSIM, 0);
    EXPECT_EQ(prm.NOGN, 1);
    EXPECT_EQ(prm.NCOMM, 0) << "no table record was taken for a keyword";
    EXPECT_EQ(prm.NPRTIM, 1);
    EXPECT_EQ(prm.PRTIME(1), 7.0);
    EXPECT_EQ(s.report.find("EXCEEDS ALLOWABLE MAXIMUM"), std::string::npos) << s.report;
    const std::string f = flushed_file("GENER");
    // three lists of L points, four to a record
    const std::size_t per_list = std::size_t((L + 3) / 4);
    // Keyword, item record, three lists and the closing blank record: 1 + 1 + 1503 + 1 = 1506
    // lines.
    EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), std::ptrdiff_t(1 + 1 + 3 * per_list + 1)) << f.substr(0, 300);
    EXPECT_NE(f.find(" 0.2001000E+04\n"), std::string::npos);
}

TEST(Incon, SequencesAndRestartRecord) {
    Session s("incon");
    std::string values = rj("1.e5", 20) + rj("0.", 20) + rj("0.", 20) + rj("0.", 20) + "\n" + rj("0.", 20) + rj("20.", 20) + "\n";
    // The 4 asks for four further entries in steps of 1, which share the porosity and the values.
    // Behind +++ comes the restart record with three counters and two times.
    std::string deck = "INCON\nA11 1    4    1" + rj("0.25", 15) + "\n" + values + "+++\n" + rj("7", 5) + rj("40", 5) + rj("2", 5) +
                       rj("0.", 15) + rj("3.6e3", 15) + "\nENDCY\n";
    ASSERT_EQ(input(s, deck), -1);
    std::string f = flushed_file("INCON");
    const std::string entry_values = " 0.1000000000000E+06 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
                                     " 0.0000000000000E+00 0.2000000000000E+02\n";
    std::string want = "INCON\n";
    // The single entry comes out as five, A11 1 to A11 5, and each repeats its two value records.
    for (int n = 1; n <= 5; ++n) want += "A11 " + std::to_string(n) + "           0.25000000E+00\n" + entry_values;
    want += "+++  \n    7   40    2 0.00000000E+00 0.36000000E+04\n";
    EXPECT_EQ(f, want);
}

TEST(Deck, EndBeforeEndcyIsFatalNamingStandardInput) {
    Session s("truncated");
    // The deck breaks off inside the PARAM block, while the reader still needs records.
    EXPECT_EQ(input(s, "PARAM\n\n"), 1);
    EXPECT_NE(s.report.find("UNEXPECTED END OF FILE ON UNIT 5 (STANDARD INPUT)"), std::string::npos);
}

TEST(Deck, EndfiBypassesTheSimulation) {
    Session s("endfi");
    ASSERT_EQ(input(s, "ENDFI\n"), -1);
    // ENDFI ends the deck normally, with the return value -1; only NOSIM tells it from ENDCY,
    // which leaves 0.
    EXPECT_EQ(prm.NOSIM, 1);
    EXPECT_NE(s.report.find(" HAVE READ KEYWORD *ENDFI* IN FILE INPUT --- BYPASS FLOW SIMULATION   ****"), std::string::npos);
}

}  // namespace
