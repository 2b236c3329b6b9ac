// Capacities of the loader: elements, connections, sinks/sources and table
// points at exactly their limits, and one beyond.  The files are generated
// here for the capacities of the build.
#include <gtest/gtest.h>

#include "loader_fixtures.h"

using namespace qx;
using namespace loader;
using qxtest::Session;

namespace {

// Element i as a distinct five-character name.
std::string name(i64 i) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = "E0000";
    for (int p = 4; p >= 1; --p, i /= 36) s[std::size_t(p)] = digits[i % 36];
    return s;
}

std::string elements(i64 n, i64 unknown_at = 0) {
    std::string s = "ELEME\n";
    for (i64 i = 1; i <= n; ++i) s += elem(name(i), i == unknown_at ? "CLAY " : "    1", 1.0);
    return s + "     \n";
}

std::string connections(i64 nel, i64 ncon) {
    std::string s = "CONNE\n";
    for (i64 c = 1; c <= ncon; ++c) s += conn(name((c - 1) % nel + 1), name(c % nel + 1));
    return s + "     \n";
}

std::string deck() { return rocks({{"SAND "}}) + param() + "START\nENDCY\n"; }

const char* kSkip = "\n\n ----------------- SKIP FLOW SIMULATION -----------------\n";

// Nothing after an overflow: the loader returned at once.
bool returned_at_once(const std::string& report) { return !has(report, "Summary of capabilities"); }

TEST(Limits, Elements) {
    struct Case {
        i64 records;
        i64 unknown_at;  // a record with an unknown material does not count
        bool overflow;
    };
    const Case cases[] = {{MNEL, 0, false}, {MNEL + 1, 0, true}, {MNEL + 1, 7, false}};
    for (const Case& c : cases) {
        Session s("limit-elements");
        qxtest::write_file("MESH", elements(c.records, c.unknown_at) + connections(c.records, 3));
        ASSERT_EQ(load(s, deck()), -1) << c.records;
        const std::string msg = " NUMBER OF ELEMENTS SPECIFIED IN DATA BLOCK \"ELEME\" EXCEEDS ALLOWABLE MAXIMUM OF " +
                                rj(std::to_string(MNEL), 7) +
                                "\n INCREASE PARAMETER *MNEL* IN MAIN PROGRAM, AND RECOMPILE" + kSkip;
        EXPECT_EQ(has(s.report, msg), c.overflow) << c.records;
        EXPECT_EQ(prm.NOSIM, c.overflow ? 1 : 0);
        EXPECT_EQ(returned_at_once(s.report), c.overflow);
        if (!c.overflow) {
            EXPECT_EQ(prm.NEL, MNEL);
            EXPECT_EQ(elm.ELEM(MNEL), Text<5>(name(c.records)));
        }
    }
}

TEST(Limits, Connections) {
    for (i64 ncon : {MNCON - 1, MNCON}) {
        Session s("limit-connections");
        qxtest::write_file("MESH", elements(10) + connections(10, ncon));
        ASSERT_EQ(load(s, deck()), -1);
        const bool overflow = ncon == MNCON;
        const std::string msg = "NUMBER OF CONNECTIONS SPECIFIED IN DATA BLOCK \"CONNE\" EXCEEDS ALLOWABLE MAXIMUM OF " +
                                rj(std::to_string(MNCON), 7) +
                                "\n INCREASE PARAMETER *MNCON* IN MAIN PROGRAM, AND RECOMPILE" + kSkip;
        EXPECT_EQ(has(s.report, "\n" + msg), overflow) << ncon;
        EXPECT_EQ(prm.NOSIM, overflow ? 1 : 0);
        EXPECT_EQ(returned_at_once(s.report), overflow);
        if (!overflow) {
            EXPECT_EQ(prm.NCON, MNCON - 1);
            EXPECT_EQ(con.CONEL1(MNCON - 1), (MNCON - 2) % 10 + 1);
            EXPECT_EQ(con.CONEL2(MNCON - 1), (MNCON - 1) % 10 + 1);
        }
    }
}

TEST(Limits, SinksAndSources) {
    for (i64 items : {MNOGN - 1, MNOGN}) {
        Session s("limit-items");
        qxtest::write_file("MESH", elements(3) + connections(3, 2));
        std::string gener = "GENER\n";
        for (i64 g = 1; g <= items; ++g) gener += item(name(g % 3 + 1), name(g), 1, "MASS ", 1.0);
        qxtest::write_file("GENER", gener + "     \n");
        ASSERT_EQ(load(s, deck()), -1);
        const bool overflow = items == MNOGN;
        const std::string msg = " NUMBER OF SINKS/SOURCES SPECIFIED IN DATA BLOCK \"GENER\" EXCEEDS ALLOWABLE MAXIMUM OF " +
                                rj(std::to_string(MNOGN), 6) +
                                "\n INCREASE PARAMETER *MNOGN* IN MAIN PROGRAM, AND RECOMPILE" + kSkip;
        EXPECT_EQ(has(s.report, msg), overflow) << items;
        EXPECT_EQ(prm.NOSIM, overflow ? 1 : 0);
        if (!overflow) {
            EXPECT_EQ(prm.NOGN, MNOGN - 1);
            EXPECT_EQ(gen.GELEM(MNOGN - 1), (MNOGN - 1) % 3 + 1);
            flush_all();
            EXPECT_TRUE(has(qxtest::read_file("GENER"), "+++  \n"));
        }
    }
}

TEST(Limits, TablePoints) {
    for (i64 last : {2, 3}) {
        Session s("limit-tables");
        qxtest::write_file("MESH", elements(3) + connections(3, 2));
        const i64 first = MGTAB - 2;
        std::vector<double> t1(std::size_t(first), 1.0), t2(std::size_t(last), 2.0);
        std::string gener = "GENER\n" + item(name(1), "s  1", first, "MASS ") + table(t1) + table(t1);
        gener += item(name(2), "s  2", last, "MASS ") + table(t2) + table(t2) + "     \n";
        qxtest::write_file("GENER", gener);
        ASSERT_EQ(load(s, deck()), -1);
        const bool overflow = first + last > MGTAB;
        const std::string msg =
            " NUMBER OF TABULAR GENERATION DATA SPECIFIED IN DATA BLOCK \"GENER\" EXCEEDS ALLOWABLE MAXIMUM OF " +
            rj(std::to_string(MGTAB), 7) + "\n INCREASE PARAMETER *MGTAB* IN MAIN PROGRAM, AND RECOMPILE" + kSkip;
        EXPECT_EQ(has(s.report, msg), overflow) << last;
        EXPECT_EQ(prm.NOSIM, overflow ? 1 : 0);
        if (!overflow) {
            EXPECT_EQ(prm.NOGN, 2);
            EXPECT_DOUBLE_EQ(gen.GRATE(MGTAB), 2.0);
        }
    }
}

}  // namespace
