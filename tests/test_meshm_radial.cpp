// Radial (R-Z) meshes: radii from RADII, EQUID and LOGAR, the annulus
// geometry, the MESH records of both orderings, the name scheme and its
// limits, the name table, and the driver's labels and banners.
#include "test_meshm_support.h"

#include "meshm/rz2d.h"
#include "recordio/record.h"

using namespace qx;
using namespace meshtest;
using qxtest::Session;

namespace {

// pi as the mesh maker stores it
constexpr double PI = 3.14159265;

// Radii 0.1, 1 (RADII), 2, 3 (EQUID with DR = 1), then LOGAR with N = 2 up
// to 10 m with the last increment (1 m) as DR: AR = (10 - 3)/1 = 7 and the
// factor solves RAT*(RAT^2 - 1)/(RAT - 1) = RAT + RAT^2 = 7, so
// RAT = (-1 + sqrt(29))/2 = 2.192582403567252; the new radii are
// 3 + RAT = 5.192582403567252 and 5.192582403567252 + RAT^2 = 10.
// Layers 2 m, 0 (repeats 2 m) and 4 m.
std::string radial_deck(const char* kind) {
    return std::string("MESHM\n") + kind + "\n" +
           "RADII\n" + count_record(2) + "\n" + value_records({"0.1", "1.0"}) +
           "EQUID\n" + count_record(2, {"1."}) + "\n" +
           "LOGAR\n" + count_record(2, {"10."}) + "\n" +
           "LAYER\n" + count_record(3) + "\n" + value_records({"2.", "0.", "4."}) +
           "\nENDFI\n";
}

constexpr double RAT = 2.192582403567252;
// Annulus i between RAD(i) and RAD(i+1):
//   D = (RAD(i+1) - RAD(i))/2, REL = RAD(i+1) - D,
//   V = pi*(RAD(i+1)^2 - RAD(i)^2), A = 2*pi*RAD(i+1)
const double kRad[6] = {0.1, 1.0, 2.0, 3.0, 3.0 + RAT, 10.0};
const double kD[5] = {0.45, 0.5, 0.5, 0.5 * RAT, 0.5 * (7.0 - RAT)};  // RAT^2 = 7 - RAT
const double kRel[5] = {0.55, 1.5, 2.5, 3.0 + 0.5 * RAT, 10.0 - 0.5 * (7.0 - RAT)};
const double kV[5] = {
    PI * 0.99,                          // 1 - 0.01          = 3.1101767235
    PI * 3.0,                           // 4 - 1             = 9.42477795
    PI * 5.0,                           // 9 - 4             = 15.70796325
    PI * 17.962912017836262,            // (3+RAT)^2 - 9 = 6 RAT + RAT^2 = 5 RAT + 7
    PI * 73.037087982163738,            // 100 - (3+RAT)^2 = 100 - 16 - 5 RAT
};
const double kA[5] = {2 * PI * 1.0, 2 * PI * 2.0, 2 * PI * 3.0, 2 * PI * (3.0 + RAT), 2 * PI * 10.0};
const double kH[3] = {2.0, 2.0, 4.0};
// layer centres: Z(1) = -H1/2 = -1, Z(2) = -1 - (2+2)/2 = -3, Z(3) = -3 - (2+4)/2 = -6
const double kZ[3] = {-1.0, -3.0, -6.0};

std::string rz_name(int l, int i) {
    const char* na = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string n;
    n += na[10 + (l - 1) / 35 - 1];
    n += na[(l - 1) % 35];
    n += i >= 100 ? na[i / 100 - 1] : ' ';
    n += rj(std::to_string(i % 100), 2);
    return n;
}

TEST(RadialMesh, RadiiAndAnnulusGeometry) {
    Session s("rz_geometry");
    ASSERT_EQ(run_input(s, radial_deck("RZ2D ")), -1) << s.report;
    ASSERT_EQ(msh.NRAD, 6);
    ASSERT_EQ(msh.NR, 5);
    ASSERT_EQ(msh.NLAY, 3);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(msh.RAD(i + 1), kRad[i], 1e-8) << "radius " << i + 1;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(msh.D(i + 1), kD[i], 1e-8) << i + 1;
        EXPECT_NEAR(msh.REL(i + 1), kRel[i], 1e-8) << i + 1;
        EXPECT_NEAR(msh.V(i + 1), kV[i], 1e-7) << i + 1;
        EXPECT_NEAR(msh.A(i + 1), kA[i], 1e-8) << i + 1;
    }
    for (int l = 0; l < 3; ++l) EXPECT_EQ(msh.HLAY(l + 1), kH[l]);
    EXPECT_NE(s.report.find("AFTER  "), std::string::npos);
    EXPECT_NE(s.report.find("ITERATIONS FOUND INCREMENT FACTOR RAT =0.21925824E+01"), std::string::npos) << s.report;
    // geometry table: annulus 4 with REL, RCON = RAD(5), D, V, A
    EXPECT_NE(s.report.find("    4   0.40963E+01   0.51926E+01   0.10963E+01   0.56432E+02   0.32626E+02"), std::string::npos)
        << s.report;
}

TEST(RadialMesh, ColumnOrderedFileFieldByField) {
    Session s("rz_kind1");
    ASSERT_EQ(run_input(s, radial_deck("RZ2D ")), -1) << s.report;
    MeshFile m = parse_mesh(mesh_path(s));
    // NR, radii from RADII, EQUID, LOGAR, first and last radius
    EXPECT_EQ(m.header, "ELEME ---     5    2    2    2   0.10000    10.000");
    ASSERT_EQ(m.elems.size(), 15u);
    std::size_t e = 0;
    for (int i = 1; i <= 5; ++i)
        for (int l = 1; l <= 3; ++l, ++e) {
            const ElemRec& r = m.elems[e];
            const std::string what = "element " + rz_name(l, i);
            EXPECT_EQ(r.name, rz_name(l, i));
            EXPECT_EQ(r.material, "    1") << what;
            expect_e104(r.vol, kH[l - 1] * kV[i - 1], what + " volume");
            // top and bottom layers exchange heat through their annulus area
            const double hx = l == 2 ? 0.0 : kV[i - 1];
            if (hx == 0)
                EXPECT_EQ(r.hx.value, 0.0) << what;
            else
                expect_e104(r.hx, hx, what + " heat-exchange area");
            EXPECT_TRUE(r.pmod.blank) << what;
            expect_e104(r.x, kRel[i - 1], what + " x");
            EXPECT_TRUE(r.y.blank) << what;
            expect_e104(r.z, kZ[l - 1], what + " z");
        }
    EXPECT_EQ(m.conne_header, "CONNE");
    // radial connections (4 interfaces x 3 layers), then vertical (5 columns x 2)
    ASSERT_EQ(m.conns.size(), 22u);
    std::size_t c = 0;
    for (int i = 2; i <= 5; ++i)
        for (int l = 1; l <= 3; ++l, ++c) {
            const ConnRec& r = m.conns[c];
            const std::string what = rz_name(l, i - 1) + "-" + rz_name(l, i);
            EXPECT_EQ(r.n1, rz_name(l, i - 1));
            EXPECT_EQ(r.n2, rz_name(l, i));
            EXPECT_EQ(r.isot, "    1");
            expect_e104(r.d1, kD[i - 2], what + " d1");
            expect_e104(r.d2, kD[i - 1], what + " d2");
            expect_e104(r.area, kH[l - 1] * kA[i - 2], what + " area");  // H(L) * 2 pi RAD(I)
            EXPECT_TRUE(r.beta.blank) << what;
        }
    for (int i = 1; i <= 5; ++i)
        for (int l = 2; l <= 3; ++l, ++c) {
            const ConnRec& r = m.conns[c];
            const std::string what = rz_name(l - 1, i) + "-" + rz_name(l, i);
            EXPECT_EQ(r.n1, rz_name(l - 1, i));
            EXPECT_EQ(r.n2, rz_name(l, i));
            EXPECT_EQ(r.isot, "    3");
            expect_e104(r.d1, 0.5 * kH[l - 2], what + " d1");
            expect_e104(r.d2, 0.5 * kH[l - 1], what + " d2");
            expect_e104(r.area, kV[i - 1], what + " area");
            EXPECT_EQ(r.beta.text, "1.        ") << what;
        }
    EXPECT_EQ(m.end_of_connections, "     ");
    // the name table prints layer by layer whatever the file order
    EXPECT_NE(s.report.find("2-D R-Z MESH WITH NR*NLAY =    5 *   3  =  15 GRID BLOCKS"), std::string::npos);
    EXPECT_NE(s.report.find("  K =    2   A2  1 A2  2 A2  3 A2  4 A2  5\n"), std::string::npos) << s.report;
}

TEST(RadialMesh, LayerOrderedFileAndItsNameTable) {
    Session s("rz_kind2");
    ASSERT_EQ(run_input(s, radial_deck("RZ2DL")), -1) << s.report;
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 15u);
    std::size_t e = 0;
    for (int l = 1; l <= 3; ++l)
        for (int i = 1; i <= 5; ++i, ++e) {
            EXPECT_EQ(m.elems[e].name, rz_name(l, i));
            expect_e104(m.elems[e].vol, kH[l - 1] * kV[i - 1], rz_name(l, i));
        }
    // connections do not depend on the element order
    ASSERT_EQ(m.conns.size(), 22u);
    EXPECT_EQ(m.conns[0].n1 + m.conns[0].n2, "A1  1A1  2");
    EXPECT_EQ(m.conns[12].n1 + m.conns[12].n2, "A1  1A2  1");
    for (int k = 1; k <= 3; ++k) {
        std::string row = "  K =    " + std::to_string(k) + "  ";
        for (int i = 1; i <= 5; ++i) row += " " + rz_name(k, i);
        EXPECT_NE(s.report.find(row + "\n"), std::string::npos) << row;
    }
}

TEST(RadialMesh, EquidFromZeroAndSingleLayer) {
    // EQUID as the first sub-block starts at radius 0: radii 0.5, 1.0, 1.5
    Session s("rz_single_layer");
    std::string deck = "MESHM\nRZ2D\nEQUID\n" + count_record(3, {"0.5"}) + "\nLAYER\n" + count_record(1) + "\n" +
                       value_records({"3."}) + "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    EXPECT_EQ(msh.RAD(1), 0.5);
    EXPECT_EQ(msh.RAD(3), 1.5);
    MeshFile m = parse_mesh(mesh_path(s));
    EXPECT_EQ(m.header, "ELEME ---     2    0    3    0   0.50000     1.500");
    ASSERT_EQ(m.elems.size(), 2u);
    // V(1) = pi*(1 - 0.25) = 2.3561944875; one layer is top and bottom at once
    expect_e104(m.elems[0].vol, 3.0 * PI * 0.75, "volume");
    expect_e104(m.elems[0].hx, 2.0 * PI * 0.75, "heat-exchange area");
    expect_e104(m.elems[0].z, -1.5, "z");
    // V(2) = pi*(2.25 - 1) = 3.9269908125
    expect_e104(m.elems[1].hx, 2.0 * PI * 1.25, "heat-exchange area");
    // one radial connection, no vertical one
    ASSERT_EQ(m.conns.size(), 1u);
    EXPECT_EQ(m.conns[0].n1 + m.conns[0].n2, "A1  1A1  2");
    expect_e104(m.conns[0].area, 3.0 * 2.0 * PI * 1.0, "area");  // H * 2 pi RAD(2)
}

TEST(RadialMesh, NegativeThicknessGivesAZeroVolumeLayer) {
    Session s("rz_negative_layer");
    std::string deck = "MESHM\nRZ2DL\nRADII\n" + count_record(3) + "\n" + value_records({"1.", "2.", "3."}) + "LAYER\n" +
                       count_record(2) + "\n" + value_records({"5.", "-1."}) + "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 4u);
    EXPECT_EQ(m.elems[2].name, "A2  1");
    EXPECT_EQ(m.elems[2].vol.value, 0.0);
    EXPECT_FALSE(m.elems[2].vol.blank);
    // Z(2) = -2.5 - (5 + 0)/2 = -5
    expect_e104(m.elems[2].z, -5.0, "z");
}

TEST(RadialMesh, LogarWithEqualIncrementsNeedsNoIteration) {
    // one radius 1, LOGAR N = 4 to RLOG = 4 with DR = 0.75: AR = (4 - 1)/0.75 = 4 = N,
    // so AM = 1 and RAT = 1: radii 1.75, 2.5, 3.25, 4
    Session s("rz_rat_one");
    std::string deck = "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"1."}) + "LOGAR\n" +
                       count_record(4, {"4.", "0.75"}) + "\nLAYER\n" + count_record(1) + "\n" + value_records({"1."}) +
                       "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    EXPECT_NE(s.report.find("       AFTER   0 ITERATIONS FOUND INCREMENT FACTOR RAT =0.10000000E+01"), std::string::npos)
        << s.report;
    for (int j = 1; j <= 5; ++j) EXPECT_DOUBLE_EQ(msh.RAD(j), 1.0 + 0.75 * (j - 1));
}

TEST(RadialMesh, LogarSearchCountsItsIterations) {
    // one radius 1 m, LOGAR with DR = 1 m, so AR = RLOG - 1; the iteration
    // count shows which bracket and which midpoint the search used
    struct Case {
        long n;
        const char* rlog;
        const char* found;
        const char* what;
    };
    const Case cases[] = {
        {2, "8.", "AFTER  35 ITERATIONS FOUND INCREMENT FACTOR RAT =0.21925824E+01",
         "AR = 7 > N: bracket [1, sqrt 8], geometric mean while 2 XL < XR (34 with arithmetic means only)"},
        {1, "3.", "AFTER  34 ITERATIONS FOUND INCREMENT FACTOR RAT =0.20000000E+01",
         "AR = 2 > N: upper end AM = 2, not (1 + AR)^(1/N) = 3 (35)"},
        {10, "6.", "AFTER  32 ITERATIONS FOUND INCREMENT FACTOR RAT =0.86882170E+00",
         "AR = 5 < N: lower end AR/(1 + AR), not AM = 0.5 (34)"},
        {10, "10.5", "AFTER  30 ITERATIONS FOUND INCREMENT FACTOR RAT =0.99065176E+00",
         "AR = 9.5 < N: lower end AM = 0.95, not AR/(1 + AR) (31)"},
    };
    for (const auto& c : cases) {
        Session s("rz_rat_count");
        std::string deck = "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"1."}) + "LOGAR\n" +
                           count_record(c.n, {c.rlog, "1."}) + "\nLAYER\n" + count_record(1) + "\n" + value_records({"1."}) +
                           "\nENDFI\n";
        ASSERT_EQ(run_input(s, deck), -1) << c.what;
        EXPECT_NE(s.report.find(std::string("\n       ") + c.found + "\n"), std::string::npos) << c.what << "\n" << s.report;
        EXPECT_NEAR(msh.RAD(msh.NRAD), std::strtod(c.rlog, nullptr), 1e-8) << c.what;
    }
}

TEST(RadialMesh, LogarFirstIncrementIsAlreadyScaled) {
    // one radius 1, LOGAR N = 1, RLOG = 3, DR = 1: AR = 2, AM = 2, RAT solves
    // RAT*(RAT - 1)/(RAT - 1) = RAT = 2, so RAD(2) = 1 + 1*2 = 3
    Session s("rz_rat_two");
    std::string deck = "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"1."}) + "LOGAR\n" +
                       count_record(1, {"3.", "1."}) + "\nLAYER\n" + count_record(1) + "\n" + value_records({"1."}) +
                       "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1) << s.report;
    EXPECT_NEAR(msh.RAD(2), 3.0, 1e-8);
}

TEST(RadialMesh, LogarSearchFailureStops) {
    // RLOG below the last radius by one increment: AR = (1 - 2)/1 = -1, which
    // no sum of growing increments reaches; the search would bracket the
    // factor in [-1, 1], which has no real geometric mean, and iterate on NaN.
    // It is rejected before it starts.
    Session s("rz_rat_fail");
    std::string deck = "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"2."}) + "LOGAR\n" +
                       count_record(1, {"1.", "1."}) + "\nLAYER\n" + count_record(1) + "\n" + value_records({"1."}) +
                       "\nENDFI\n";
    EXPECT_EQ(run_input(s, deck), 1);
    EXPECT_NE(s.report.find("BLOCK *LOGAR*: NO INCREMENT FACTOR LEADS FROM RADIUS 2.00000E+00 TO RLOG = 1.00000E+00 IN "
                            "INCREMENTS STARTING FROM DR = 1.00000E+00: (RLOG - RADIUS)/DR = -1.00000E+00 IS NOT A FINITE "
                            "NUMBER OF ZERO OR MORE"),
              std::string::npos)
        << s.report;
    EXPECT_EQ(s.report.find("FIND APPROPRIATE FACTOR"), std::string::npos);
    EXPECT_EQ(s.report.find(" AT ITERATION"), std::string::npos);
}

struct BadDeck {
    const char* what;
    std::string deck;
    const char* message;
};

TEST(RadialMesh, InvalidInputStopsWithAMessage) {
    const std::string layer1 = "LAYER\n" + count_record(1) + "\n" + value_records({"1."});
    const BadDeck cases[] = {
        {"unknown mesh-maker label", "MESHM\nRZ2X\n", " MESHMAKER HAS READ UNKNOWN BLOCK LABEL RZ2X   ---  STOP EXECUTION"},
        {"unknown radial sub-block", "MESHM\nRZ2D\nRADIU\n", " HAVE READ UNKNOWN BLOCK LABEL RADIU  ---  STOP EXECUTION"},
        {"LOGAR without any increment", "MESHM\nRZ2D\nLOGAR\n" + count_record(3, {"10."}) + "\n",
         "BLOCK *LOGAR* GIVES NO FIRST INCREMENT DR"},
        {"LOGAR without radii to add", "MESHM\nRZ2D\nLOGAR\n" + count_record(0, {"10.", "1."}) + "\n",
         "BLOCK *LOGAR* MUST GIVE AT LEAST ONE RADIUS"},
        {"negative count", "MESHM\nRZ2D\nEQUID\n" + count_record(-2, {"1."}) + "\n",
         "BLOCK *EQUID* GIVES A NEGATIVE NUMBER OF RADII"},
        {"a single radius", "MESHM\nRZ2D\nRADII\n" + count_record(1) + "\n" + value_records({"1."}) + layer1,
         "AN R-Z MESH NEEDS AT LEAST TWO RADII"},
        {"no layer", "MESHM\nRZ2D\nEQUID\n" + count_record(2, {"1."}) + "\nLAYER\n" + count_record(0) + "\n",
         "BLOCK *LAYER* MUST GIVE AT LEAST ONE LAYER"},
        // names: layer characters NA(10..35) x NA(1..35) give 26*35 = 910 layers
        {"911 layers", "MESHM\nRZ2D\nEQUID\n" + count_record(2, {"1."}) + "\nLAYER\n" + count_record(911) + "\n",
         "BLOCK *LAYER* GIVES     911 LAYERS; AT MOST 910 LAYERS CAN BE NAMED"},
        // names: hundreds digit NA(1..35) gives columns up to 3599, i.e. 3600 radii
        {"3601 radii", "MESHM\nRZ2D\nEQUID\n" + count_record(3000, {"1."}) + "\nEQUID\n" + count_record(601, {"1."}) + "\n",
         "BLOCK *EQUID* BRINGS THE RADIAL MESH TO    3601 RADII; AT MOST 3600 RADII (3599 RADIAL GRID BLOCKS) CAN BE NAMED"},
    };
    for (const auto& c : cases) {
        Session s("rz_bad");
        EXPECT_EQ(run_input(s, c.deck), 1) << c.what;
        EXPECT_NE(s.report.find(c.message), std::string::npos) << c.what << "\n" << s.report;
    }
}

TEST(RadialMesh, NameSchemeBeyondNinetyNineColumnsAndThirtyFiveLayers) {
    // 124 radii 1..124 m (123 columns), 12 layers: column 123 of layer 12 is AC123
    {
        Session s("rz_names_columns");
        std::string deck = "MESHM\nRZ2DL\nEQUID\n" + count_record(124, {"1."}) + "\nLAYER\n" + count_record(12) + "\n" +
                           value_records(std::vector<std::string>(12, "1.")) + "\nENDFI\n";
        ASSERT_EQ(run_input(s, deck), -1) << s.report.substr(s.report.size() > 3000 ? s.report.size() - 3000 : 0);
        MeshFile m = parse_mesh(mesh_path(s));
        ASSERT_EQ(m.elems.size(), 123u * 12u);
        EXPECT_EQ(m.elems[98].name, "A1 99");
        EXPECT_EQ(m.elems[99].name, "A11 0");   // column 100: hundreds digit 1, then 0
        EXPECT_EQ(m.elems[122].name, "A1123");
        EXPECT_EQ(m.elems[11 * 123 + 122].name, "AC123");
        // V(123) = pi*(124^2 - 123^2) = pi*247
        expect_e104(m.elems[11 * 123 + 122].vol, PI * 247.0, "AC123 volume");
        // continuation lines of the name table carry 20 names after 12 blanks
        EXPECT_NE(s.report.find("\n             AC 21 AC 22"), std::string::npos);
        EXPECT_NE(s.report.find(" AC121 AC122 AC123\n"), std::string::npos);
    }
    // layers 35 and 36 are AZ and B1
    {
        Session s("rz_names_layers");
        std::string deck = "MESHM\nRZ2D\nEQUID\n" + count_record(2, {"1."}) + "\nLAYER\n" + count_record(36) + "\n" +
                           value_records(std::vector<std::string>(36, "1.")) + "\nENDFI\n";
        ASSERT_EQ(run_input(s, deck), -1);
        MeshFile m = parse_mesh(mesh_path(s));
        ASSERT_EQ(m.elems.size(), 36u);
        EXPECT_EQ(m.elems[34].name, "AZ  1");
        EXPECT_EQ(m.elems[35].name, "B1  1");
        EXPECT_EQ(m.conns.back().n1 + m.conns.back().n2, "AZ  1B1  1");
    }
}

TEST(RadialMesh, LargestNameableMeshIsWrittenWithItsTable) {
    // 3600 radii give 3599 columns, the last named A1Z99: more blocks than
    // the default element capacity, written and printed in full
    Session s("rz_names_largest");
    std::string deck = "MESHM\nRZ2D\nEQUID\n" + count_record(3600, {"1."}) + "\nLAYER\n" + count_record(1) + "\n" +
                       value_records({"1."}) + "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1);
    MeshFile m = parse_mesh(mesh_path(s));
    ASSERT_EQ(m.elems.size(), 3599u);
    EXPECT_EQ(m.elems.back().name, "A1Z99");
    EXPECT_EQ(m.conns.size(), 3598u);
    EXPECT_EQ(s.report.find("WWWWW WARNING WWWWW: THE MESH HAS"), std::string::npos);
    EXPECT_NE(s.report.find("   COLUMN I =  1"), std::string::npos);
    // the last line of the table: columns 3581..3599 of layer 1
    EXPECT_NE(s.report.find(" A1Z81 A1Z82"), std::string::npos);
    EXPECT_NE(s.report.find(" A1Z98 A1Z99\n"), std::string::npos);
}

TEST(MeshMaker, BannersVersionRecordsAndPatty) {
    Session s("meshm_banners");
    std::string deck = "MESHM\nPATTY\nRZ2D\nEQUID\n" + count_record(2, {"1."}) + "\nLAYER\n" + count_record(1) + "\n" +
                       value_records({"1."}) + "\nENDFI\n";
    ASSERT_EQ(run_input(s, deck), -1);
    const std::string stars(131, '*');
    EXPECT_NE(s.report.find("\f\n " + stars + "\n *                    MESHMAKER - RZ2D: GENERATE 2-D R-Z MESH" +
                            std::string(70, ' ') + "*\n " + stars + "\n"),
              std::string::npos);
    EXPECT_NE(s.report.find("\n " + stars + "\n\n MESH GENERATION COMPLETE --- EXIT FROM MODULE *MESHMAKER*\n\n"),
              std::string::npos);
    EXPECT_NE(s.report.find("\n WRITE FILE *MESH* FROM INPUT DATA\n"), std::string::npos);
    const std::string vers = qxtest::read_file(s.dir + "/VERS");
    EXPECT_NE(vers.find("      MESHM    1.0      24 MAY       1990      EXECUTIVE ROUTINE FOR INTERNAL MESH GENERATION"),
              std::string::npos);
    EXPECT_NE(vers.find("      RZ2D     1.0      11 FEBRUARY  1992      CALCULATE 2-D R-Z MESH FROM INPUT DATA"),
              std::string::npos);
    EXPECT_NE(vers.find("      WRZ2D    1.01     12 January   1995      WRITE DATA FOR 2-D R-Z MESH ON FILE *MESH*"),
              std::string::npos);
    EXPECT_NE(vers.find("      PRZ2D    1.0      27 MARCH     1991      MAKE STRUCTURED PRINTOUT OF 2-D R-Z MESH"),
              std::string::npos);
    EXPECT_EQ(reg.calls[int(Routine::MESHM)], 1);
}

TEST(MeshMaker, ExampleDecksRunToANormalEnd) {
    for (const char* name : {"radial", "minc"}) {
        const std::string deck = qxtest::read_file(std::string(QX_SOURCE_DIR) + "/examples/" + name + ".in");
        ASSERT_FALSE(deck.empty()) << name;
        auto r = qxtest::run_deck(deck, qxtest::scratch_dir(std::string("example_") + name));
        EXPECT_EQ(r.status, 0) << name << "\n" << r.report << r.errors;
        EXPECT_NE(r.report.find("MESH GENERATION COMPLETE"), std::string::npos) << name;
        EXPECT_TRUE(qxtest::file_exists(r.dir + (std::string(name) == "minc" ? "/MINC" : "/MESH")));
    }
}

}  // namespace
