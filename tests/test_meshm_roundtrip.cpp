// Round trips: a run with MESHM writes MESH (or MINC); a second run without
// MESHM loads what the first one wrote.
//
// The *ThroughRfile tests load the generated mesh with RFILE; the
// *ThroughTheLoaderLayouts tests check the file format itself, reading the
// files with the loader's layouts (elements (A5,10X,A3,A2,2E10.4,4E10.4),
// connections (2A5,15X,I5,5E10.4)).
#include "test_meshm_support.h"

#include "qxf/rfile.h"

using namespace qx;
using namespace meshtest;
using qxtest::Session;

namespace {

constexpr double PI = 3.14159265;

// Radii 1, 2, 3, 4 m (EQUID), layers 1 m and 2 m, ordered layer by layer.
const std::string kRadialBlock = "MESHM\nRZ2DL\nEQUID\n" + count_record(4, {"1."}) + "\nLAYER\n" + count_record(2) + "\n" +
                                 value_records({"1.", "2."});
const std::string kRadialMeshm = kRadialBlock + "\n";  // a blank label ends MESHM
// Annulus volumes per metre: pi*(4 - 1) = 3 pi, pi*(9 - 4) = 5 pi, pi*(16 - 9) = 7 pi;
// outer areas 2 pi * 2, 2 pi * 3; layer 2 is 2 m thick.
const char* const kRadialNames[6] = {"A1  1", "A1  2", "A1  3", "A2  1", "A2  2", "A2  3"};
const double kRadialVolumes[6] = {3 * PI, 5 * PI, 7 * PI, 6 * PI, 10 * PI, 14 * PI};

// Run parameters with every default, three materials (the MINC continua
// take materials 2 and 3), default initial conditions.
const std::string kLoadDeck =
    "ROCKS\n" + lj("ROCK1", 10) + rj("2600.", 10) + rj("0.1", 10) + "\n" + lj("FRACT", 10) + rj("2600.", 10) + rj("0.5", 10) +
    "\n" + lj("MATRX", 10) + rj("2600.", 10) + rj("0.05", 10) + "\n\nPARAM\n\n\n\n\n\nSTART\nENDCY\n";

// What a loader reads from a mesh file, record by record under its layouts.
struct Loaded {
    std::vector<std::string> names, materials;
    std::vector<double> volumes;
    long nela = -1;
    std::vector<std::string> c1, c2;
    std::vector<long> isot;
    std::vector<double> area, beta;
};

Loaded read_like_the_loader(int unit, const char* file) {
    static const Layout L_HEAD("(A5)");
    static const Layout L_ELEM("(A5,10X,A3,A2,2E10.4,4E10.4)");
    static const Layout L_CONN("(2A5,15X,I5,5E10.4)");
    Loaded r;
    open_old(unit, file);
    rewind_unit(unit);
    Text<5> head;
    rd(unit, L_HEAD, head);
    for (;;) {
        Text<5> name;
        Text<3> mh;
        Text<2> mt;
        double v = 0, ah = 0, pm = 0, x = 0, y = 0, z = 0;
        rd(unit, L_ELEM, name, mh, mt, v, ah, pm, x, y, z);
        if (name.is_blank()) break;
        if (v <= 0 && r.nela < 0) r.nela = long(r.names.size());
        r.names.emplace_back(name.view());
        r.materials.push_back(std::string(mh.view()) + std::string(mt.view()));
        r.volumes.push_back(v);
    }
    if (r.nela < 0) r.nela = long(r.names.size());
    rd(unit, L_HEAD, head);
    EXPECT_EQ(head, "CONNE");
    for (;;) {
        Text<5> a, b;
        i64 isot = 0;
        double d1 = 0, d2 = 0, area = 0, beta = 0, sigx = 0;
        rd(unit, L_CONN, a, b, isot, d1, d2, area, beta, sigx);
        if (a.is_blank() || a == "+++  ") break;
        r.c1.emplace_back(a.view());
        r.c2.emplace_back(b.view());
        r.isot.push_back(long(isot));
        r.area.push_back(area);
        r.beta.push_back(beta);
    }
    return r;
}

TEST(MeshRoundTrip, RadialMeshThroughTheLoaderLayouts) {
    const std::string dir = qxtest::scratch_dir("roundtrip_radial");
    auto first = qxtest::run_deck("Radial mesh, first run\n" + kRadialMeshm + "ENDFI\n", dir);
    ASSERT_EQ(first.status, 0) << first.report << first.errors;
    // the second run has no MESHM: MESH stays as generated
    auto second = qxtest::run_deck("Radial mesh, second run\nENDFI\n", dir);
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(second.report.find(" FILE *MESH*  EXISTS --- OPEN AS AN OLD FILE"), std::string::npos);

    Session s("roundtrip_radial_read");
    Loaded m;
    ASSERT_EQ(s.call([&] { m = read_like_the_loader(U_MESH, (dir + "/MESH").c_str()); }), -1) << s.report;
    ASSERT_EQ(m.names.size(), 6u);
    EXPECT_EQ(m.nela, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.names[std::size_t(i)], kRadialNames[i]);
        EXPECT_EQ(m.materials[std::size_t(i)], "    1");  // material number 1 in columns 19-20
        EXPECT_NEAR(m.volumes[std::size_t(i)], kRadialVolumes[i], 5e-4 * kRadialVolumes[i]) << kRadialNames[i];
    }
    // 2 radial interfaces x 2 layers, then 3 vertical ones
    ASSERT_EQ(m.c1.size(), 7u);
    EXPECT_EQ(m.c1[1] + m.c2[1], "A2  1A2  2");
    EXPECT_NEAR(m.area[1], 2.0 * 2 * PI * 2, 5e-3);  // H(2) * 2 pi RAD(2)
    EXPECT_EQ(m.isot[4], 3);
    EXPECT_EQ(m.beta[4], 1.0);
}

TEST(MeshRoundTrip, MincMeshThroughTheLoaderLayouts) {
    Session s("roundtrip_minc_read");
    const std::string deck = kRadialBlock + "MINC\nPART ONE-D\n  2  1OUT " + rj("10.", 10) + "\n" + value_records({"0.01"}) +
                             "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    const i64 nel = prm.NEL, nela = prm.NELA, ncon = prm.NCON;
    Loaded m;
    ASSERT_EQ(s.call([&] { m = read_like_the_loader(20, "MINC"); }), -1) << s.report;
    // the counts MINCME leaves are those of the file
    EXPECT_EQ(i64(m.names.size()), nel);
    EXPECT_EQ(m.nela, nela);
    EXPECT_EQ(i64(m.c1.size()), ncon);
    EXPECT_EQ(nel, 12);
    // 7 primary connections through the fractures and 6 fracture-matrix ones
    EXPECT_EQ(ncon, 13);
    EXPECT_EQ(m.names[0], " 1  1");
    EXPECT_EQ(m.materials[0], "    2");
    EXPECT_EQ(m.materials[1], "    3");
    EXPECT_NEAR(m.volumes[1], 0.99 * 3 * PI, 5e-4);
    EXPECT_EQ(m.c1[12] + m.c2[12], " 2  322  3");
    EXPECT_NEAR(m.area[12], 0.198 * 14 * PI, 5e-3);  // IFAREA(1) * V
}

TEST(MeshRoundTrip, RadialMeshThroughRfile) {
    Session s("roundtrip_radial_rfile");
    ASSERT_EQ(run_input(s, kRadialMeshm + "ENDFI\n"), -1) << s.report;
    // the second run in the same directory, without MESHM
    qx::reset_state();
    qx::attach_memory_output(U_OUT, &s.report);
    s.report.clear();
    ASSERT_EQ(run_input(s, kLoadDeck), -1) << s.report;
    const int st = s.call([] { RFILE(); });
    ASSERT_EQ(st, -1) << s.report;
    EXPECT_EQ(prm.NEL, 6);
    EXPECT_EQ(prm.NELA, 6);
    EXPECT_EQ(prm.NCON, 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(elm.ELEM(i + 1), kRadialNames[i]);
        EXPECT_EQ(elm.MATERIAL(i + 1), 1);
        EXPECT_NEAR(elm.VOLUME(i + 1), kRadialVolumes[i], 5e-4 * kRadialVolumes[i]);
    }
    EXPECT_EQ(con.CONEL1(2), 4);  // A2  1
    EXPECT_EQ(con.CONEL2(2), 5);  // A2  2
}

TEST(MeshRoundTrip, MincMeshThroughRfile) {
    Session s("roundtrip_minc_rfile");
    const std::string deck = kRadialBlock + "MINC\nPART ONE-D\n  2  1OUT " + rj("10.", 10) + "\n" + value_records({"0.01"}) +
                             "\n" + kLoadDeck;
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    const int st = s.call([] { RFILE(); });
    ASSERT_EQ(st, -1) << s.report;
    EXPECT_EQ(prm.NEL, 12);
    EXPECT_EQ(prm.NELA, 12);
    EXPECT_EQ(prm.NCON, 13);
    EXPECT_EQ(elm.ELEM(1), " 1  1");
    EXPECT_EQ(elm.MATERIAL(1), 2);
    EXPECT_EQ(elm.MATERIAL(2), 3);
}

}  // namespace
