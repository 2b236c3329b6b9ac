// Cartesian meshes: increments, centres, volumes, areas and gravity
// cosines in MESH, the name scheme with its wrap-around and limits, and the
// print orientations of the name table.
#include "test_meshm_support.h"

#include "meshm/gxyz.h"

using namespace qx;
using namespace meshtest;
using qxtest::Session;

namespace {

// A direction record (A2,3X,I5,E10.4).
std::string dir(const char* word, long n, const std::string& del = "") { return lj(word, 5) + rj(std::to_string(n), 5) + rj(del, 10); }

// MESHM with one XYZ block (angle, direction records, blank end), then ENDFI.
std::string xyz_deck(const std::string& deg, std::string directions) {
    if (directions.back() != '\n') directions += "\n";
    return "MESHM\nXYZ\n" + rj(deg, 10) + "\n" + directions + "\n\nENDFI\n";
}

std::string xyz_name(int i, int j, int k) {
    // valid while I <= 99, J <= 35, K <= 35
    const char* na = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string("A") + na[k - 1] + na[j - 1] + rj(std::to_string(i), 2);
}

// X increments 1, 2 (a list) and 3 (a second NX record with DEL = 3),
// Y increments 4, 4 (DEL), Z increments 5, 6 (a list); Y rotated by 30 degrees.
const std::string kDirections = dir("NX", 2) + "\n" + value_records({"1.", "2."}) + dir("NX", 1, "3.") + "\n" +
                                dir("NY", 2, "4.") + "\n" + dir("NZ", 2) + "\n" + value_records({"5.", "6."});
const double kDX[3] = {1, 2, 3}, kDY[2] = {4, 4}, kDZ[2] = {5, 6};
// centres: XC = 0.5, 0.5 + (1+2)/2 = 2, 2 + (2+3)/2 = 4.5; YC = 2, 6;
// ZC = -2.5, -2.5 - (5+6)/2 = -8
const double kXC[3] = {0.5, 2.0, 4.5}, kYC[2] = {2.0, 6.0}, kZC[2] = {-2.5, -8.0};
// theta = 30*3.14159265/180: sin = 0.4999999995, cos = 0.8660254041
const double kSin30 = 0.499999999481858, kCos30 = 0.8660254040835881;

TEST(CartesianMesh, ElementsFieldByField) {
    Session s("xyz_elements");
    ASSERT_EQ(run_input(s, xyz_deck("30.", kDirections)), -1) << s.report;
    EXPECT_EQ(msh.NX, 3);
    EXPECT_EQ(msh.NY, 2);
    EXPECT_EQ(msh.NZ, 2);
    MeshFile m = parse_mesh(mesh_path(s));
    EXPECT_EQ(m.header, "ELEME");
    ASSERT_EQ(m.elems.size(), 12u);
    std::size_t e = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            for (int k = 1; k <= 2; ++k, ++e) {
                const ElemRec& r = m.elems[e];
                const std::string what = xyz_name(i, j, k);
                EXPECT_EQ(r.name, xyz_name(i, j, k));
                EXPECT_EQ(r.material, "    1") << what;
                expect_e104(r.vol, kDX[i - 1] * kDY[j - 1] * kDZ[k - 1], what + " volume");
                // NZ = 2: the top (K = 1) and the bottom (K = 2) face each once
                expect_e104(r.hx, kDX[i - 1] * kDY[j - 1], what + " heat-exchange area");
                EXPECT_TRUE(r.pmod.blank) << what;
                expect_e104(r.x, kXC[i - 1], what + " x");
                expect_e104(r.y, kYC[j - 1], what + " y");
                expect_e104(r.z, kZC[k - 1], what + " z");
            }
    EXPECT_NE(s.report.find(" GENERATE CARTESIAN MESH WITH NX*NY*NZ =    3 *   2 *   2  =     12  GRID BLOCKS\n"),
              std::string::npos);
    EXPECT_NE(s.report.find("   THE X-AXIS IS HORIZONTAL; THE Y-AXIS IS ROTATED BY 0.3000E+02 DEGREES AGAINST THE HORIZONTAL"),
              std::string::npos);
    EXPECT_NE(s.report.find("   DELTA-X  (   3 INCREMENTS)\n\n             1          2          3          4          5"
                            "          6          7          8          9          10\n\n"
                            "           0.1000E+01 0.2000E+01 0.3000E+01\n"),
              std::string::npos)
        << s.report;
}

TEST(CartesianMesh, ConnectionsWithRotatedYAxis) {
    Session s("xyz_connections");
    ASSERT_EQ(run_input(s, xyz_deck("30.", kDirections)), -1) << s.report;
    MeshFile m = parse_mesh(mesh_path(s));
    EXPECT_EQ(m.conne_header, "CONNE");
    // X: 2*2*2 = 8, Y: 3*1*2 = 6, Z: 3*2*1 = 6, in the element loop order
    ASSERT_EQ(m.conns.size(), 20u);
    std::size_t c = 0;
    auto next = [&](const std::string& a, const std::string& b, const char* isot, double d1, double d2, double area,
                    const double* beta) {
        ASSERT_LT(c, m.conns.size());
        const ConnRec& r = m.conns[c++];
        const std::string what = a + "-" + b;
        EXPECT_EQ(r.n1, a);
        EXPECT_EQ(r.n2, b);
        EXPECT_EQ(r.isot, isot) << what;
        expect_e104(r.d1, d1, what + " d1");
        expect_e104(r.d2, d2, what + " d2");
        expect_e104(r.area, area, what + " area");
        if (beta)
            expect_e104(r.beta, *beta, what + " beta");
        else
            EXPECT_TRUE(r.beta.blank) << what;
    };
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            for (int k = 1; k <= 2; ++k) {
                if (i < 3)
                    next(xyz_name(i, j, k), xyz_name(i + 1, j, k), "    1", 0.5 * kDX[i - 1], 0.5 * kDX[i],
                         kDY[j - 1] * kDZ[k - 1], nullptr);
                if (j < 2)
                    next(xyz_name(i, j, k), xyz_name(i, j + 1, k), "    2", 0.5 * kDY[j - 1], 0.5 * kDY[j],
                         kDZ[k - 1] * kDX[i - 1], &kSin30);
                if (k < 2)
                    next(xyz_name(i, j, k), xyz_name(i, j, k + 1), "    3", 0.5 * kDZ[k - 1], 0.5 * kDZ[k],
                         kDX[i - 1] * kDY[j - 1], &kCos30);
            }
    EXPECT_EQ(m.end_of_connections, "     ");
}

TEST(CartesianMesh, VerticalYAxisAndSingleLayer) {
    // DEG = 90: Y connections are vertical (sin = 1); Z connections get the
    // cosine of the stored pi's 90 degrees, 1.79e-9.  NZ = 1 doubles the
    // heat-exchange area.
    Session s("xyz_deg90");
    ASSERT_EQ(run_input(s, xyz_deck("90.", dir("NX", 1, "2.") + "\n" + dir("NY", 2, "3.") + "\n" + dir("NZ", 1, "4."))), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 2u);
    expect_e104(m.elems[0].hx, 2.0 * 2.0 * 3.0, "heat-exchange area");
    ASSERT_EQ(m.conns.size(), 1u);
    EXPECT_EQ(m.conns[0].isot, "    2");
    expect_e104(m.conns[0].beta, 1.0, "beta");
    EXPECT_EQ(e104(std::cos(90.0 * 3.14159265 / 180.0)), "0.1795E-08");
}

TEST(CartesianMesh, NamesWrapAfterNinetyNineAlongX) {
    Session s("xyz_wrap");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 100, "1.") + "\n" + dir("NY", 1, "1.") + "\n" + dir("NZ", 1, "1."))), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 100u);
    EXPECT_EQ(m.elems[0].name, "A11 1");
    EXPECT_EQ(m.elems[98].name, "A1199");
    EXPECT_EQ(m.elems[99].name, "B11 1");
    expect_e104(m.elems[99].x, 99.5, "x of block 100");
    EXPECT_EQ(m.conns.back().n1 + m.conns.back().n2, "A1199B11 1");
    // the name table continues the single row over five lines of 20
    EXPECT_NE(s.report.find(" A1199 B11 1\n"), std::string::npos);
}

TEST(CartesianMesh, NamesWrapAfterThirtyFiveAlongYAndZ) {
    // NY = 36, NZ = 36: four name ranges A (J, K <= 35), B (K = 36), C (J = 36), D
    Session s("xyz_wrap_yz");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 1, "1.") + "\n" + dir("NY", 36, "1.") + "\n" + dir("NZ", 36, "1."))), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 36u * 36u);
    auto at = [&](int j, int k) { return m.elems[std::size_t((j - 1) * 36 + (k - 1))].name; };
    EXPECT_EQ(at(35, 35), "AZZ 1");
    EXPECT_EQ(at(1, 36), "B11 1");
    EXPECT_EQ(at(36, 1), "C11 1");
    EXPECT_EQ(at(36, 36), "D11 1");
}

TEST(CartesianMesh, NameRangesCombineTheAxes) {
    // NX = 100, NY = 36, NZ = 1: two X ranges of two Y ranges each; the X
    // range counts over all Y (and Z) ranges: A (I <= 99, J <= 35), B (J = 36),
    // C (I = 100), D (I = 100, J = 36)
    Session s("xyz_wrap_xy");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 100, "1.") + "\n" + dir("NY", 36, "1.") + "\n" + dir("NZ", 1, "1."))), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 100u * 36u);
    auto at = [&](int i, int j) { return m.elems[std::size_t((i - 1) * 36 + (j - 1))].name; };
    EXPECT_EQ(at(99, 35), "A1Z99");
    EXPECT_EQ(at(1, 36), "B11 1");
    EXPECT_EQ(at(100, 1), "C11 1");
    EXPECT_EQ(at(100, 36), "D11 1");
}

struct Orientation {
    long nx, ny, nz;
    const char* slices;  // "K = NZ =   2" etc.
    const char* rows;
    const char* columns;
};

TEST(CartesianMesh, PrintOrientationAndTies) {
    const Orientation cases[] = {
        {2, 3, 4, "I = 1 TO I = NX =   2", "J = 1 TO J = NY =   3", "K = 1 TO K = NZ =   4"},  // NX <= NY <= NZ
        {2, 4, 3, "I = 1 TO I = NX =   2", "K = 1 TO K = NZ =   3", "J = 1 TO J = NY =   4"},  // NX <= NZ <= NY
        {3, 2, 4, "J = 1 TO J = NY =   2", "I = 1 TO I = NX =   3", "K = 1 TO K = NZ =   4"},  // NY <= NX <= NZ
        {4, 2, 3, "J = 1 TO J = NY =   2", "K = 1 TO K = NZ =   3", "I = 1 TO I = NX =   4"},  // NY <= NZ <= NX
        {3, 4, 2, "K = 1 TO K = NZ =   2", "I = 1 TO I = NX =   3", "J = 1 TO J = NY =   4"},  // NZ <= NX <= NY
        {4, 3, 2, "K = 1 TO K = NZ =   2", "J = 1 TO J = NY =   3", "I = 1 TO I = NX =   4"},  // NZ <= NY <= NX
        // ties: the last orientation that holds wins
        {2, 2, 2, "K = 1 TO K = NZ =   2", "J = 1 TO J = NY =   2", "I = 1 TO I = NX =   2"},  // all six hold
        {2, 2, 3, "J = 1 TO J = NY =   2", "I = 1 TO I = NX =   2", "K = 1 TO K = NZ =   3"},  // 1 and 3 hold
        {1, 3, 3, "I = 1 TO I = NX =   1", "K = 1 TO K = NZ =   3", "J = 1 TO J = NY =   3"},  // 1 and 2 hold
    };
    for (const auto& c : cases) {
        Session s("xyz_orientation");
        const std::string d = dir("NX", c.nx, "1.") + "\n" + dir("NY", c.ny, "1.") + "\n" + dir("NZ", c.nz, "1.");
        ASSERT_EQ(run_input(s, xyz_deck("", d)), -1);
        const std::string tag = std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz);
        EXPECT_NE(s.report.find(std::string("THE MESH WILL BE PRINTED AS SLICES FOR ") + c.slices), std::string::npos) << tag;
        EXPECT_NE(s.report.find(std::string("IN EACH MESH SLICE, ROWS WILL GO FROM  ") + c.rows), std::string::npos) << tag;
        EXPECT_NE(s.report.find(std::string("IN EACH ROW, COLUMNS WILL GO FROM      ") + c.columns), std::string::npos) << tag;
    }
}

TEST(CartesianMesh, NameTableSlicesRowsAndColumns) {
    // 3 x 4 x 2: slices over K, rows over I, columns over J
    Session s("xyz_table");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 3, "1.") + "\n" + dir("NY", 4, "1.") + "\n" + dir("NZ", 2, "1."))), -1);
    const std::string stars(131, '*');
    const std::size_t slice2 = s.report.find(" " + stars + "\n\n SLICE WITH K =   2\n\n   COLUMN J =  1     2     3");
    ASSERT_NE(slice2, std::string::npos) << s.report;
    EXPECT_NE(s.report.find("\n ROWS\n  I =    1   A21 1 A22 1 A23 1 A24 1\n  I =    2   A21 2 A22 2 A23 2 A24 2\n", slice2),
              std::string::npos)
        << s.report.substr(slice2);
    EXPECT_NE(s.report.find("CARTESIAN MESH WITH NX*NY*NZ =    3 *   4 *   2  GRID BLOCKS"), std::string::npos);
}

struct BadMesh {
    const char* what;
    std::string directions;
    const char* message;
};

TEST(CartesianMesh, MeshesThatCannotBeNamedAreRejected) {
    const std::string one = "\n" + dir("NY", 1, "1.") + "\n" + dir("NZ", 1, "1.");
    const BadMesh cases[] = {
        // X names: 26 first characters times 99 numbers
        {"2575 along X", dir("NX", 2575, "1.") + one,
         "DIRECTION NX BRINGS THE MESH TO    2575 INCREMENTS; AT MOST 2574 CAN BE NAMED ALONG THIS AXIS"},
        {"911 along Y", dir("NX", 1, "1.") + "\n" + dir("NY", 600, "1.") + "\n" + dir("NY", 311, "1."),
         "DIRECTION NY BRINGS THE MESH TO     911 INCREMENTS; AT MOST  910 CAN BE NAMED ALONG THIS AXIS"},
        // 2 X ranges * 2 Y ranges * 8 Z ranges = 32 first characters
        {"too many name ranges", dir("NX", 100, "1.") + "\n" + dir("NY", 36, "1.") + "\n" + dir("NZ", 250, "1."),
         " ***** CARTESIAN MESH WITH NX*NY*NZ =  100 *   36 *  250 NEEDS    32 NAME RANGES OF 99*35*35 BLOCKS"},
        {"no Y and Z increments", dir("NX", 3, "1."),
         " ***** CARTESIAN MESH WITH NX*NY*NZ =    3 *    0 *    0: EVERY AXIS NEEDS AT LEAST ONE INCREMENT"},
        {"negative count", dir("NX", -3, "1."), "DIRECTION NX GIVES A NEGATIVE NUMBER OF INCREMENTS"},
    };
    for (const auto& c : cases) {
        Session s("xyz_bad");
        EXPECT_EQ(run_input(s, xyz_deck("", c.directions)), 1) << c.what;
        EXPECT_NE(s.report.find(c.message), std::string::npos) << c.what << "\n" << s.report.substr(s.report.size() > 2000 ? s.report.size() - 2000 : 0);
    }
}

TEST(CartesianMesh, LargestNameableAxisIsWritten) {
    // 2574 = 26*99 blocks along X: the last is Z1199; more blocks than the
    // default element capacity, and the name table is printed whole
    Session s("xyz_largest");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 2574, "1.") + "\n" + dir("NY", 1, "1.") + "\n" + dir("NZ", 1, "1."))), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 2574u);
    EXPECT_EQ(m.elems.back().name, "Z1199");
    EXPECT_EQ(m.conns.size(), 2573u);
    EXPECT_EQ(s.report.find("WWWWW WARNING WWWWW: THE MESH HAS"), std::string::npos);
    EXPECT_NE(s.report.find(" Z1198 Z1199\n"), std::string::npos);
}

TEST(CartesianMesh, VersionRecords) {
    Session s("xyz_vers");
    ASSERT_EQ(run_input(s, xyz_deck("", dir("NX", 1, "1.") + "\n" + dir("NY", 1, "1.") + "\n" + dir("NZ", 1, "1."))), -1);
    const std::string vers = qxtest::read_file(s.dir + "/VERS");
    EXPECT_NE(vers.find("\n      GXYZ     1.0      16 June      1999      GENERATE 1, 2, OR 3-D CARTESIAN MESH\n"),
              std::string::npos);
    EXPECT_NE(vers.find("\n      PCAR     1.0      25 MARCH     1991      MAKE STRUCTURED PRINTOUT OF CARTESIAN MESH\n"),
              std::string::npos);
    const std::string stars(131, '*');
    EXPECT_NE(s.report.find("\f\n " + stars + "\n *                    MESHMAKER - XYZ: GENERATE 1, 2, OR 3-D CARTESIAN MESH"),
              std::string::npos);
}

}  // namespace
