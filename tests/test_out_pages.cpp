// Page ejects of the periodic report on a larger generated state: the rows
// before which each table repeats its header, and the two-column index of
// the sink/source table.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "radeq/out.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

// Element n is "A" followed by n in four digits.
std::string ename(i64 n) {
    std::string s = std::to_string(n);
    return "A" + std::string(4 - s.size(), '0') + s;
}
i64 enumber(const std::string& name) { return std::stoi(name.substr(1, 4)); }

constexpr i64 kNel = 170, kNcon = 170, kNogn = 120;

// Elements 1..NEL; connection c joins elements c and c+1 (the last one
// wraps to element 1); item g sits in element g.
void large_state() {
    prm.NK = 5;
    prm.NEQ = 6;
    prm.NPH = 2;
    prm.NB = 8;
    derive_sizes();
    prm.TITLE.set("LARGER STATE FOR THE PAGE EJECTS");
    prm.KDATA = 3;
    prm.MOP(24) = 1;
    prm.KON = 2;
    prm.NEL = prm.NELA = kNel;
    for (i64 n = 1; n <= kNel; ++n) {
        elm.ELEM(n).set(ename(n));
        elm.X((n - 1) * 6 + 1) = 1.0e5 + double(n);
        elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_S)) = 1.0;
        elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_RHO)) = 1000.0;
    }
    prm.NCON = kNcon;
    for (i64 c = 1; c <= kNcon; ++c) {
        const i64 n2 = c == kNel ? 1 : c + 1;
        con.CNAME1(c).set(ename(c));
        con.CNAME2(c).set(ename(n2));
        con.CONEL1(c) = c;
        con.CONEL2(c) = n2;
        con.FLOPH(PH_LIQ, c) = 1.0e-3 * double(c);
    }
    prm.NOGN = kNogn;
    for (i64 g = 1; g <= kNogn; ++g) {
        gen.GNAME(g).set(ename(g));
        gen.SOURCE(g).set(ename(g));
        gen.GELEM(g) = g;
        gen.GKIND(g) = 1;
        gen.RATEOUT(g) = 1.0;
    }
}

// For each table (named by its header line), the rows that follow a
// header repeated after a page eject, identified by the name in their
// first element column.
std::map<std::string, std::vector<i64>> repeats(const std::string& report) {
    const std::map<std::string, std::string> tables = {
        {" ELEM.  INDEX     P", "elements"}, {"     ELEM1  ELEM2  INDEX", "connections"},
        {" ELEM1 ELEM2  PHASE COMP", "diffusion"}, {" ELEM. INDEX    X1", "primary"},
        {" ELEMENT SOURCE INDEX", "sources"}};
    std::map<std::string, std::vector<i64>> found;
    auto v = lines_of(report);
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        if (v[i] != "\f") continue;
        for (const auto& [head, table] : tables) {
            if (v[i + 1].compare(0, head.size(), head) != 0) continue;
            // the first row after the header block
            std::size_t j = i + 2;
            while (j < v.size() && v[j].find(" A0") == std::string::npos) ++j;
            if (j == v.size()) {
                ADD_FAILURE() << "no row after the header at line " << i + 1;
                continue;
            }
            const std::size_t at = v[j].find("A0");
            found[table].push_back(enumber(v[j].substr(at, 5)));
        }
    }
    return found;
}

TEST(OutPages, HeadersRepeatAtTheirRowRemainders) {
    Session s("out-pages");
    large_state();
    ASSERT_EQ(s.call([] { OUT(); }), -1) << s.report;
    auto r = repeats(s.report);
    EXPECT_EQ(r["elements"], (std::vector<i64>{46, 103, 160}));
    EXPECT_EQ(r["connections"], (std::vector<i64>{54, 111, 168}));
    EXPECT_EQ(r["diffusion"], (std::vector<i64>{53, 110, 167}));
    EXPECT_EQ(r["primary"], (std::vector<i64>{54, 111, 168}));
    EXPECT_EQ(r["sources"], (std::vector<i64>{54, 112}));

    // a repeated header is the page eject, the header and the unit line
    auto v = lines_of(s.report);
    for (std::size_t i = 0; i + 4 < v.size(); ++i) {
        if (v[i] != "\f" || v[i + 1].rfind(" ELEM.  INDEX     P", 0) != 0) continue;
        EXPECT_EQ(v[i + 2].find("(PA)      (DEG-C)"), 17u);
        EXPECT_EQ(v[i + 3], "");
        EXPECT_EQ(v[i + 4].substr(1, 5), "A0046");
        break;
    }
}

TEST(OutPages, SourceIndexShowsAsterisksFromItem100) {
    Session s("out-index");
    large_state();
    ASSERT_EQ(s.call([] { OUT(); }), -1) << s.report;
    std::map<i64, std::string> index;
    for (const std::string& l : lines_of(s.report))
        if (l.size() > 20 && l.compare(0, 3, "  A") == 0 && l.compare(10, 1, "A") == 0) index[enumber(l.substr(2, 5))] = l.substr(18, 2);
    ASSERT_EQ(index.size(), std::size_t(kNogn));
    EXPECT_EQ(index[1], " 1");
    EXPECT_EQ(index[99], "99");
    EXPECT_EQ(index[100], "**");
    EXPECT_EQ(index[120], "**");
}

TEST(OutPages, SkippedConnectionsKeepTheirIndexForPaging) {
    // rows are paged by connection index: a connection left out does not
    // shift the repeat to the next row
    Session s("out-pages-skip");
    large_state();
    con.CONEL2(54) = 0;
    con.CONEL2(110) = 0;
    ASSERT_EQ(s.call([] { OUT(); }), -1) << s.report;
    auto r = repeats(s.report);
    EXPECT_EQ(r["connections"], (std::vector<i64>{111, 168}));
    EXPECT_EQ(r["diffusion"], (std::vector<i64>{53, 167}));
}

}  // namespace
