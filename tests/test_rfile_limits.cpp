// Capacities of the loader: elements, connections, sinks/sources and table
// points at exactly their default capacities, and beyond them: the state is
// sized for what the files hold, and nothing is skipped.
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

const Capacities& D = DEFAULT_CAP;

// No capacity message and no bypass: the whole model is loaded.
void expect_loaded(const Session& s, i64 what) {
    EXPECT_FALSE(has(s.report, "EXCEEDS ALLOWABLE MAXIMUM")) << what;
    EXPECT_FALSE(has(s.report, "SKIP FLOW SIMULATION")) << what;
    EXPECT_EQ(prm.NOSIM, 0) << what;
}

TEST(Limits, Elements) {
    struct Case {
        i64 records;
        i64 unknown_at;  // a record with an unknown material is not kept
    };
    const Case cases[] = {{D.MNEL, 0}, {D.MNEL + 1, 0}, {D.MNEL + 1, 7}, {3 * D.MNEL + 17, 0}};
    for (const Case& c : cases) {
        Session s("limit-elements");
        qxtest::write_file("MESH", elements(c.records, c.unknown_at) + connections(c.records, 3));
        ASSERT_EQ(load(s, deck()), -1) << c.records;
        expect_loaded(s, c.records);
        const i64 kept = c.records - (c.unknown_at > 0 ? 1 : 0);
        EXPECT_EQ(prm.NEL, kept);
        EXPECT_EQ(prm.NELA, kept);
        EXPECT_EQ(elm.ELEM(kept), Text<5>(name(c.records)));
        // the capacities: the default, or what the file holds
        EXPECT_EQ(MNEL, c.records > D.MNEL ? c.records : D.MNEL) << c.records;
        EXPECT_EQ(elm.VOLUME.capacity(), MNEL);
        EXPECT_EQ(elm.X.capacity(), MNEL * MNEQ);
        EXPECT_EQ(elm.SECPAR.capacity(), MNEL * (MNEQ + 1) * (MNPH * (MNB + MNK) + 2));
        EXPECT_EQ(lin.CO.capacity(), (MNEL + 2 * MNCON) * MNEQ * MNEQ + 1);
        // the initial conditions of the last element
        EXPECT_EQ(elm.POROSITY(kept), mat.POR(1));
        EXPECT_EQ(con.CONEL2(3), 4);
    }
}

TEST(Limits, Connections) {
    for (i64 ncon : {D.MNCON - 1, D.MNCON, 4 * D.MNCON}) {
        Session s("limit-connections");
        qxtest::write_file("MESH", elements(10) + connections(10, ncon));
        ASSERT_EQ(load(s, deck()), -1);
        expect_loaded(s, ncon);
        EXPECT_EQ(prm.NCON, ncon);
        EXPECT_EQ(con.CONEL1(ncon), (ncon - 1) % 10 + 1);
        EXPECT_EQ(con.CONEL2(ncon), ncon % 10 + 1);
        EXPECT_EQ(MNCON, ncon < D.MNCON ? D.MNCON : ncon + 1);
        EXPECT_EQ(MNEL, D.MNEL);
        flush_all();
        EXPECT_TRUE(has(qxtest::read_file("MESH"), "+++  \n"));
    }
}

TEST(Limits, SinksAndSources) {
    for (i64 items : {D.MNOGN - 1, D.MNOGN, 5 * D.MNOGN}) {
        Session s("limit-items");
        qxtest::write_file("MESH", elements(3) + connections(3, 2));
        std::string gener = "GENER\n";
        for (i64 g = 1; g <= items; ++g) gener += item(name(g % 3 + 1), name(g), 1, "MASS ", 1.0);
        qxtest::write_file("GENER", gener + "     \n");
        ASSERT_EQ(load(s, deck()), -1);
        expect_loaded(s, items);
        EXPECT_EQ(prm.NOGN, items);
        EXPECT_EQ(gen.GELEM(items), items % 3 + 1);
        EXPECT_GT(MNOGN, items);
        flush_all();
        EXPECT_TRUE(has(qxtest::read_file("GENER"), "+++  \n"));
    }
}

TEST(Limits, TablePoints) {
    // tables of the default capacity of points in all, and beyond it
    for (i64 last : {i64(2), i64(3), 2 * D.MGTAB}) {
        Session s("limit-tables");
        qxtest::write_file("MESH", elements(3) + connections(3, 2));
        const i64 first = D.MGTAB - 2;
        std::vector<double> t1(std::size_t(first), 1.0), t2(std::size_t(last), 2.0);
        std::string gener = "GENER\n" + item(name(1), "s  1", first, "MASS ") + table(t1) + table(t1);
        gener += item(name(2), "s  2", last, "MASS ") + table(t2) + table(t2) + "     \n";
        qxtest::write_file("GENER", gener);
        ASSERT_EQ(load(s, deck()), -1);
        expect_loaded(s, last);
        EXPECT_EQ(prm.NOGN, 2);
        EXPECT_EQ(gen.NGTAB, first + last);
        EXPECT_DOUBLE_EQ(gen.GRATE(first), 1.0);
        EXPECT_DOUBLE_EQ(gen.GRATE(first + last), 2.0);
        EXPECT_EQ(gen.GTABOFF(2), first);
    }
}

}  // namespace
