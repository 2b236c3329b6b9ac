// Time-series records of elements, connections and sinks/sources: the
// groups of each file, unresolved names, the empty GOFT block, records
// longer than 100 groups, and the GOFT group count fixed on the first call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "radeq/fgtab.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

void open_series() {
    open_new(U_FOFT, "FOFT");
    open_new(U_COFT, "COFT");
    open_new(U_GOFT, "GOFT");
}

// Elements 1..nel: pressure 1e5 + 1.1e4 n, temperature 20.5 + 10 n, mass
// fraction of component k in phase p 0.1k + 0.01p + 0.001n.
void elements(i64 nel) {
    prm.NK = 5;
    prm.NEQ = 6;
    prm.NPH = 2;
    prm.NB = 8;
    derive_sizes();
    prm.NEL = prm.NELA = nel;
    for (i64 n = 1; n <= nel; ++n) {
        const double d = double(n);
        elm.ELEM(n).set("E" + std::to_string(1000 + n).substr(1));
        elm.X((n - 1) * 6 + 1) = 1.0e5 + 1.1e4 * d;
        elm.X((n - 1) * 6 + 2) = 0.5;  // not tabulated
        elm.SECPAR(sp_temp(n, 1)) = 20.5 + 10.0 * d;
        for (i64 p = 1; p <= 2; ++p)
            for (i64 k = 1; k <= 5; ++k) elm.SECPAR(sp_frac(n, 1, p, k)) = 0.1 * double(k) + 0.01 * double(p) + 0.001 * d;
    }
}

void small_state() {
    elements(3);
    prm.KCYC = 12;
    prm.SUMTIM = 1.296e6;
    // the second name matched no element
    prm.FOFTCOUNT = 3;
    prm.FOFTVALID = 2;
    prm.FOFTELEM(1) = 2;
    prm.FOFTELEM(2) = 0;
    prm.FOFTELEM(3) = 1;
    // the step has converged: X holds the new values, DX is not added
    elm.DX(1) = 777.0;
    prm.NCON = 2;
    con.CONEL1(1) = 1;
    con.CONEL2(1) = 2;
    con.CONEL1(2) = 2;
    con.CONEL2(2) = 3;
    con.FLOPH(1, 1) = 1.5e-4;
    con.FLOPH(2, 1) = 2.5e-3;
    con.FLOHEAT(1) = 1.2e3;
    con.FLOPH(1, 2) = -2.0e-5;
    con.FLOPH(2, 2) = -4.0e-3;
    con.FLOHEAT(2) = -9.5e2;
    prm.COFTCOUNT = 2;
    prm.COFTVALID = 2;
    prm.COFTCONN(1) = 2;
    prm.COFTCONN(2) = 1;
    prm.NOGN = 3;
    const double rate[] = {2.5, -1.25, -0.75}, h[] = {1.0e5, 4.2e5, 9.6e5};
    const i64 where[] = {1, 3, 3};
    for (i64 g = 1; g <= 3; ++g) {
        gen.GELEM(g) = where[g - 1];
        gen.RATEOUT(g) = rate[g - 1];
        gen.ENTHALPY(g) = h[g - 1];
    }
    prm.GOFTCOUNT = 2;
    prm.GOFTVALID = 1;
    prm.GOFTITEM(1) = 3;
    prm.GOFTITEM(2) = 0;
}

int fgtab(Session& s) { return s.call([] { FGTAB(); }); }

TEST(Fgtab, SmallStateMatchesTheGoldenFiles) {
    Session s("fgtab-golden");
    open_series();
    small_state();
    ASSERT_EQ(fgtab(s), -1) << s.report;
    // the next converged step
    prm.KCYC = 13;
    prm.SUMTIM = 1.3824e6;
    elm.X(1) = 1.234e5;
    con.FLOPH(1, 2) = -3.0e-5;
    gen.RATEOUT(3) = -0.5;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    const std::string foft = flushed_file("FOFT"), coft = flushed_file("COFT"), goft = flushed_file("GOFT");
    expect_golden("fgtab_small.series", "FOFT\n" + foft + "COFT\n" + coft + "GOFT\n" + goft);
    EXPECT_EQ(s.report, "");

    // FOFT: KCYC, time, then element 2 and element 1 (P, T, XB, XRN1 and XRN2 of the gas)
    auto f = lines_of(foft);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].substr(0, 20), "   12 , 0.129600E+07");
    EXPECT_EQ(f[0].substr(20, 73),
              " ,     2 , 0.1220E+06 , 0.4050E+02 , 0.2220E+00 , 0.3120E+00 , 0.4120E+00");
    EXPECT_EQ(f[0].substr(93, 73),
              " ,     1 , 0.1110E+06 , 0.3050E+02 , 0.2210E+00 , 0.3110E+00 , 0.4110E+00");
    // the layout continues with the literal of the next group
    EXPECT_EQ(f[0].substr(166), " , ");
    EXPECT_EQ(f[1].substr(0, 20), "   13 , 0.138240E+07");
    EXPECT_EQ(f[1].substr(93 + 11, 10), "0.1234E+06");

    // COFT: connection 2 before connection 1 (gas, liquid, heat)
    auto c = lines_of(coft);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], "   12 , 0.129600E+07 ,     2 , -.2000E-04 , -.4000E-02 , -.9500E+03 ,     1 , 0.1500E-03 , 0.2500E-02 , 0.1200E+04 , ");
    EXPECT_EQ(c[1].substr(31, 10), "-.3000E-04");

    // GOFT: the element index of item 3, its rate and enthalpy, XRN1 and
    // XRN2 of the gas and XB of the liquid of element 3
    auto g = lines_of(goft);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], "   12 , 0.129600E+07 ,     3 , -.7500E+00 , 0.9600E+06 , 0.3130E+00 , 0.4130E+00 , 0.2230E+00 , ");
    EXPECT_EQ(g[1].substr(31, 10), "-.5000E+00");
}

TEST(Fgtab, EmptyGoftBlockTabulatesEveryItemByItsElement) {
    Session s("fgtab-all");
    open_series();
    small_state();
    prm.FOFTVALID = prm.COFTVALID = 0;
    prm.GOFTCOUNT = -1;
    prm.GOFTVALID = 0;
    prm.NOGN = 4;
    gen.GELEM(4) = 0;  // an item whose element is unknown is left out
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(prm.GOUTN, 3);
    auto g = lines_of(flushed_file("GOFT"));
    ASSERT_EQ(g.size(), 1u);
    // items 1, 2, 3 in elements 1, 3, 3: the label repeats
    std::vector<std::string> labels;
    for (std::size_t at = 20; at + 8 <= g[0].size(); at += 73) labels.push_back(g[0].substr(at, 8));
    EXPECT_EQ(labels, (std::vector<std::string>{" ,     1", " ,     3", " ,     3"}));
    EXPECT_EQ(g[0].substr(20 + 73 + 11, 10), "-.1250E+01");
    EXPECT_EQ(g[0].substr(20 + 2 * 73 + 11, 10), "-.7500E+00");
    EXPECT_EQ(flushed_file("FOFT"), "");
    EXPECT_EQ(flushed_file("COFT"), "");
}

TEST(Fgtab, MoreThanHundredGroupsContinueOnTheNextLine) {
    Session s("fgtab-long");
    open_series();
    elements(130);
    prm.KCYC = 4;
    prm.SUMTIM = 3600.0;
    prm.NOGN = 121;
    for (i64 g = 1; g <= 121; ++g) {
        gen.GELEM(g) = g == 50 ? 0 : g;
        gen.RATEOUT(g) = -0.01 * double(g);
    }
    prm.GOFTCOUNT = -1;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(prm.GOUTN, 120);
    auto g = lines_of(flushed_file("GOFT"));
    ASSERT_EQ(g.size(), 4u);
    for (int r = 0; r < 4; r += 2) {
        // one hundred groups fill the first line, which ends with the layout
        EXPECT_EQ(g[r].size(), 20u + 100 * 73) << r;
        EXPECT_EQ(g[r].substr(g[r].size() - 73, 8), " ,   101") << r;
        // the 101st entry is item 102: item 50 has no element
        EXPECT_EQ(g[r + 1].substr(0, 8), " ,   102") << r;
        EXPECT_EQ(g[r + 1].substr(8 + 3, 10), "-.1020E+01") << r;
        EXPECT_EQ(g[r + 1].size(), 20u * 73 + 3) << r;
    }
}

TEST(Fgtab, NothingIsWrittenForListsThatSelectNothing) {
    Session s("fgtab-none");
    open_series();
    small_state();
    // no GOFT keyword: sinks and sources are not tabulated
    prm.GOFTCOUNT = 0;
    prm.GOFTVALID = 0;
    // names that all failed to resolve
    prm.FOFTVALID = 0;
    prm.FOFTELEM(1) = prm.FOFTELEM(3) = 0;
    prm.COFTVALID = 0;
    prm.COFTCONN(1) = prm.COFTCONN(2) = 0;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(flushed_file("FOFT"), "");
    EXPECT_EQ(flushed_file("COFT"), "");
    EXPECT_EQ(flushed_file("GOFT"), "");
    EXPECT_EQ(prm.GOUTN, 0);
    // an empty GOFT block without sinks and sources
    prm.GOFTCOUNT = -1;
    prm.NOGN = 0;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(flushed_file("GOFT"), "");
}

TEST(Fgtab, GoftGroupCountIsFixedOnTheFirstCall) {
    Session s("fgtab-goutn");
    open_series();
    small_state();
    prm.FOFTVALID = prm.COFTVALID = 0;
    prm.GOFTCOUNT = -1;
    gen.GELEM(2) = 0;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(prm.GOUTN, 2);
    gen.GELEM(2) = 2;  // a third item now qualifies
    prm.KCYC = 13;
    ASSERT_EQ(fgtab(s), -1) << s.report;
    EXPECT_EQ(prm.GOUTN, 2);
    EXPECT_EQ(prm.FGTABCALLS, 2);
    EXPECT_EQ(reg.calls[int(Routine::FGTAB)], 2);
    auto g = lines_of(flushed_file("GOFT"));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].size(), 20u + 2 * 73 + 3);
    // the first two entries of the later call: items 1 and 2
    EXPECT_EQ(g[1].size(), 20u + 2 * 73 + 3);
    EXPECT_EQ(g[1].substr(20, 8), " ,     1");
    EXPECT_EQ(g[1].substr(93, 8), " ,     2");
    flush_all();
    EXPECT_EQ(qxtest::read_file("VERS").find("      FGTAB    1.0"), 0u);
}

TEST(Fgtab, TheStateOfTheWriterStartsAfreshWithEachRun) {
    {
        Session s("fgtab-run1");
        open_series();
        small_state();
        prm.GOFTCOUNT = -1;
        ASSERT_EQ(fgtab(s), -1);
        EXPECT_EQ(prm.GOUTN, 3);
    }
    Session s("fgtab-run2");
    EXPECT_EQ(prm.GOUTN, 0);
    EXPECT_EQ(prm.FGTABCALLS, 0);
    open_series();
    small_state();
    prm.GOFTCOUNT = -1;
    gen.GELEM(1) = 0;
    ASSERT_EQ(fgtab(s), -1);
    EXPECT_EQ(prm.GOUTN, 2);
}

}  // namespace
