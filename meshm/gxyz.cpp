/*
 * Generates a Cartesian mesh from direction records and writes its elements and connections to the
 * MESH unit, then prints a map of the block names. GXYZ collects the increments in msh, checks
 * that the blocks can be named and that their geometry is finite, and only then begins the file.
 * Block names are computed from the indices and the mesh dimensions, so the counts must be final
 * before the first name is made. Elements are written with K running fastest, then J, then I, and
 * PCAR relies on that order to find a name from its indices.
 */
#include "meshm/gxyz.h"

#include <cmath>

#include "meshm/names.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

// The constant sets the slope factors of the Y and Z connections: at DEG = 90 the cosine comes out
// near 1.8E-9 instead of 0.
constexpr double PI = 3.14159265;

const Layout L_VALUES("(8E10.4)");

// Name ranges of the first character: 99 blocks along X, 35 along Y and Z.
constexpr i64 NXRANGE = 99;

struct XyzName {
    char c1, c2, c3;
    i64 number;
    Text<5> name() const {
        const char prefix[3] = {c1, c2, c3};
        return element_name(std::string_view(prefix, 3), number);
    }
};

XyzName xyz_name(i64 i, i64 j, i64 k) {
    const i64 ny35 = (msh.NY - 1) / NNA, nz35 = (msh.NZ - 1) / NNA;
    const i64 b = ((i - 1) / NXRANGE) * (ny35 + 1) * (nz35 + 1) + ((j - 1) / NNA) * (nz35 + 1) + (k - 1) / NNA;
    return {NA(10 + b), NA((k - 1) % NNA + 1), NA((j - 1) % NNA + 1), (i - 1) % NXRANGE + 1};
}

// Appends the increments of one direction record to its axis.
template <i64 N>
void add_increments(Arr1<double, N>& delta, i64& count, i64 n, double del, const char* axis) {
    static const Layout L_NEG("('DIRECTION ',A2,' GIVES A NEGATIVE NUMBER OF INCREMENTS')");
    static const Layout L_MANY(
        "('DIRECTION ',A2,' BRINGS THE MESH TO',I8,' INCREMENTS; AT MOST',I5,' CAN BE NAMED ALONG THIS AXIS')");
    if (n < 0) fatal_input(U_IN, wr_text(L_NEG, axis));
    // N is the capacity of the axis array, so this test has to come before the first store.
    if (count + n > N) fatal_input(U_IN, wr_text(L_MANY, axis, count + n, N));
    // A zero increment means that n separate values follow in the input, eight to a record;
    // otherwise del is repeated n times. Ten increments of 5 followed by a record with n = 3 and
    // del = 0 fill entries 1 to 10 with 5 and read entries 11 to 13.
    if (del == 0) {
        if (n > 0) rd(U_IN, L_VALUES, run(delta, count + 1, n));
    } else {
        for (i64 m = 1; m <= n; ++m) delta(count + m) = del;
    }
    count += n;
}

// The element names of an NX*NY*NZ mesh use 26 first characters (A..Z), each
// for a range of 99 X-, 35 Y- and 35 Z-indices.
void check_names() {
    static const Layout L_EMPTY(
        "(' ***** CARTESIAN MESH WITH NX*NY*NZ =',I5,' *',I5,' *',I5,': EVERY AXIS NEEDS AT LEAST ONE',"
        "' INCREMENT --- STOP EXECUTION *****')");
    static const Layout L_NAMES(
        "(' ***** CARTESIAN MESH WITH NX*NY*NZ =',I5,' *',I5,' *',I5,' NEEDS',I6,' NAME RANGES OF 99*35*35',"
        "' BLOCKS; THE ELEMENT NAMES CAN EXPRESS AT MOST',I3,/,' ***** (NX/99 ROUNDED UP) * (NY/35 ROUNDED UP) *',"
        "' (NZ/35 ROUNDED UP) MUST NOT EXCEED 26 --- STOP EXECUTION *****')");
    // At least one increment per axis is a precondition of centres, which reads delta(1)
    // unconditionally.
    if (msh.NX < 1 || msh.NY < 1 || msh.NZ < 1) fatal_error(wr_text(L_EMPTY, msh.NX, msh.NY, msh.NZ));
    // A mesh of 100 * 36 * 10 blocks needs 2 * 2 * 1 = 4 ranges. The limit of 26 keeps b in
    // xyz_name at 25 or less, so that NA(10 + b) never goes past entry 35.
    const i64 ranges = ((msh.NX - 1) / NXRANGE + 1) * ((msh.NY - 1) / NNA + 1) * ((msh.NZ - 1) / NNA + 1);
    if (ranges > NNA - 9) fatal_error(wr_text(L_NAMES, msh.NX, msh.NY, msh.NZ, ranges, NNA - 9));
}

template <i64 N>
void print_increments(const Layout& f, const Arr1<double, N>& delta, i64 n) {
    Writer w(U_OUT, f);
    w << n;
    // Headings for columns 1 to 9; the format itself supplies the two-digit 10.
    for (char c = '1'; c <= '9'; ++c) w << c;
    for (i64 m = 1; m <= n; ++m) w << delta(m);
}

// Cell centres along an axis; downward (negative) for Z.
template <i64 N>
void centres(const Arr1<double, N>& delta, i64 n, double sign, Arr1<double, N>& c) {
    // The first centre lies half an increment from the origin, and each later one half of both
    // adjoining increments further on. Increments 10, 20, 30 give 5, 20, 45, or -5, -20, -45 with
    // sign = -1.
    c(1) = sign * 0.5 * delta(1);
    for (i64 m = 2; m <= n; ++m) c(m) = c(m - 1) + sign * 0.5 * (delta(m - 1) + delta(m));
}

// A value that the element or connection records of block (i, j, k) will
// hold must be a number.
void check_block(const char* what, i64 i, i64 j, i64 k, double v) {
    static const Layout L_BAD(
        "(' ***** BLOCK *XYZ*: THE ',A,' OF GRID BLOCK *',A5,'* (I, J, K =',I4,',',I4,',',I4,') IS ',A,"
        "', NOT A FINITE NUMBER --- STOP EXECUTION *****')");
    // Finite increments can still overflow when multiplied, so the test is made on the derived
    // value. The name is built only for the report.
    if (!std::isfinite(v)) fatal_report(L_BAD, what, xyz_name(i, j, k).name(), i, j, k, number_text(v));
}

// Volumes, face areas and cell centres of every block.
void check_geometry(const Arr1<double, MNXINC>& xc, const Arr1<double, MNYZINC>& yc, const Arr1<double, MNYZINC>& zc) {
    for (i64 i = 1; i <= msh.NX; ++i)
        for (i64 j = 1; j <= msh.NY; ++j)
            for (i64 k = 1; k <= msh.NZ; ++k) {
                // computed as the records compute them
                const double dx = msh.DELTAX(i), dy = msh.DELTAY(j), dz = msh.DELTAZ(k), face = dx * dy;
                // The order of the factors matters: with dx = dy = 1E200 and dz = 1E-200, face
                // already overflows although another order would not.
                check_block("VOLUME", i, j, k, face * dz);
                // Twice the face is the largest exchange area a block can get, reached when NZ = 1
                // and its top and bottom both count.
                check_block("HEAT-EXCHANGE AREA", i, j, k, face + face);
                check_block("Y-Z FACE AREA", i, j, k, dy * dz);
                check_block("Z-X FACE AREA", i, j, k, dz * dx);
                check_block("X COORDINATE", i, j, k, xc(i));
                check_block("Y COORDINATE", i, j, k, yc(j));
                check_block("Z COORDINATE", i, j, k, zc(k));
            }
}

}  // namespace

void GXYZ() {
    static const Layout L_VERS("(/,6X,'GXYZ     1.0      16 June      1999',6X,'GENERATE 1, 2, OR 3-D CARTESIAN MESH')");
    static const Layout L_DIRECTION("(A2,3X,I5,E10.4)");
    static const Layout L_HEAD(
        "(/,' GENERATE CARTESIAN MESH WITH NX*NY*NZ = ',I4,' *',I4,' *',I4,'  =  ',I5,'  GRID BLOCKS',/,1X,131('*'),/,/,"
        "'   THE X-AXIS IS HORIZONTAL; THE Y-AXIS IS ROTATED BY ',E10.4,' DEGREES AGAINST THE HORIZONTAL',/,/,"
        "'   THE GRID INCREMENTS ARE AS FOLLOWS')");
    static const Layout L_DX(
        "(/,/,'   DELTA-X  (',I4,' INCREMENTS)',/,/,13X,9(A1,10X),'10',/,/,1(10X,10(1X,E10.4)))");
    static const Layout L_DY(
        "(/,/,'   DELTA-Y  (',I4,' INCREMENTS)',/,/,13X,9(A1,10X),'10',/,/,1(10X,10(1X,E10.4)))");
    static const Layout L_DZ(
        "(/,/,'   DELTA-Z  (',I4,' INCREMENTS)',/,/,13X,9(A1,10X),'10',/,/,1(10X,10(1X,E10.4)))");
    static const Layout L_RULE("(/,' ',131('*'))");
    static const Layout L_WORD("(A)");
    const Text<5> material("    1");
    announce(Routine::GXYZ, L_VERS);

    rewind_unit(U_MESH);
    rd(U_IN, L_VALUES, msh.DEG);
    // add_increments appends to these counts, so they must start from zero.
    msh.NX = msh.NY = msh.NZ = 0;
    for (;;) {
        Text<2> word;
        i64 n = 0;
        double del = 0;
        rd(U_IN, L_DIRECTION, word, n, del);
        // Records for one axis may be repeated or mixed with those of the others; each extends its
        // own axis. The first record with another word, blank included, ends the list and is
        // consumed.
        if (word == "NX")
            add_increments(msh.DELTAX, msh.NX, n, del, "NX");
        else if (word == "NY")
            add_increments(msh.DELTAY, msh.NY, n, del, "NY");
        else if (word == "NZ")
            add_increments(msh.DELTAZ, msh.NZ, n, del, "NZ");
        else
            break;
    }
    // Must come before centres and xyz_name, which depend on nonempty axes and on a nameable mesh.
    check_names();
    const i64 nx = msh.NX, ny = msh.NY, nz = msh.NZ;

    wr(U_OUT, L_HEAD, nx, ny, nz, nx * ny * nz, msh.DEG);
    print_increments(L_DX, msh.DELTAX, nx);
    print_increments(L_DY, msh.DELTAY, ny);
    print_increments(L_DZ, msh.DELTAZ, nz);
    wr(U_OUT, L_RULE);

    // DEG tilts the Y-axis against the horizontal: at 0 the Y connections get factor 0 and the Z
    // connections 1.
    const double theta = msh.DEG * PI / 180.0;
    const double betay = std::sin(theta), betaz = std::cos(theta);

    Arr1<double, MNXINC> xc;
    Arr1<double, MNYZINC> yc, zc;
    centres(msh.DELTAX, nx, 1.0, xc);
    centres(msh.DELTAY, ny, 1.0, yc);
    centres(msh.DELTAZ, nz, -1.0, zc);
    // Done before the new MESH is begun, so a value that is not finite is reported before a record
    // is written.
    check_geometry(xc, yc, zc);

    // the earlier MESH stays until the whole deck has been read (INPUT)
    begin_unit_file(U_MESH);
    wr(U_MESH, L_WORD, "ELEME");
    i64 written = 0;  // elements, then connections: a signal is looked for now and then
    // This nesting fixes the element order: block (i, j, k) is record ((i - 1) * ny + j - 1) * nz
    // + k, the formula PCAR uses.
    for (i64 i = 1; i <= nx; ++i)
        for (i64 j = 1; j <= ny; ++j)
            for (i64 k = 1; k <= nz; ++k) {
                if (stop_due(++written)) stop_before_cycle();
                const XyzName n = xyz_name(i, j, k);
                const double face = msh.DELTAX(i) * msh.DELTAY(j);
                // Only the top and bottom layers have an exchange area; with nz = 1 the single
                // layer gets both faces, 2 * face.
                const double hx = (k == 1 ? face : 0.0) + (k == nz ? face : 0.0);
                write_mesh_element(U_MESH, n.name(), material, {face * msh.DELTAZ(k), hx, blank_field(), xc(i), yc(j), zc(k)});
            }
    write_section_end(U_MESH);

    wr(U_MESH, L_WORD, "CONNE");
    // Each block is joined only to its next neighbour along each axis, so a pair is written once
    // and the last block of an axis adds none. A 3 * 2 * 1 mesh gives 4 X, 3 Y and no Z
    // connections.
    for (i64 i = 1; i <= nx; ++i)
        for (i64 j = 1; j <= ny; ++j)
            for (i64 k = 1; k <= nz; ++k) {
                if (stop_due(++written)) stop_before_cycle();
                const XyzName a = xyz_name(i, j, k);
                if (i < nx) {
                    const XyzName b = xyz_name(i + 1, j, k);
                    // The values are the distances from both centres to the shared face, then its
                    // area. The X-axis is horizontal, so no slope factor follows as it does for Y
                    // and Z.
                    write_mesh_connection(U_MESH, a.name(), b.name(), 1,
                                          {0.5 * msh.DELTAX(i), 0.5 * msh.DELTAX(i + 1), msh.DELTAY(j) * msh.DELTAZ(k)});
                }
                if (j < ny) {
                    const XyzName b = xyz_name(i, j + 1, k);
                    write_mesh_connection(U_MESH, a.name(), b.name(), 2,
                                          {0.5 * msh.DELTAY(j), 0.5 * msh.DELTAY(j + 1), msh.DELTAZ(k) * msh.DELTAX(i), betay});
                }
                if (k < nz) {
                    const XyzName b = xyz_name(i, j, k + 1);
                    write_mesh_connection(U_MESH, a.name(), b.name(), 3,
                                          {0.5 * msh.DELTAZ(k), 0.5 * msh.DELTAZ(k + 1), msh.DELTAX(i) * msh.DELTAY(j), betaz});
                }
            }
    write_section_end(U_MESH);
    // the new version takes the place of the earlier file once the whole
    // deck has been read (INPUT)

    read_back_names(nx * ny * nz);
    // PCAR takes the names from msh.NAMES instead of computing them, so it runs after the
    // read-back.
    PCAR(nx, ny, nz);
}

void PCAR(i64 nx, i64 ny, i64 nz) {
    static const Layout L_VERS("(6X,'PCAR     1.0      25 MARCH     1991',6X,'MAKE STRUCTURED PRINTOUT OF CARTESIAN MESH')");
    static const Layout L_HEAD(
        "(A1,/,' ',131('*'),/,' *',20X,'CARTESIAN MESH WITH NX*NY*NZ = ',I4,' *',I4,' *',I4,'  GRID BLOCKS',49X,'*',/,"
        "' ',131('*'))");
    static const Layout L_BOX1(
        "(' *',129X,'*',/,' *',20X,'THE MESH WILL BE PRINTED AS SLICES FOR ',A1,' = 1 TO ',A1,' = ',A2,' =',I4,49X,'*')");
    static const Layout L_BOX2(
        "(' *',129X,'*',/,' *',20X,'IN EACH MESH SLICE, ROWS WILL GO FROM  ',A1,' = 1 TO ',A1,' = ',A2,' =',I4,49X,'*')");
    static const Layout L_BOX3(
        "(' *',129X,'*',/,' *',20X,'IN EACH ROW, COLUMNS WILL GO FROM      ',A1,' = 1 TO ',A1,' = ',A2,' =',I4,49X,'*',/,"
        "' *',129X,'*')");
    static const Layout L_SLICE("(' ',131('*'),/,/,' SLICE WITH ',A1,' =',I4,/)");
    static const Layout L_COLUMNS(
        "('   COLUMN ',A1,' =  1     2     3     4     5     6     ','7     8     9    10    11    12    13    14    15    16    17  ',"
        "'  18    19    20',/,' ROWS')");
    static const Layout L_ROW("('  ',A1,' = ',I4,2X,20(1X,A5),/,1(12X,20(1X,A5)))");
    announce(Routine::PCAR, L_VERS);

    // axis 0 = I (X), 1 = J (Y), 2 = K (Z): slices over the smallest
    // dimension, rows over the middle one, columns over the largest; of the
    // orientations that hold, the last one tested wins
    static const int kOrient[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    static const char kLetter[3] = {'I', 'J', 'K'};
    static const char* const kCountName[3] = {"NX", "NY", "NZ"};
    const i64 count[3] = {nx, ny, nz};
    int orient = 0;
    // Sorted counts always satisfy at least one orientation, and ties go to the later entry. For
    // 10 * 1 * 10 blocks entries 2 and 3 both hold, and entry 3 gives slices over J, rows over K
    // and columns over I.
    for (int c = 0; c < 6; ++c) {
        const int s = kOrient[c][0], r = kOrient[c][1], col = kOrient[c][2];
        if (count[s] <= count[r] && count[r] <= count[col]) orient = c;
    }
    const int s = kOrient[orient][0], r = kOrient[orient][1], col = kOrient[orient][2];

    wr(U_OUT, L_HEAD, FORM_FEED, nx, ny, nz);
    wr(U_OUT, L_BOX1, kLetter[s], kLetter[s], kCountName[s], count[s]);
    wr(U_OUT, L_BOX2, kLetter[r], kLetter[r], kCountName[r], count[r]);
    wr(U_OUT, L_BOX3, kLetter[col], kLetter[col], kCountName[col], count[col]);
    // With fewer names held than blocks, the lookup below would run past them; only the heading is
    // printed then.
    if (msh.NNAMES < nx * ny * nz) {
        name_table_skipped(nx * ny * nz);
        return;
    }
    for (i64 is = 1; is <= count[s]; ++is) {
        wr(U_OUT, L_SLICE, kLetter[s], is);
        wr(U_OUT, L_COLUMNS, kLetter[col]);
        for (i64 ir = 1; ir <= count[r]; ++ir) {
            // One Writer spans the whole row, letting the format break it after every 20 names: 45
            // columns print as lines of 20, 20 and 5.
            Writer w(U_OUT, L_ROW);
            w << kLetter[r] << ir;
            for (i64 ic = 1; ic <= count[col]; ++ic) {
                // Loop counters go back to their I, J, K places before the lookup. In the 10 * 1 *
                // 10 mesh, is = 1, ir = 3, ic = 4 mean block (4, 1, 3), name (3 * 1 + 0) * 10 + 3
                // = 33.
                i64 idx[3];
                idx[s] = is;
                idx[r] = ir;
                idx[col] = ic;
                w << msh.NAMES(((idx[0] - 1) * ny + (idx[1] - 1)) * nz + idx[2]);
            }
        }
    }
}

}  // namespace qx
