// MINC partitioning: proximity functions, the nested geometry of the
// continua, the secondary mesh written to MINC with the three matrix-matrix
// options and inactive boundary elements, the counts left for the loader,
// and the rejection of invalid partitions.
#include "test_meshm_support.h"

#include "meshm/minc.h"

using namespace qx;
using namespace meshtest;
using qxtest::Session;

namespace {

// ---------------------------------------------------------------- deck pieces

// An ELEME deck record with a material number: (A3,I2,2I5,A3,A2,2E10.4,4E10.4).
std::string eleme(const char* name, const std::string& vol, const std::string& ah = "", const std::string& x = "",
                  const std::string& y = "", const std::string& z = "") {
    return std::string(name) + std::string(10, ' ') + "    1" + rj(vol, 10) + rj(ah, 10) + std::string(10, ' ') + rj(x, 10) +
           rj(y, 10) + rj(z, 10) + "\n";
}
// A CONNE deck record: (A3,I2,A3,I2,4I5,5E10.4).
std::string conne(const char* n1, const char* n2, int isot, const std::string& d1, const std::string& d2,
                  const std::string& area, const std::string& beta) {
    return std::string(n1) + n2 + std::string(15, ' ') + rj(std::to_string(isot), 5) + rj(d1, 10) + rj(d2, 10) + rj(area, 10) +
           rj(beta, 10) + "\n";
}

// Primary mesh: three active blocks, then two boundary blocks of zero volume
// and X11 1, which follows them and is therefore inactive too; its name
// differs from A11 1 only in the first character.
const std::string kPrimary = "ELEME\n" + eleme("A11 1", "100.", "10.", "1.", "2.", "3.") + eleme("A11 2", "200.", "", "4.") +
                             eleme("B21 1", "300.", "20.") + eleme("BND 1", "0.") + eleme("BND 2", "0.") +
                             eleme("X11 1", "50.") + "\nCONNE\n" + conne("A11 1", "A11 2", 1, "1.", "2.", "10.", "0.") +
                             conne("A11 1", "B21 1", 3, "1.", "1.", "20.", "-1.") +
                             conne("A11 2", "BND 1", 3, "2.", "1.e-3", "30.", "1.") +
                             conne("BND 1", "BND 2", 1, "1.", "1.", "40.", "0.") +
                             conne("BND 2", "X11 1", 1, "1.", "1.", "50.", "0.") + "\n";

// A MINC sub-block: PART record (16A5), partition record (2I3,A4,7E10.4),
// volume fractions.
std::string minc_block(const char* type, const char* mm, int j, int nvol, const char* where, const std::string& pars,
                       const std::vector<std::string>& vols) {
    std::string r = "MINC\n" + lj("PART", 5) + lj(type, 5) + std::string(5, ' ') + lj(mm, 5) + "\n";
    r += rj(std::to_string(j), 3) + rj(std::to_string(nvol), 3) + lj(where, 4) + pars + "\n";
    if (!vols.empty()) r += value_records(vols);
    return r;
}
std::string minc_deck(const std::string& primary, const std::string& block) { return primary + "MESHM\n" + block + "\nENDFI\n"; }

// ---------------------------------------------------------------- proximity functions

struct ProxCase {
    int type;
    double a, b, c;
    double x;
    double expected;
    const char* what;
};

// Matrix volume within x of the faces, from the inset blocks:
// square prism a*a*b: a^2 b - (a - 2x)^2 (b - 2x);
// right isosceles triangular prism, legs a, height b (inradius a/c,
// c = 2 + sqrt 2): a^2 b/2 - (a - c x)^2 (b - 2x)/2.
double inset_square(double x, double a, double b) { return a * a * b - (a - 2 * x) * (a - 2 * x) * (b - 2 * x); }
double inset_triangle(double x, double a, double b) {
    const double c = 2.0 + std::sqrt(2.0);
    return 0.5 * a * a * b - 0.5 * (a - c * x) * (a - c * x) * (b - 2 * x);
}
constexpr double AB = 0.190754, BB = 0.263398, AT = 0.191262, BT = 0.2032;
double stan(double x, double a, double b) { return (4 * inset_triangle(x, a, b) + 5 * inset_square(x, a, b)) / (7 * a * a * b); }

TEST(Minc, ProximityFunctions) {
    const double x = 0.02;
    const ProxCase cases[] = {
        {1, 10, 0, 0, 1.0, 0.2, "ONE-D: 2x/A = 2/10"},
        {1, 10, 0, 0, 5.0, 1.0, "ONE-D at A/2"},
        {2, 10, 20, 0, 1.0, 0.28, "TWO-D: 2x(A+B)/(AB) - 4x^2/(AB) = 60/200 - 4/200"},
        {2, 10, 20, 0, 5.0, 1.0, "TWO-D at A/2"},
        {3, 10, 10, 10, 1.0, 0.488, "THRED: 1 - (1 - 0.2)^3 = 1 - 0.512"},
        {3, 10, 20, 40, 1.0, 0.2 + 0.1 + 0.05 - (0.02 + 0.01 + 0.005) + 0.001, "THRED, three spacings"},
        {3, 10, 20, 40, 5.0, 1.0, "THRED at A/2"},
        {5, 0, 0, 0, x, stan(x, AB, BB), "STANB"},
        {6, 0, 0, 0, x, stan(x, AT, BT), "STANT"},
        {4, 0, 0, 0, x,
         (4 * inset_triangle(x, AT, BT) + 5 * inset_square(x, AT, BT) + 5 * (4 * inset_triangle(x, AB, BB) + 5 * inset_square(x, AB, BB))) /
             (7 * AT * AT * BT + 35 * AB * AB * BB),
         "STANA"},
        {4, 0, 0, 0, 0.2, 1.0, "STANA beyond every block"},
        {5, 0, 0, 0, 0.2, 1.0, "STANB beyond the block"},
    };
    Session s("minc_prox");
    open_new(U_VERS, "VERS");
    for (const auto& c : cases) {
        msh.TYPE = c.type;
        msh.PAR(1) = c.a;
        msh.PAR(2) = c.b;
        msh.PAR(3) = c.c;
        EXPECT_NEAR(PROX(c.x), c.expected, 1e-12) << c.what;
    }
    EXPECT_NEAR(stan(x, AB, BB), 0.5217321462446354, 1e-12);  // the inset formulas as numbers
}

TEST(Minc, InversionFindsTheDistanceAndKeepsTheBracket) {
    Session s("minc_inver");
    open_new(U_VERS, "VERS");
    msh.TYPE = 1;
    msh.PAR(1) = 10;
    // PROX(x) = x/5 = 0.5 at x = 2.5; the bracket grows from 0.1 by doubling
    double x = 0, lo = 0, hi = 0.1;
    INVER(0.5, x, lo, hi);
    EXPECT_NEAR(x, 2.5, 1e-9);
    EXPECT_LE(lo, 2.5);
    EXPECT_GE(hi, 2.5);
    EXPECT_LE(hi - lo, 1e-10 * hi);
}

// ---------------------------------------------------------------- geometry

struct GeomCase {
    const char* what;
    std::string block;
    std::vector<double> vol, ifarea, ifdist, dist;  // continua 1..J (ifarea, ifdist of 1..J-1)
    double tol;
};

TEST(Minc, NestedGeometryOfThePartitions) {
    const std::string ten = rj("10.", 10);
    const GeomCase cases[] = {
        // spacing 10 m: PROX = x/5, fracture-matrix area 2/A (1 - VOL(1)) = 0.2*0.99 = 0.198
        // per m3; F = 0.999999999 puts the inner end at 4.999999995; innermost nodal
        // distance (A - 2*0)/6 = 10/6
        {"ONE-D, J = 2", minc_block("ONE-D", "", 2, 1, "OUT", ten, {"0.01"}), {0.01, 0.99}, {0.198}, {0.0}, {0.0, 10.0 / 6.0}, 1e-8},
        // four matrix continua of (1 - 0.01)/4 = 0.2475; F = 0.25, 0.5, 0.75 give
        // 1.25, 2.5, 3.75; DIST = half the shell widths, innermost (10 - 7.5)/6
        {"ONE-D, J = 5 from one fraction",
         minc_block("ONE-D", "", 5, 1, "OUT", ten, {"0.01"}),
         {0.01, 0.2475, 0.2475, 0.2475, 0.2475},
         {0.198, 0.198, 0.198, 0.198},
         {0.0, 1.25, 2.5, 3.75},
         {0.0, 0.625, 0.625, 0.625, 2.5 / 6.0},
         1e-8},
        // given inward: VOL(3) = 0.6, VOL(2) = 0.3, the fracture gets the rest 0.1;
        // F(2) = 0.3/0.9 = 1/3 at x = 5/3; innermost (10 - 10/3)/6 = 10/9
        {"ONE-D, fractions given from the inside",
         minc_block("ONE-D", "", 3, 2, "IN", ten, {"0.6", "0.3"}),
         {0.1, 0.3, 0.6},
         {0.18, 0.18},
         {0.0, 5.0 / 3.0},
         {0.0, 5.0 / 6.0, 10.0 / 9.0},
         1e-8},
        // TWO-D with A = B = 10 (B defaults to A): PROX'(0) = 2(A+B)/(AB) = 0.4, area
        // 0.4*0.98 = 0.392; innermost ab/(4(a+b)) = 100/80 = 1.25
        {"TWO-D, J = 2", minc_block("TWO-D", "", 2, 1, "OUT", ten, {"0.02"}), {0.02, 0.98}, {0.392}, {0.0}, {0.0, 1.25}, 1e-7},
        // THRED, A = B = C = 10, no fractions given: 1/3 each; PROX = 1 - (1 - x/5)^3;
        // area 0.6*(2/3) = 0.4; F(2) = 0.5 at x = 5(1 - 0.5^(1/3)) = 1.0314974;
        // IFAREA(2) = 3*0.2*(1 - x/5)^2*(2/3) = 0.4*0.5^(2/3) = 0.2519842;
        // innermost a = 10 - 2x = 7.9370053: 3a^3/(10*3a^2) = a/10
        {"THRED, J = 3, equal fractions",
         minc_block("THRED", "", 3, 0, "", ten, {}),
         {1.0 / 3, 1.0 / 3, 1.0 / 3},
         {0.4, 0.4 * std::pow(0.5, 2.0 / 3.0)},
         {0.0, 5.0 * (1.0 - std::pow(0.5, 1.0 / 3.0))},
         {0.0, 2.5 * (1.0 - std::pow(0.5, 1.0 / 3.0)), (10.0 - 10.0 * (1.0 - std::pow(0.5, 1.0 / 3.0))) / 10.0},
         1e-7},
        // TWO-D with A = 10, B = 20: PROX = (60x - 4x^2)/200, slope 0.3 at the
        // fractures, area 0.3*0.9 = 0.27; F(2) = 0.5 at x = (60 - sqrt 2000)/8 =
        // 1.9098301 where the slope is sqrt(2000)/200; innermost a = 10 - 2x,
        // b = 20 - 2x: ab/(4(a+b)) = 100/(4 sqrt 500) = 1.1180340
        {"TWO-D, J = 3, two spacings",
         minc_block("TWO-D", "", 3, 1, "OUT", ten + rj("20.", 10), {"0.1"}),
         {0.1, 0.45, 0.45},
         {0.27, 0.9 * std::sqrt(2000.0) / 200.0},
         {0.0, (60.0 - std::sqrt(2000.0)) / 8.0},
         {0.0, (60.0 - std::sqrt(2000.0)) / 16.0, 100.0 / (4.0 * std::sqrt(500.0))},
         1e-7},
        // THRED with A = 10, B = 20, C = 40: slope 2/A + 2/B + 2/C = 0.35 at the
        // fractures, area 0.35*0.98 = 0.343; innermost 3abc/(10(ab + ac + bc)) =
        // 24000/14000
        {"THRED, J = 2, three spacings",
         minc_block("THRED", "", 2, 1, "OUT", ten + rj("20.", 10) + rj("40.", 10), {"0.02"}),
         {0.02, 0.98},
         {0.343},
         {0.0},
         {0.0, 24000.0 / 14000.0},
         1e-7},
    };
    for (const auto& c : cases) {
        Session s("minc_geom");
        ASSERT_EQ(run_input(s, minc_deck(kPrimary, c.block)), -1) << c.what << "\n" << s.report;
        const i64 j = i64(c.vol.size());
        ASSERT_EQ(msh.J, j) << c.what;
        for (i64 m = 1; m <= j; ++m) {
            EXPECT_NEAR(msh.VOL(m), c.vol[m - 1], 1e-12) << c.what << " VOL " << m;
            EXPECT_NEAR(msh.DIST(m), c.dist[m - 1], c.tol) << c.what << " DIST " << m;
            if (m < j) {
                EXPECT_NEAR(msh.IFAREA(m), c.ifarea[m - 1], c.tol) << c.what << " IFAREA " << m;
                EXPECT_NEAR(msh.IFDIST(m), c.ifdist[m - 1], c.tol) << c.what << " IFDIST " << m;
            }
        }
    }
}

TEST(Minc, StandardShapesTakeTheInnermostDistanceFromTheShell) {
    Session s("minc_stana");
    ASSERT_EQ(run_input(s, minc_deck(kPrimary, minc_block("STANA", "", 2, 1, "OUT", "", {"0.01"}))), -1) << s.report;
    // the matrix reaches to PROX = 0.999999999 and its nodal distance is a fifth of it
    EXPECT_NEAR(PROX(msh.IFDIST(2)), 0.999999999, 1e-9);
    EXPECT_NEAR(msh.DIST(2), msh.IFDIST(2) / 5.0, 1e-15);
    // the fracture-matrix area is the slope at the fractures times the matrix fraction
    EXPECT_NEAR(msh.IFAREA(1), PROX(1e-10) / 1e-10 * 0.99, 1e-12);
}

TEST(Minc, GeometryTable) {
    Session s("minc_table");
    ASSERT_EQ(run_input(s, minc_deck(kPrimary, minc_block("ONE-D", "", 2, 1, "OUT", rj("10.", 10), {"0.01"}))), -1);
    const std::string expected =
        "\n\n ==================== GEOMETRY DATA, NORMALIZED TO A DOMAIN OF UNIT VOLUME =========================\n\n\n"
        "  CONTINUUM     IDENTIFIER       VOLUME      NODAL DISTANCE      INTERFACE AREA   INTERFACE DISTANCE\n" +
        std::string(84, ' ') + "FROM FRACTURES\n\n"
        "  1-FRACTURES      * *         0.10000E-01     0.00000E+00\n" +
        std::string(66, ' ') + " 0.19800E+00        0.00000E+00\n"
        "  2-MATRIX         *2*         0.99000E+00     0.16667E+01\n\n " +
        std::string(99, '=') + "\n";
    EXPECT_NE(s.report.find(expected), std::string::npos) << s.report;
    // F = 0.999999999 for the innermost continuum: 5*0.999999999
    EXPECT_NEAR(msh.IFDIST(2), 4.999999995, 1e-8);
}

// ---------------------------------------------------------------- the secondary mesh

TEST(Minc, SecondaryMeshWithoutMatrixMatrixFlow) {
    Session s("minc_mm0");
    ASSERT_EQ(run_input(s, minc_deck(kPrimary, minc_block("ONE-D", "", 3, 1, "OUT", rj("10.", 10), {"0.01"}))), -1) << s.report;
    // VOL = 0.01, 0.495, 0.495; IFDIST(2) = 2.5 (F = 0.5), IFAREA = 0.198 for both
    // interfaces; DIST = 0, 1.25, (10 - 5)/6 = 0.8333
    MeshFile m = parse_mesh(mesh_path(s, "MINC"));
    EXPECT_EQ(m.header, "ELEME");
    struct E {
        const char* name;
        const char* mat;
        double vol, ah;
    };
    const E elems[] = {
        {" 11 1", "    2", 1.0, 10.0},  {"211 1", "    3", 49.5, 0.0}, {"311 1", "    3", 49.5, 0.0},
        {" 11 2", "    2", 2.0, 0.0},   {"211 2", "    3", 99.0, 0.0}, {"311 2", "    3", 99.0, 0.0},
        {" 21 1", "    2", 3.0, 20.0},  {"221 1", "    3", 148.5, 0.0}, {"321 1", "    3", 148.5, 0.0},
        {"BND 1", "    1", 0.0, 0.0},   {"BND 2", "    1", 0.0, 0.0}, {"X11 1", "    1", 50.0, 0.0},
    };
    ASSERT_EQ(m.elems.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(m.elems[i].name, elems[i].name) << i;
        EXPECT_EQ(m.elems[i].material, elems[i].mat) << elems[i].name;
        expect_e104(m.elems[i].vol, elems[i].vol, std::string(elems[i].name) + " volume");
        expect_e104(m.elems[i].hx, elems[i].ah, std::string(elems[i].name) + " heat-exchange area");
        EXPECT_TRUE(m.elems[i].pmod.blank);
    }
    // every continuum keeps the coordinates of its block
    expect_e104(m.elems[2].x, 1.0, "x");
    expect_e104(m.elems[2].y, 2.0, "y");
    expect_e104(m.elems[2].z, 3.0, "z");

    struct C {
        const char* n1;
        const char* n2;
        const char* isot;
        double d1, d2, area;
        const char* beta;  // nullptr: blank
    };
    const C conns[] = {
        // global flow through the fractures; inactive ends keep their names
        {" 11 1", " 11 2", "    1", 1, 2, 10, "0.0000E+00"},
        {" 11 1", " 21 1", "    3", 1, 1, 20, "-.1000E+01"},
        {" 11 2", "BND 1", "    3", 2, 1e-3, 30, "0.1000E+01"},
        {"BND 1", "BND 2", "    1", 1, 1, 40, "0.0000E+00"},
        // X11 1 has the fracture name of A11 1, so the connection joins that continuum
        {"BND 2", " 11 1", "    1", 1, 1, 50, "0.0000E+00"},
        // nested: areas IFAREA*V = 0.198*100, 0.198*200, 0.198*300
        {" 11 1", "211 1", "    1", 0, 1.25, 19.8, nullptr},
        {"211 1", "311 1", "    1", 1.25, 5.0 / 6.0, 19.8, nullptr},
        {" 11 2", "211 2", "    1", 0, 1.25, 39.6, nullptr},
        {"211 2", "311 2", "    1", 1.25, 5.0 / 6.0, 39.6, nullptr},
        {" 21 1", "221 1", "    1", 0, 1.25, 59.4, nullptr},
        {"221 1", "321 1", "    1", 1.25, 5.0 / 6.0, 59.4, nullptr},
    };
    ASSERT_EQ(m.conns.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        const ConnRec& r = m.conns[i];
        const std::string what = std::string(conns[i].n1) + "-" + conns[i].n2;
        EXPECT_EQ(r.n1, conns[i].n1) << i;
        EXPECT_EQ(r.n2, conns[i].n2) << i;
        EXPECT_EQ(r.isot, conns[i].isot) << what;
        expect_e104(r.d1, conns[i].d1, what + " d1");
        expect_e104(r.d2, conns[i].d2, what + " d2");
        expect_e104(r.area, conns[i].area, what + " area");
        if (conns[i].beta)
            EXPECT_EQ(r.beta.text, conns[i].beta) << what;
        else
            EXPECT_TRUE(r.beta.blank) << what;
        EXPECT_TRUE(r.sigx.blank) << what;
    }
    EXPECT_EQ(m.end_of_connections, "     ");
    EXPECT_EQ(m.lines.size(), 1u + 12 + 1 + 1 + 11 + 1);

    // counts for the loader and the fracture names of the active blocks
    EXPECT_EQ(prm.NMINC, 1);
    EXPECT_EQ(prm.NEL, 12);
    EXPECT_EQ(prm.NELA, 9);
    EXPECT_EQ(prm.NCON, 11);
    EXPECT_EQ(elm.ELEM(1), " 11 1");
    EXPECT_EQ(elm.ELEM(3), " 21 1");
    EXPECT_NE(s.report.find("            THE PRIMARY MESH HAS    6 ELEMENTS (    3 ACTIVE) AND    5 CONNECTIONS (INTERFACES) "
                            "BETWEEN THEM\n"),
              std::string::npos);
    EXPECT_NE(s.report.find(" WRITE SECONDARY MESH ON FILE *MINC*\n          THE SECONDARY MESH HAS   12 ELEMENTS (    9 ACTIVE) "
                            "AND   11 CONNECTIONS (INTERFACES) BETWEEN THEM\n"),
              std::string::npos);
    EXPECT_NE(s.report.find(" FILE *MINC* DOES NOT EXIST --- OPEN AS A NEW FILE\n"), std::string::npos);
    EXPECT_NE(s.report.find("\n CHOICE OF MATRIX-MATRIX FLOW HANDLING: \"     \"\n"), std::string::npos);
}

TEST(Minc, MatrixMatrixFlowOptions) {
    struct Extra {
        const char* n1;
        const char* n2;
        double area;
    };
    struct Case {
        const char* mm;
        int ncon;
        std::vector<Extra> extra;  // matrix-matrix connections in file order, after their global one
        double ah_fracture, ah_matrix;  // heat-exchange areas of A11 1's continua
        bool warns;
    };
    const Case cases[] = {
        // vertical only (|BETA| = 1): areas scaled by the continuum's fraction 0.495;
        // the boundary end keeps its primary name
        {"MMVER", 15, {{"211 1", "221 1", 9.9}, {"311 1", "321 1", 9.9}, {"211 2", "BND 1", 14.85}, {"311 2", "BND 1", 14.85}},
         0.1, 4.95, false},
        // all directions with the full area, except between two inactive blocks;
        // MMALL with three continua warns
        {"MMALL", 19,
         {{"211 1", "211 2", 10}, {"311 1", "311 2", 10}, {"211 1", "221 1", 20}, {"311 1", "321 1", 20},
          {"211 2", "BND 1", 30}, {"311 2", "BND 1", 30}, {"BND 2", "211 1", 50}, {"BND 2", "311 1", 50}},
         10.0, 0.0, true},
    };
    for (const auto& c : cases) {
        Session s("minc_mm");
        ASSERT_EQ(run_input(s, minc_deck(kPrimary, minc_block("ONE-D", c.mm, 3, 1, "OUT", rj("10.", 10), {"0.01"}))), -1)
            << s.report;
        MeshFile m = parse_mesh(mesh_path(s, "MINC"));
        EXPECT_EQ(std::int64_t(m.conns.size()), c.ncon) << c.mm;
        EXPECT_EQ(prm.NCON, c.ncon) << c.mm;
        for (const auto& x : c.extra) {
            const ConnRec* r = m.conn(x.n1, x.n2);
            ASSERT_NE(r, nullptr) << c.mm << " " << x.n1 << "-" << x.n2;
            expect_e104(r->area, x.area, std::string(c.mm) + " " + x.n1 + "-" + x.n2);
        }
        if (std::string(c.mm) == "MMALL") {
            // none between the two boundary blocks
            int bnd = 0;
            for (const auto& r : m.conns)
                if (r.n1 == "BND 1" && r.n2 == "BND 2") ++bnd;
            EXPECT_EQ(bnd, 1);
        } else {
            EXPECT_EQ(m.conn("211 1", "211 2"), nullptr);  // horizontal connections stay fracture-only
        }
        expect_e104(m.elem(" 11 1")->hx, c.ah_fracture, std::string(c.mm) + " fracture heat-exchange area");
        expect_e104(m.elem("211 1")->hx, c.ah_matrix, std::string(c.mm) + " matrix heat-exchange area");
        EXPECT_EQ(s.report.find("!!!!! WARNING !!!!! THE \"MMALL\" OPTION SHOULD ONLY BE USED WITH TWO CONTINUA") != std::string::npos,
                  c.warns)
            << c.mm;
    }
}

TEST(Minc, ThirtyFiveContinuaUseTheWholeNameSequence) {
    Session s("minc_j35");
    ASSERT_EQ(run_input(s, minc_deck(kPrimary, minc_block("ONE-D", "", 35, 1, "OUT", rj("10.", 10), {"0.01"}))), -1);
    MeshFile m = parse_mesh(mesh_path(s, "MINC"));
    ASSERT_EQ(m.elems.size(), 3u * 35 + 3);
    EXPECT_EQ(m.elems[34].name, "Z11 1");
    EXPECT_EQ(m.elems[9].name, "A11 1");  // continuum 10
    // 34 fractions of 0.99/34
    expect_e104(m.elems[34].vol, 100.0 * 0.99 / 34.0, "Z11 1 volume");
    EXPECT_NE(m.conn("Y11 1", "Z11 1"), nullptr);
}

TEST(Minc, SecondRequestReopensTheFile) {
    Session s("minc_twice");
    const std::string b = minc_block("ONE-D", "", 2, 1, "OUT", rj("10.", 10), {"0.01"});
    ASSERT_EQ(run_input(s, kPrimary + "MESHM\n" + b + b + "\nENDFI\n"), -1);
    EXPECT_EQ(prm.NMINC, 2);
    EXPECT_NE(s.report.find(" FILE *MINC* EXISTS --- OPEN AS AN OLD FILE\n"), std::string::npos);
    // the second request rewrites the file from its start
    MeshFile m = parse_mesh(mesh_path(s, "MINC"));
    EXPECT_EQ(m.elems.size(), 3u * 2 + 3);
    EXPECT_EQ(m.conns.size(), 5u + 3u);
    const std::string vers = qxtest::read_file(s.dir + "/VERS");
    for (const char* r : {"      MINC     1.0      22 JANUARY   1990", "      PART     1.0      22 JANUARY   1990",
                          "      GEOM     1.0       1 MAY       1991", "      PROX     1.0      22 JANUARY   1990",
                          "      INVER    1.0      22 JANUARY   1990", "      MINCME   1.0      14 FEBRUARY  1990"})
        EXPECT_NE(vers.find(r), std::string::npos) << r;
}

// ---------------------------------------------------------------- invalid partitions

struct BadPartition {
    const char* what;
    std::string deck;
    const char* message;
};

TEST(Minc, InvalidPartitionsStopWithAMessage) {
    const std::string ten = rj("10.", 10);
    const BadPartition cases[] = {
        {"unknown label", minc_deck(kPrimary, "MINC\nPARTS ONE-D\n"),
         " HAVE READ UNKNOWN BLOCK LABEL \"PARTS\" IN MINC MODULE --- STOP EXECUTION ---"},
        {"unknown proximity function", minc_deck(kPrimary, minc_block("FOUR-", "", 2, 1, "OUT", ten, {"0.01"})),
         " HAVE READ UNKNOWN PROXIMITY FUNCTION IDENTIFIER  *FOUR-* ---   STOP EXECUTION"},
        {"fractions above one", minc_deck(kPrimary, minc_block("ONE-D", "", 3, 2, "OUT", ten, {"0.6", "0.5"})),
         " PROGRAM STOPS BECAUSE TOTAL VOLUME VEX =  0.11000E+01 > 100%  ---  NEED TO CORRECT INPUT DATA"},
        {"all fractions given, above one", minc_deck(kPrimary, minc_block("ONE-D", "", 2, 2, "OUT", ten, {"0.1", "0.95"})),
         " PROGRAM STOPS BECAUSE TOTAL VOLUME VEX =  0.10500E+01 > 100%"},
        {"no matrix volume left", minc_deck(kPrimary, minc_block("ONE-D", "", 2, 1, "OUT", ten, {"1.0"})),
         " ***** VOLUME FRACTION OF CONTINUUM  2 IS 0.00000E+00; EVERY CONTINUUM NEEDS A POSITIVE FRACTION"},
        {"one continuum", minc_deck(kPrimary, minc_block("ONE-D", "", 1, 1, "OUT", ten, {"1.0"})),
         "A MINC PARTITION NEEDS 2 TO 35 CONTINUA"},
        {"36 continua", minc_deck(kPrimary, minc_block("ONE-D", "", 36, 1, "OUT", ten, {"0.01"})),
         "A MINC PARTITION NEEDS 2 TO 35 CONTINUA (THE CONTINUUM NAMES USE ONE CHARACTER); J =    36"},
        {"more fractions than continua", minc_deck(kPrimary, minc_block("ONE-D", "", 2, 3, "OUT", ten, {"0.1", "0.2", "0.3"})),
         "THE NUMBER OF VOLUME FRACTIONS GIVEN MUST LIE IN 0..J =  2; NVOL =     3"},
        {"unknown order of fractions", minc_deck(kPrimary, minc_block("ONE-D", "", 2, 1, "UP", ten, {"0.01"})),
         "THE VOLUME FRACTIONS MUST BE GIVEN FROM THE FRACTURES INWARD"},
        {"no fracture spacing", minc_deck(kPrimary, minc_block("TWO-D", "", 2, 1, "OUT", "", {"0.01"})),
         "FRACTURE SPACING PAR(1) OF A *TWO-D* PARTITION MUST BE POSITIVE"},
        {"primary mesh without elements", "CONNE\n\nMESHM\n" + minc_block("ONE-D", "", 2, 1, "OUT", ten, {"0.01"}) + "\nENDFI\n",
         " HAVE READ UNKNOWN BLOCK LABEL \"CONNE\" ON FILE *MESH* --- STOP EXECUTION ---"},
    };
    for (const auto& c : cases) {
        Session s("minc_bad");
        EXPECT_EQ(run_input(s, c.deck), 1) << c.what << "\n" << s.report;
        EXPECT_NE(s.report.find(c.message), std::string::npos) << c.what << "\n" << s.report.substr(s.report.size() > 1500 ? s.report.size() - 1500 : 0);
    }
}

TEST(Minc, PrimaryMeshWithMaterialNamesIsRejected) {
    Session s("minc_matnames");
    // a user-written MESH naming its material in columns 16-20
    qxtest::write_file(s.dir + "/MESH", "ELEME\nA11 1          SAND 0.1000E+03\n     \nCONNE\n     \n");
    EXPECT_EQ(run_input(s, "MESHM\n" + minc_block("ONE-D", "", 2, 1, "OUT", rj("10.", 10), {"0.01"}) + "\nENDFI\n"), 1);
    EXPECT_NE(s.report.find("INPUT ERROR ON UNIT 4 (MESH), RECORD 2: MINC PARTITIONING NEEDS MATERIAL NUMBERS IN COLUMNS 16-20 "
                            "OF THE PRIMARY MESH"),
              std::string::npos)
        << s.report;
}

}  // namespace
