// The periodic report on a small state: status block, element table,
// connection and diffusive-flow tables, primary variables, sinks and
// sources with multi-layer well totals; the print levels, the latest
// iterate of an unconverged step, the brine column of single-phase gas and
// the diffusive-flow modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "radeq/out.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

// The first line that starts with `prefix` (fails the test when none).
std::string line_starting(const std::string& report, const std::string& prefix, int nth = 1) {
    for (const std::string& l : lines_of(report))
        if (l.compare(0, prefix.size(), prefix) == 0 && --nth == 0) return l;
    ADD_FAILURE() << "no line starting with \"" << prefix << "\"";
    return std::string(200, '?');
}

// Columns a..b (1-based, inclusive) of a line.
std::string cols(const std::string& l, int a, int b) { return l.size() >= std::size_t(a) ? l.substr(a - 1, b - a + 1) : ""; }

void sizes(i64 nk, i64 nb) {
    prm.NK = nk;
    prm.NEQ = nk + 1;
    prm.NPH = 2;
    prm.NB = nb;
    derive_sizes();
}

i64 xi(i64 n, i64 k) { return ix_prim(n, k); }

// Three active elements and one inactive one; the third is single-phase
// gas.  Mass fraction of component k in phase p of element n is
// 0.1k + 0.01p + 0.001n, so its digits name it.
void small_elements() {
    const char* names[] = {"ELM 1", "ELM 2", "ELM 3", "BND 1"};
    const double sgas[] = {0.25, 0.125, 1.0, 0.375};
    prm.NEL = 4;
    prm.NELA = 3;
    for (i64 n = 1; n <= 4; ++n) {
        const double d = double(n);
        elm.ELEM(n).set(names[n - 1]);
        // P, XB, XRN1, XRN2, S+10, T (temperature last also with NK = 4)
        const double x[6] = {1.0e5 + 1.1e4 * d, 0.011 * d, 1.1e-5 * d, 2.2e-6 * d, 10.0 + 0.1 * d, 20.5 + 10.0 * d};
        // the inactive element has the largest pressure change
        const double dx[6] = {250.0 * d, -1.0e-4 * d, 2.0e-7 * d, 3.0e-8 * d, 4.0e-3 * d, 5.0e-2 * d};
        for (i64 k = 1; k <= prm.NK1; ++k) {
            const int j = k == prm.NK1 ? 5 : int(k - 1);
            elm.X(xi(n, k)) = x[j];
            elm.DX(xi(n, k)) = dx[j];
        }
        for (i64 p = 1; p <= 2; ++p) {
            const bool gas = p == PH_GAS;
            elm.SECPAR(sp_phase(n, 1, p, PB_S)) = gas ? sgas[n - 1] : 1.0 - sgas[n - 1];
            elm.SECPAR(sp_phase(n, 1, p, PB_KR)) = (gas ? 0.1 : 0.5) + 0.01 * d;
            elm.SECPAR(sp_phase(n, 1, p, PB_VIS)) = (gas ? 1.0e-5 : 1.0e-3) * (1.0 + 0.1 * d);
            elm.SECPAR(sp_phase(n, 1, p, PB_RHO)) = gas ? 1.0 + 0.1 * d : 1000.0 + d;
            elm.SECPAR(sp_phase(n, 1, p, PB_H)) = (gas ? 2.6e6 : 4.0e5) + 1.0e4 * d;
            elm.SECPAR(sp_phase(n, 1, p, PB_PC)) = gas ? 0.0 : -1000.0 * d - 100.0;
            if (prm.NB >= 8) {
                elm.SECPAR(sp_phase(n, 1, p, PB_DSTR)) = 0.01 * d + 0.1 * double(p);
                elm.SECPAR(sp_phase(n, 1, p, PB_DFAC)) = gas ? 1.0 + 0.1 * d : 1.0;
            }
            for (i64 k = 1; k <= prm.NK; ++k) elm.SECPAR(sp_frac(n, 1, p, k)) = 0.1 * double(k) + 0.01 * double(p) + 0.001 * d;
        }
        elm.SECPAR(sp_temp(n, 1)) = 20.5 + 10.0 * d;
    }
}

// Four connections; the last one leads to an element outside the mesh.
void small_connections() {
    struct C {
        const char *a, *b;
        i64 n1, n2;
        double fgas, fliq, heat, vgas, vliq;
    };
    const C cs[] = {
        {"ELM 1", "ELM 2", 1, 2, 1.5e-4, 2.5e-3, 1.2e3, 3.1e-6, 4.2e-7},
        {"ELM 3", "ELM 2", 3, 2, -2.0e-5, -4.0e-3, -9.5e2, -5.3e-6, -6.4e-7},
        {"ELM 3", "BND 1", 3, 4, 0.0, 0.0, 7.5, 0.0, 0.0},  // conduction only
        {"ELM 1", "OUT 1", 1, 0, 9.9e-1, 9.9e-1, 9.9e5, 9.9e-1, 9.9e-1},
    };
    prm.NCON = 4;
    for (i64 c = 1; c <= 4; ++c) {
        const C& x = cs[c - 1];
        con.CNAME1(c).set(x.a);
        con.CNAME2(c).set(x.b);
        con.CONEL1(c) = x.n1;
        con.CONEL2(c) = x.n2;
        con.FLOPH(PH_GAS, c) = x.fgas;
        con.FLOPH(PH_LIQ, c) = x.fliq;
        con.FLOHEAT(c) = x.heat;
        con.VELPH(PH_GAS, c) = x.vgas;
        con.VELPH(PH_LIQ, c) = x.vliq;
        for (i64 p = 1; p <= 2; ++p)
            for (i64 k = 1; k <= 5; ++k) con.FLODIF(k, p, c) = double(100 * k + 10 * p + c) * 1.0e-9;
    }
}

// An injector, a producer, a two-layer deliverability well, a single-layer
// one and an item whose element is unknown.
void small_sources() {
    struct G {
        const char *el, *src;
        i64 n, kind;
        double rate, rateout, h, ff1, ff2, pwb;
    };
    const i64 delv = prm.NK1 + 1;
    const G gs[] = {
        {"ELM 1", "INJ 1", 1, 1, 2.5, 2.5, 1.0e5, 0.0, 0.0, 0.0},
        {"ELM 2", "PRO 1", 2, 1, -1.25, -1.25, 4.2e5, 0.3, 0.7, 0.0},
        // the well rate column shows RATE, the total RATEOUT
        {"ELM 2", "WEL 1", 2, delv, -0.55, -0.5, 8.4e5, 0.15, 0.85, 1.5e5},
        {"ELM 3", "WEL 1", 3, delv, -0.8, -0.75, 9.6e5, 0.45, 0.55, 1.6e5},
        {"ELM 3", "WEL 2", 3, delv, -0.2, -0.2, 1.1e6, 0.6, 0.4, 1.7e5},
        {"NOE 1", "NOE 1", 0, 1, -3.0, -3.0, 3.0e5, 0.5, 0.5, 0.0},
    };
    prm.NOGN = 6;
    for (i64 g = 1; g <= 6; ++g) {
        const G& x = gs[g - 1];
        gen.GNAME(g).set(x.el);
        gen.SOURCE(g).set(x.src);
        gen.GELEM(g) = x.n;
        gen.GKIND(g) = x.kind;
        gen.RATE(g) = x.rate;
        gen.RATEOUT(g) = x.rateout;
        gen.ENTHALPY(g) = x.h;
        gen.FF(1, g) = x.ff1;
        gen.FF(2, g) = x.ff2;
        gen.PWB(g) = x.pwb;
    }
}

void small_state() {
    sizes(5, 8);
    prm.TITLE.set("SMALL STATE FOR THE PRINTED RESULTS");
    prm.KCYC = 12;
    prm.ITER = 3;
    prm.ITERC = 47;
    prm.KON = 2;
    prm.SUMTIM = 1.296e6;
    prm.RESMAX = 3.25e-6;
    prm.NER = 2;
    prm.KER = 4;
    prm.DELTEX = 4.32e4;
    prm.KDATA = 3;
    prm.MOP(24) = 1;
    small_elements();
    small_connections();
    small_sources();
}

std::string out_report(Session& s) {
    s.report.clear();
    EXPECT_EQ(s.call([] { OUT(); }), -1) << s.report;
    return s.report;
}

const std::string kAtRule = "\n " + std::string(131, '@') + "\n \n";

TEST(Out, SmallStateMatchesTheGoldenReport) {
    Session s("out-golden");
    small_state();
    const std::string r = out_report(s);
    expect_golden("out_small.report", r);

    // status block: the line after the column names
    auto v = lines_of(r);
    std::size_t i = 0;
    while (i < v.size() && v[i].rfind("  TOTAL TIME     KCYC", 0) != 0) ++i;
    ASSERT_LT(i + 1, v.size());
    const std::string st = v[i + 1];
    EXPECT_EQ(cols(st, 2, 13), "0.129600E+07");
    EXPECT_EQ(cols(st, 14, 20), "     12");
    EXPECT_EQ(cols(st, 21, 27), "      3");
    EXPECT_EQ(cols(st, 28, 34), "     47");
    EXPECT_EQ(cols(st, 35, 40), "     2");
    EXPECT_EQ(cols(st, 46, 58), "  0.10000E+04");  // largest over all elements, the inactive one included
    EXPECT_EQ(cols(st, 59, 71), "  0.40000E-03");
    EXPECT_EQ(cols(st, 72, 84), "  0.80000E-06");
    EXPECT_EQ(cols(st, 87, 99), "  0.32500E-05");
    EXPECT_EQ(cols(st, 104, 107), "   2");
    EXPECT_EQ(cols(st, 108, 113), "     4");
    EXPECT_EQ(cols(st, 119, 131), "  0.43200E+05");
    EXPECT_EQ(line_starting(r, "          OUTPUT DATA AFTER"),
              "          OUTPUT DATA AFTER (  12,  3)-2-TIME STEPS" + std::string(52, ' ') + "THE TIME IS 0.150000E+02 DAYS");

    // element table: P, T, SL, XBRINE, XRN1, XRN2 (liquid), XAIRG, XRN1, XRN2 (gas), DL
    const std::string e1 = line_starting(r, " ELM 1     1");
    const char* e1v[] = {"0.11100E+06", "0.30500E+02", "0.75000E+00", "0.22100E+00", "0.32100E+00",
                         "0.42100E+00", "0.51100E+00", "0.31100E+00", "0.41100E+00", "0.10010E+04"};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(cols(e1, 14 + 12 * j, 24 + 12 * j), e1v[j]) << "column " << j + 1;
    EXPECT_EQ(cols(e1, 2, 12), "ELM 1     1");
    // single-phase gas: the brine column shows the gas composition
    EXPECT_EQ(cols(line_starting(r, " ELM 3     3"), 50, 60), "0.21300E+00");

    // connection table: FLOH, FLOH/FLOF, FLOF, FLO(BRINE), FLO(GAS), FLO(LIQ.), VEL(GAS), VEL(LIQ.)
    const std::string c1 = line_starting(r, "     ELM 1  ELM 2");
    EXPECT_EQ(cols(c1, 19, 23), "    1");
    const char* c1v[] = {"0.120000E+04", "0.452830E+06", "0.265000E-02", "0.555000E-03",
                         "0.150000E-03", "0.250000E-02", "0.310000E-05", "0.420000E-06"};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(cols(c1, 25 + 13 * j, 36 + 13 * j), c1v[j]) << "column " << j + 1;
    EXPECT_EQ(c1.size(), std::size_t(23 + 13 * 8));
    // liquid from element 1 of the connection: its brine fraction
    EXPECT_EQ(cols(line_starting(r, "     ELM 3  ELM 2"), 64, 75), "-.892000E-03");
    // no mass flow: FLOH/FLOF is 0
    EXPECT_EQ(cols(line_starting(r, "     ELM 3  BND 1"), 38, 49), "0.000000E+00");
    EXPECT_EQ(r.find("OUT 1"), std::string::npos);

    // diffusive flows, per phase: (K,p) = (1,1) first, (1,2) sixth
    const std::string d1 = line_starting(r, " ELM 1 ELM 2");
    EXPECT_EQ(cols(d1, 14, 24), "0.11100E-06");
    EXPECT_EQ(cols(d1, 14 + 12 * 5, 24 + 12 * 5), "0.12100E-06");
    EXPECT_EQ(cols(d1, 14 + 12 * 9, 24 + 12 * 9), "0.52100E-06");
    EXPECT_EQ(line_starting(r, " ELEM1 ELEM2  PHASE COMP"), " ELEM1 ELEM2" + [] {
        std::string h;
        for (int i = 0; i < 10; ++i) h += "  PHASE COMP";
        return h;
    }());
    const std::string lab = line_starting(r, "               -1-  -1-");
    EXPECT_EQ(cols(lab, 13, 36), "   -1-  -1-    -1-  -2- ");
    EXPECT_EQ(cols(lab, 13 + 12 * 9, 24 + 12 * 9), "   -2-  -5- ");

    // primary variables: X1..X3, DX1..DX3, PCAP, K(GAS), K(LIQ.), VIS(LIQ.)
    const std::string p2 = line_starting(r, " ELM 2     2", 2);
    const char* p2v[] = {"0.12200E+06", "0.22000E-01", "0.22000E-04", "0.50000E+03", "-.20000E-03",
                         "0.40000E-06", "-.21000E+04", "0.12000E+00", "0.52000E+00", "0.12000E-02"};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(cols(p2, 14 + 12 * j, 24 + 12 * j), p2v[j]) << "column " << j + 1;
    EXPECT_NE(r.find("\n" + std::string(132, ' ') + "\n"), std::string::npos);

    // sinks and sources
    const std::string g1 = line_starting(r, "  ELM 1   INJ 1");
    EXPECT_EQ(cols(g1, 19, 20), " 1");
    EXPECT_EQ(cols(g1, 31, 42), "0.250000E+01");
    EXPECT_EQ(cols(g1, 46, 57), "0.100000E+06");
    EXPECT_EQ(g1.size(), 57u);  // no fractions for an injection
    const std::string g2 = line_starting(r, "  ELM 2   PRO 1");
    EXPECT_EQ(cols(g2, 59, 70), "0.300000E+00");
    EXPECT_EQ(cols(g2, 72, 83), "0.700000E+00");
    EXPECT_EQ(g2.size(), 83u);
    const std::string g3 = line_starting(r, "  ELM 2   WEL 1");
    EXPECT_EQ(cols(g3, 31, 42), "-.550000E+00");  // RATE of a well on deliverability
    EXPECT_EQ(cols(g3, 85, 96), "0.150000E+06");
    EXPECT_EQ(line_starting(r, " ***** SOURCE  $WEL 1$"),
              " ***** SOURCE  $WEL 1$     RATE =-.125000E+01 KG/S     FLOWING ENTHALPY =0.912000E+06 J/KG     *****");
    EXPECT_EQ(r.find(" ***** SOURCE  $WEL 2$"), std::string::npos);
    EXPECT_EQ(r.find("NOE 1"), std::string::npos);
    // the total follows the second layer, then one empty line
    EXPECT_NE(r.find(g3.substr(0, 15)), std::string::npos);
    EXPECT_NE(r.find("*****\n\n  ELM 3   WEL 2"), std::string::npos);

    // every table closes with the at-sign rule
    std::size_t rules = 0;
    for (std::size_t p = r.find(kAtRule); p != std::string::npos; p = r.find(kAtRule, p + 1)) ++rules;
    EXPECT_EQ(rules, 6u);  // status (2), elements, connections, primary variables, sinks/sources
    EXPECT_NE(r.find("\n " + std::string(131, '@') + "\n\f\n"), std::string::npos);  // diffusive table: the line only
}

TEST(Out, PrintLevelSelectsTheTables) {
    struct Case {
        i64 kdata;
        bool conne, primary;
    };
    const Case cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {12, true, false}, {13, true, true}, {11, false, false}};
    for (const Case& c : cases) {
        Session s("out-kdata");
        small_state();
        prm.KDATA = c.kdata;
        const std::string r = out_report(s);
        EXPECT_NE(r.find(" ELEM.  INDEX     P"), std::string::npos) << c.kdata;
        EXPECT_EQ(r.find("     ELEM1  ELEM2  INDEX") != std::string::npos, c.conne) << c.kdata;
        EXPECT_EQ(r.find("MASS FLOW RATES (KG/S) FROM DIFFUSION") != std::string::npos, c.conne) << c.kdata;
        EXPECT_EQ(r.find("ELEM.  INDEX    X1") != std::string::npos, c.primary) << c.kdata;
        EXPECT_NE(r.find("ELEMENT SOURCE INDEX"), std::string::npos) << c.kdata;
    }
    Session s("out-nosources");
    small_state();
    prm.NOGN = 0;
    EXPECT_EQ(out_report(s).find("ELEMENT SOURCE INDEX"), std::string::npos);
}

TEST(Out, UnconvergedPrintoutShowsTheLatestIterate) {
    Session s("out-kon");
    small_state();
    prm.KON = 1;
    const std::string r = out_report(s);
    EXPECT_EQ(cols(line_starting(r, " ELM 1     1"), 14, 24), "0.11125E+06");
    EXPECT_EQ(cols(line_starting(r, " BND 1     4"), 14, 24), "0.14500E+06");
    EXPECT_NE(r.find(")-1-TIME STEPS"), std::string::npos);
    // the primary-variable table shows X itself
    EXPECT_EQ(cols(line_starting(r, " ELM 1     1", 2), 14, 24), "0.11100E+06");
}

TEST(Out, DiffusiveFlowModes) {
    {
        // total diffusive flow, kept in the aqueous slot
        Session s("outdf-total");
        small_state();
        prm.MOP(24) = 0;
        const std::string r = out_report(s);
        EXPECT_EQ(line_starting(r, " ELEM1 ELEM2  PHASE COMP"), " ELEM1 ELEM2  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP  PHASE COMP");
        // five pairs: the layout stops at the sixth, before its closing slash
        EXPECT_EQ(line_starting(r, "               all"), std::string(12, ' ') + "   all  -1-    all  -2-    all  -3-    all  -4-    all  -5-    ");
        const std::string d2 = line_starting(r, " ELM 3 ELM 2");
        EXPECT_EQ(cols(d2, 14, 24), "0.12200E-06");
        EXPECT_EQ(cols(d2, 14 + 12 * 4, 24 + 12 * 4), "0.52200E-06");
        EXPECT_EQ(d2.size(), std::size_t(12 + 12 * 5));
    }
    {
        // another value: the title and the heading line only
        Session s("outdf-off");
        small_state();
        prm.MOP(24) = 2;
        const std::string r = out_report(s);
        EXPECT_NE(r.find(" MASS FLOW RATES (KG/S) FROM DIFFUSION\n\n"), std::string::npos);
        EXPECT_EQ(r.find("PHASE COMP"), std::string::npos);
        EXPECT_EQ(r.find(" ELM 1 ELM 2"), std::string::npos);
    }
    {
        // six parameters per phase: no diffusion, no table
        Session s("outdf-nb6");
        small_state();
        sizes(5, 6);
        small_elements();
        const std::string r = out_report(s);
        EXPECT_NE(r.find("     ELEM1  ELEM2  INDEX"), std::string::npos);
        EXPECT_EQ(r.find("MASS FLOW RATES"), std::string::npos);
        // the element table follows the shorter blocks
        EXPECT_EQ(cols(line_starting(r, " ELM 1     1"), 26, 36), "0.30500E+02");
        EXPECT_EQ(cols(line_starting(r, " ELM 1     1"), 50, 60), "0.22100E+00");
    }
}

TEST(Out, WithoutAirTheGasAirColumnIsZero) {
    Session s("out-nk4");
    small_state();
    sizes(4, 8);
    small_elements();
    const std::string r = out_report(s);
    const std::string e1 = line_starting(r, " ELM 1     1");
    EXPECT_EQ(cols(e1, 14 + 12 * 6, 24 + 12 * 6), "0.00000E+00");
    EXPECT_EQ(cols(e1, 14 + 12 * 7, 24 + 12 * 7), "0.31100E+00");
    // four components per phase in the diffusive table
    const std::string d1 = line_starting(r, " ELM 1 ELM 2");
    EXPECT_EQ(cols(d1, 14 + 12 * 4, 24 + 12 * 4), "0.12100E-06");
    EXPECT_EQ(d1.size(), std::size_t(12 + 12 * 8));
}

TEST(Out, RegistersItsVersionOnce) {
    Session s("out-vers");
    small_state();
    out_report(s);
    out_report(s);
    EXPECT_EQ(reg.calls[int(Routine::OUT)], 2);
    EXPECT_EQ(reg.calls[int(Routine::OUTDF)], 2);
    flush_all();
    const std::string vers = qxtest::read_file("VERS");
    EXPECT_EQ(vers.find("      OUT      1.0"), 0u);
    EXPECT_EQ(vers.find("      OUT      1.0", 1), std::string::npos);
    EXPECT_NE(vers.find("      OUTDF    1.0"), std::string::npos);
}

}  // namespace
