/*
 * Builds a two-dimensional R-Z mesh and writes it to MESH. RZ2D appends radii to msh.RAD from one
 * sub-block after another until the LAYER block closes the input, computes the ring geometry and
 * starts MESH with its header. WRZ2D then adds elements and connections from that geometry, reads
 * the names back and has PRZ2D print them as a table of layers against columns. The steps share
 * msh and the position of the MESH unit, so WRZ2D must follow RZ2D directly.
 */
#include "meshm/rz2d.h"

#include <algorithm>
#include <cmath>

#include "meshm/names.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

// A longer value would shift the volumes and areas by about one part in 1e9.
constexpr double PI = 3.14159265;

const Layout L_LABEL("(A5)");
const Layout L_COUNT("(I5,5X,7E10.4)");
const Layout L_VALUES("(8E10.4)");

// Radius RAD(i), i = 0..NRAD; the radius before the first is 0.
double radius(i64 i) { return i == 0 ? 0.0 : msh.RAD(i); }

// x to the integer power n >= 0, by repeated squaring.
double ipow(double x, i64 n) {
    // For n = 5 the bits 101 pick x and x^4 while x is squared along the way; n = 0 leaves 1.
    double r = 1.0;
    while (n > 0) {
        if (n & 1) r *= x;
        x *= x;
        n >>= 1;
    }
    return r;
}

// A count read for a sub-block must not be negative, and the radii must fit
// the name scheme (3599 radial grid blocks at most).
void check_radii(i64 n, const char* block) {
    static const Layout L_NEG("('BLOCK *',A5,'* GIVES A NEGATIVE NUMBER OF RADII')");
    static const Layout L_MANY(
        "('BLOCK *',A5,'* BRINGS THE RADIAL MESH TO',I8,' RADII; AT MOST',I5,' RADII (',I4,"
        "' RADIAL GRID BLOCKS) CAN BE NAMED')");
    if (n < 0) fatal_input(U_IN, wr_text(L_NEG, block));
    // R radii bound R-1 blocks. The last column rz_name can name is 3599, where 3599/100 = 35 is
    // the end of the name sequence.
    if (msh.NRAD + n > MRADII) fatal_input(U_IN, wr_text(L_MANY, block, msh.NRAD + n, MRADII, MRADII - 1));
}

// The radii first..NRAD that a sub-block appended must be numbers.
void check_new_radii(i64 first, const char* block) {
    static const Layout L_BAD("('BLOCK *',A5,'* GIVES RADIUS',I5,' = ',A,', NOT A FINITE NUMBER')");
    // NRAD must already include the new radii, as the loop runs up to it. After an empty sub-block
    // first lies above NRAD and nothing is tested.
    for (i64 i = first; i <= msh.NRAD; ++i)
        if (!std::isfinite(msh.RAD(i))) fatal_input(U_IN, wr_text(L_BAD, block, i, number_text(msh.RAD(i))));
}

// A value of the annulus geometry computed from the radii and the layers.
void check_annulus(const char* what, i64 i, double v) {
    static const Layout L_BAD("('BLOCK *LAYER*: THE ',A,' OF RADIAL GRID BLOCK',I5,' IS ',A,', NOT A FINITE NUMBER')");
    if (!std::isfinite(v)) fatal_input(U_IN, wr_text(L_BAD, what, i, number_text(v)));
}
void check_block(const char* what, i64 i, i64 l, double v) {
    static const Layout L_BAD(
        "('BLOCK *LAYER*: THE ',A,' OF RADIAL GRID BLOCK',I5,' IN LAYER',I4,' IS ',A,', NOT A FINITE NUMBER')");
    if (!std::isfinite(v)) fatal_input(U_IN, wr_text(L_BAD, what, i, l, number_text(v)));
}

// LOGAR: n radii with geometrically growing increments, the last at rlog.
void logar(i64 n, double rlog, double dr) {
    static const Layout L_FIND("(/,' ***** FIND APPROPRIATE FACTOR FOR',' INCREASING RADIAL DISTANCES *****')");
    static const Layout L_ITER(
        "(' AT ITERATION',I3,'  XL=',E20.14,'  XR=',E20.14,'  XM=',E12.6,'  SMID=',E12.6,'  AM=',E12.6)");
    static const Layout L_FAIL("(' CONVERGENCE FAILURE IN SUBROUTINE RZ2D',/,' STOP EXECUTION')");
    static const Layout L_FOUND("(6X,' AFTER',I4,' ITERATIONS FOUND INCREMENT FACTOR',' RAT =',E14.8)");
    if (n < 1) fatal_input(U_IN, "BLOCK *LOGAR* MUST GIVE AT LEAST ONE RADIUS");
    // A DR of zero takes over the last increment in the list. With a single radius that is the
    // radius itself, since radius(0) is 0.
    if (dr == 0 && msh.NRAD >= 1) dr = radius(msh.NRAD) - radius(msh.NRAD - 1);
    // Tested again because the borrowed increment is 0 when the last two radii are equal, and DR
    // is a divisor below.
    if (dr == 0)
        fatal_input(U_IN, "BLOCK *LOGAR* GIVES NO FIRST INCREMENT DR, AND THERE IS NO EARLIER RADIAL INCREMENT TO TAKE");
    static const Layout L_NO_FACTOR(
        "('BLOCK *LOGAR*: NO INCREMENT FACTOR LEADS FROM RADIUS ',A,' TO RLOG = ',A,' IN INCREMENTS STARTING FROM DR = ',A,"
        "': (RLOG - RADIUS)/DR = ',A,' IS NOT A FINITE NUMBER OF ZERO OR MORE')");
    // The increments are DR*RAT, DR*RAT^2 up to DR*RAT^n, so the powers of RAT must add up to this
    // ratio. From radius 1 with DR = 1, n = 3 and RLOG = 15 the ratio is 14 and RAT is 2, giving
    // radii 3, 7 and 15.
    const double ar = (rlog - radius(msh.NRAD)) / dr;
    // the sum of n growing increments reaches every ratio of zero or more,
    // and nothing else
    if (!(ar >= 0.0) || !std::isfinite(ar))
        fatal_input(U_IN, wr_text(L_NO_FACTOR, number_text(radius(msh.NRAD)), number_text(rlog), number_text(dr), number_text(ar)));
    wr(U_OUT, L_FIND);
    const double am = ar / double(n);
    i64 iter = 0;
    double rat = 1.0;
    // With a ratio of exactly n the factor is 1, where the closed sum below would be 0/0. RAT then
    // stays 1 and 0 iterations are reported.
    if (am != 1.0) {
        double xl, xr;
        if (ar <= double(n)) {
            // Here the root is not above 1. The sum of powers is below x/(1-x) and at most n*x, so
            // the root cannot lie under AR/(1+AR) or AR/n.
            xl = std::max(ar / (1.0 + ar), am);
            xr = 1.0;
        } else {
            xl = 1.0;
            // Here the root is above 1. The sum is at least x^n and at least n*x, so neither bound
            // can fall below the root. A ratio of 14 with n = 3 gives the bracket 1 to 2.47.
            xr = std::min(std::pow(1.0 + ar, 1.0 / double(n)), am);
        }
        double xm = 0;
        for (iter = 1;; ++iter) {
            xm = 0.5 * (xl + xr);
            // A bracket wider than a factor of two is split at its geometric mean, which closes in
            // faster on small factors. For a ratio of 0 this gives 0, the sum is 0 and both ends
            // meet at a factor of 0.
            if (2.0 * xl < xr) xm = std::sqrt(xl * xr);
            const double smid = xm * (ipow(xm, n) - 1.0) / (xm - 1.0);
            if (iter == 1000) {
                fatal_error(wr_text(L_ITER, iter, xl, xr, xm, smid, ar) + "\n" + wr_text(L_FAIL));
            }
            if (xr - xl <= 1.0e-10 * xl) break;
            if (smid <= ar) xl = xm;
            if (smid >= ar) xr = xm;
        }
        rat = xm;
    }
    wr(U_OUT, L_FOUND, iter, rat);
    for (i64 j = 1; j <= n; ++j) {
        // DR is multiplied before use, so the first new increment is already DR*RAT. The last
        // radius is a running sum and meets RLOG only to the accuracy of RAT.
        dr *= rat;
        msh.RAD(msh.NRAD + j) = radius(msh.NRAD + j - 1) + dr;
    }
    msh.NRAD += n;
    msh.NLOG += n;
    check_new_radii(msh.NRAD - n + 1, "LOGAR");
}

// LAYER: the layer thicknesses, the annulus geometry, its printout and the
// MESH header.
void layer() {
    static const Layout L_GEOM(
        "(/,/,' * * * * * M E S H  G E O M E T R Y * * * * *',10X,'VOLUME AND AREA ARE GIVEN FOR HEIGHT = 1 METER',/,/,"
        "' ELEM     REL           RCON           D              V      ','       A',/)");
    static const Layout L_ROW("(' ',I4,5(2X,E12.5))");
    static const Layout L_WRITE("(/,' WRITE FILE *MESH* FROM INPUT DATA')");
    static const Layout L_HEADER("('ELEME --- ',4I5,F10.5,F10.3)");
    static const Layout L_MANY("('BLOCK *LAYER* GIVES',I8,' LAYERS; AT MOST',I4,' LAYERS CAN BE NAMED')");
    i64 nlay = 0;
    rd(U_IN, L_COUNT, nlay);
    if (nlay < 1) fatal_input(U_IN, "BLOCK *LAYER* MUST GIVE AT LEAST ONE LAYER");
    if (nlay > MLAYER) fatal_input(U_IN, wr_text(L_MANY, nlay, MLAYER));
    msh.NLAY = nlay;
    rd(U_IN, L_VALUES, run(msh.HLAY, 1, nlay));
    for (i64 l = 1; l <= nlay; ++l) {
        // A zero thickness repeats the layer above, and a negative one asks for a layer of zero
        // thickness. The input 10, 0, -1, 0 becomes 10, 10, 0, 0, because the last zero copies the
        // value already set to 0.
        if (l > 1 && msh.HLAY(l) == 0) msh.HLAY(l) = msh.HLAY(l - 1);
        if (msh.HLAY(l) < 0) msh.HLAY(l) = 0;
    }
    if (msh.NRAD < 2) fatal_input(U_IN, "AN R-Z MESH NEEDS AT LEAST TWO RADII (ONE RADIAL GRID BLOCK) BEFORE BLOCK *LAYER*");

    // RAD(1) is the inner boundary of the first column, so column i lies between RAD(i) and
    // RAD(i+1).
    msh.NR = msh.NRAD - 1;
    for (i64 i = 1; i <= msh.NR; ++i) {
        const double ri = msh.RAD(i), ro = msh.RAD(i + 1);
        msh.D(i) = 0.5 * (ro - ri);
        msh.REL(i) = ro - msh.D(i);
        // The factored form equals ro*ro - ri*ri but keeps its digits for thin rings. Radii 1 and
        // 3 give D = 1, REL = 2, V = 25.13 and A = 18.85.
        msh.V(i) = PI * (ro - ri) * (ri + ro);
        msh.A(i) = 2.0 * PI * ro;
        check_annulus("HALF-WIDTH D", i, msh.D(i));
        check_annulus("NODAL RADIUS REL", i, msh.REL(i));
        check_annulus("VOLUME PER METRE V", i, msh.V(i));
        check_annulus("OUTER AREA PER METRE A", i, msh.A(i));
    }
    // what the element and connection records of the mesh will hold
    double depth = 0;
    // These products can overflow even when thickness and ring values are finite. They are tested
    // before the new MESH is begun. The factor 2 covers a mesh of one layer, whose blocks have
    // both a top and a bottom face.
    for (i64 l = 1; l <= nlay; ++l) {
        depth += l == 1 ? 0.5 * msh.HLAY(1) : 0.5 * (msh.HLAY(l - 1) + msh.HLAY(l));
        for (i64 i = 1; i <= msh.NR; ++i) {
            check_block("VOLUME", i, l, msh.HLAY(l) * msh.V(i));
            check_block("HEAT-EXCHANGE AREA", i, l, 2.0 * msh.V(i));
            check_block("RADIAL INTERFACE AREA", i, l, msh.HLAY(l) * msh.A(i));
            check_block("DEPTH", i, l, depth);
        }
    }
    wr(U_OUT, L_GEOM);
    for (i64 i = 1; i <= msh.NR; ++i) wr(U_OUT, L_ROW, i, msh.REL(i), msh.RAD(i + 1), msh.D(i), msh.V(i), msh.A(i));

    rewind_unit(U_MESH);
    // the earlier MESH stays until the whole deck has been read (INPUT)
    begin_unit_file(U_MESH);
    wr(U_OUT, L_WRITE);
    wr(U_MESH, L_HEADER, msh.NR, msh.NRADII, msh.NEQU, msh.NLOG, msh.RAD(1), msh.RAD(msh.NR + 1));
}

// The name of the block in layer l and radial column i.
struct RzName {
    char c1, c2, c3;
    i64 number;
    Text<5> name() const {
        const char prefix[3] = {c1, c2, c3};
        return element_name(std::string_view(prefix, 3), number);
    }
};
RzName rz_name(i64 l, i64 i) {
    // Layer 1 gives "A1" and layer 37 gives "B2", as 36/35 = 1 and 36%35 = 1. Column 205 adds '2'
    // and the number 5, while columns below 100 have a blank in third place.
    return {NA(10 + (l - 1) / NNA), NA((l - 1) % NNA + 1), i >= 100 ? NA(i / 100) : ' ', i % 100};
}

}  // namespace

void RZ2D() {
    static const Layout L_VERS("(6X,'RZ2D     1.0      11 FEBRUARY  1992',6X,'CALCULATE 2-D R-Z MESH FROM INPUT DATA')");
    static const Layout L_UNKNOWN("(' HAVE READ UNKNOWN BLOCK LABEL ',A5,'  ---  STOP',' EXECUTION')");
    announce(Routine::RZ2D, L_VERS);
    // Each R-Z mesh starts with an empty list. The three counters record which kind of sub-block
    // supplied the radii, for the header of MESH.
    msh.NRAD = 0;
    msh.NRADII = msh.NEQU = msh.NLOG = 0;
    for (;;) {
        Text<5> label;
        rd(U_IN, L_LABEL, label);
        if (label == "RADII") {
            i64 n = 0;
            rd(U_IN, L_COUNT, n);
            check_radii(n, "RADII");
            if (n > 0) rd(U_IN, L_VALUES, run(msh.RAD, msh.NRAD + 1, n));
            msh.NRAD += n;
            msh.NRADII += n;
        } else if (label == "EQUID") {
            i64 n = 0;
            double dr = 0;
            rd(U_IN, L_COUNT, n, dr);
            check_radii(n, "EQUID");
            // Continues from the last radius: DR = 2 after radius 5 gives 7, 9, 11. With no radius
            // yet the first one is 2, counted from the axis.
            for (i64 j = 1; j <= n; ++j) msh.RAD(msh.NRAD + j) = radius(msh.NRAD + j - 1) + dr;
            msh.NRAD += n;
            msh.NEQU += n;
            check_new_radii(msh.NRAD - n + 1, "EQUID");
        } else if (label == "LOGAR") {
            i64 n = 0;
            double rlog = 0, dr = 0;
            rd(U_IN, L_COUNT, n, rlog, dr);
            check_radii(n, "LOGAR");
            logar(n, rlog, dr);
        } else if (label == "LAYER") {
            // The only normal way out of the loop, so the radii must all come before this block.
            layer();
            return;
        } else {
            fatal_report(L_UNKNOWN, label);
        }
    }
}

void WRZ2D(i64 kind) {
    static const Layout L_VERS("(6X,'WRZ2D    1.01     12 January   1995',6X,'WRITE DATA FOR 2-D R-Z MESH ON FILE *MESH*')");
    static const Layout L_WORD("(A)");
    const Text<5> material("    1");
    announce(Routine::WRZ2D, L_VERS);
    const i64 nr = msh.NR, nlay = msh.NLAY;

    // depth of the layer centres below the top
    Arr1<double, MLAYER> z;
    // Heights are negative downward from the top of the mesh. Layers of 10 and 20 have their
    // centres at -5 and -20.
    z(1) = -0.5 * msh.HLAY(1);
    for (i64 l = 2; l <= nlay; ++l) z(l) = z(l - 1) - 0.5 * (msh.HLAY(l - 1) + msh.HLAY(l));

    i64 written = 0;  // elements, then connections: a signal is looked for now and then
    auto element = [&](i64 l, i64 i) {
        if (stop_due(++written)) stop_before_cycle();
        const RzName n = rz_name(l, i);
        // V is per metre of height and so equals the horizontal area of the ring. The top layer
        // exchanges heat through its upper face, the bottom layer through its lower one, and a
        // single layer through both.
        const double hx = (l == 1 ? msh.V(i) : 0.0) + (l == nlay ? msh.V(i) : 0.0);
        write_mesh_element(U_MESH, n.name(), material, {msh.HLAY(l) * msh.V(i), hx, blank_field(), msh.REL(i), blank_field(), z(l)});
    };
    // PRZ2D computes its index into the name list from this same order, so the two must be changed
    // together.
    if (kind == 1) {
        for (i64 i = 1; i <= nr; ++i)
            for (i64 l = 1; l <= nlay; ++l) element(l, i);
    } else {
        for (i64 l = 1; l <= nlay; ++l)
            for (i64 i = 1; i <= nr; ++i) element(l, i);
    }
    write_section_end(U_MESH);
    wr(U_MESH, L_WORD, "CONNE");

    // Radial neighbours meet at the outer face of the inner ring, hence A(i-1). The distances are
    // the half-widths of the two rings, and a mesh with one column has no such connections.
    for (i64 i = 2; i <= nr; ++i)
        for (i64 l = 1; l <= nlay; ++l) {
            if (stop_due(++written)) stop_before_cycle();
            const RzName a = rz_name(l, i - 1), b = rz_name(l, i);
            write_mesh_connection(U_MESH, a.name(), b.name(), 1, {msh.D(i - 1), msh.D(i), msh.HLAY(l) * msh.A(i - 1)});
        }
    // Vertical neighbours share the whole ring area V(i), at half a layer thickness from each
    // node.
    if (nlay > 1)
        for (i64 i = 1; i <= nr; ++i)
            for (i64 l = 2; l <= nlay; ++l) {
                if (stop_due(++written)) stop_before_cycle();
                const RzName a = rz_name(l - 1, i), b = rz_name(l, i);
                // the second block lies directly below the first: BETA "1."
                write_mesh_connection(U_MESH, a.name(), b.name(), 3,
                                      {0.5 * msh.HLAY(l - 1), 0.5 * msh.HLAY(l), msh.V(i), text_field("1.")});
            }
    write_section_end(U_MESH);
    // the new version takes the place of the earlier file once the whole
    // deck has been read (INPUT)

    read_back_names(nr * nlay);
    PRZ2D(kind, 1, nr, nlay);
}

void PRZ2D(i64 kind, i64 first, i64 nr, i64 nlay) {
    static const Layout L_VERS("(6X,'PRZ2D    1.0      27 MARCH     1991',6X,'MAKE STRUCTURED PRINTOUT OF 2-D R-Z MESH')");
    static const Layout L_HEAD(
        "(A1,/,' ',131('*'),/,' *',20X,'2-D R-Z MESH WITH NR*NLAY = ',I4,' *',I4,'  =',I4,' GRID BLOCKS',52X,'*',/,"
        "' ',131('*'))");
    static const Layout L_BOX(
        "(' *',129X,'*',/,' *',20X,'THE MESH WILL BE PRINTED AS VERTICAL SLICES',66X,'*',/,' *',129X,'*',/,"
        "' *',20X,'LAYERS GO FROM K = 1 TO K = NLAY =',I4,71X,'*',/,' *',129X,'*',/,"
        "' *',20X,'RADIAL GRID BLOCKS GO IN COLUMNS FROM I = 1 TO',' I = NR =',I4,50X,'*',/,' *',129X,'*',/,"
        "' ',131('*'),/)");
    static const Layout L_COLUMNS(
        "('   COLUMN I =  1     2     3     4     5     6     ','7     8     9    10    11    12    13    14    15    16    17  ',"
        "'  18    19    20',/,' LAYERS')");
    // The first line holds 20 names; further names repeat the last group, whose 12 blanks line
    // them up under the first.
    static const Layout L_LAYER("('  K = ',I4,2X,20(1X,A5),/,1(12X,20(1X,A5)))");
    announce(Routine::PRZ2D, L_VERS);
    wr(U_OUT, L_HEAD, FORM_FEED, nr, nlay, nr * nlay);
    wr(U_OUT, L_BOX, nlay, nr);
    // The table needs a name for each block; with too few in the list only a warning is printed.
    if (msh.NNAMES < first - 1 + nr * nlay) {
        name_table_skipped(nr * nlay);
        return;
    }
    wr(U_OUT, L_COLUMNS);
    for (i64 k = 1; k <= nlay; ++k) {
        Writer w(U_OUT, L_LAYER);
        w << k;
        // With 4 columns and 3 layers, the block in layer 2 and column 3 is name 2*3 + 2 = 8 for
        // kind 1 and 1*4 + 3 = 7 for kind 2, shifted by first - 1.
        for (i64 i = 1; i <= nr; ++i) w << msh.NAMES(first - 1 + (kind == 1 ? (i - 1) * nlay + k : (k - 1) * nr + i));
    }
}

}  // namespace qx
