/*
 * Turns a primary mesh into a secondary one in which each active block is split into nested
 * continua, fractures first and matrix shells inward. The steps run in a fixed order and share
 * their results through msh: PART fills in shape, spacings, flow option and volume fractions, GEOM
 * turns them into distances and interface areas per unit block volume, and MINCME scales these to
 * each block while copying MESH to MINC. GEOM places each shell by asking INVER for the depth at
 * which PROX reaches the cumulative matrix fraction.
 */
#include "meshm/minc.h"

#include <cmath>

#include "meshm/names.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

const Layout L_VALUES("(8E10.4)");
const Layout L_WORDS("(16A5)");
const Layout L_WORD("(A)");

// Fractions that differ from 1 by no more than the rounding of their sum
// count as a total of exactly 1.
constexpr double SUM_TOL = 1.0e-12;

// Block dimensions of the standard matrix-block shapes.
constexpr double STANB_A = 0.190754, STANB_B = 0.263398;
constexpr double STANT_A = 0.191262, STANT_B = 0.2032;

// Square prism a*a*b: matrix volume within x of its faces.
double square_prism(double x, double a, double b) {
    // From half the edge a inward no core is left, provided a is not above b, as holds for both
    // standard shapes.
    if (x >= 0.5 * a) return a * a * b;
    // This is a*a*b less the core (a-2x)*(a-2x)*(b-2x), multiplied out so that a small x does not
    // mean subtracting two nearly equal volumes. With a = 1, b = 2, x = 0.25 it gives 2.5 + 0.125
    // - 1 = 1.625.
    return x * (4.0 * a * b + 2.0 * a * a) + 8.0 * x * x * x - x * x * (4.0 * b + 8.0 * a);
}

// Right isosceles triangular prism with legs a and height b.
double triangular_prism(double x, double a, double b) {
    // c is 2 + sqrt(2), the length each leg loses per unit of x, and d is c*c. The core at depth x
    // has legs a - c*x and height b - 2x, and it vanishes at x = a/c.
    constexpr double c = 3.414213562373095, d = 11.65685424949238;
    if (x >= a / c) return 0.5 * a * a * b;
    return x * (a * a + c * a * b) + d * x * x * x - x * x * (2.0 * c * a + 0.5 * d * b);
}

// Mixture of four triangular and five square prisms of one size.
double stan_mix(double x, double a, double b) { return 4.0 * triangular_prism(x, a, b) + 5.0 * square_prism(x, a, b); }

// The name of continuum m (1 = fractures) of a primary block c1 c2..c5.
Text<5> continuum_name(i64 m, const Text<4>& tail) {
    Text<5> n;
    // The first character of the primary name gives way to the continuum mark, so active blocks
    // must already differ in their last four characters. Tail "1 12" becomes " 1 12" for the
    // fractures and "21 12" for continuum 2.
    n.c[0] = m == 1 ? ' ' : NA(m);
    for (int i = 0; i < 4; ++i) n.c[i + 1] = tail.c[i];
    return n;
}

// Rebuilds the full primary name, which inactive elements keep in the secondary mesh.
Text<5> join(const Text<1>& head, const Text<4>& tail) {
    Text<5> n;
    n.c[0] = head.c[0];
    for (int i = 0; i < 4; ++i) n.c[i + 1] = tail.c[i];
    return n;
}

// Material number in columns 16-20 of a primary element record.
i64 material_number(const Text<5>& field) {
    static const Layout L_I5("(I5)");
    // A name such as "ROCK1" is rejected because MINCME adds 1 or 2 to the material and so needs a
    // number. Blanks and signs pass.
    for (char ch : field.c)
        if (!(ch == ' ' || ch == '+' || ch == '-' || (ch >= '0' && ch <= '9')))
            fatal_input(U_MESH, "MINC PARTITIONING NEEDS MATERIAL NUMBERS IN COLUMNS 16-20 OF THE PRIMARY MESH");
    i64 m = 0;
    rd_text(field.view(), L_I5, m);
    return m;
}

// A primary element record: name in two parts, material, volume,
// heat-exchange area, coordinates.
struct Primary {
    // Name kept in two parts: the head is replaced in active blocks, while the tail ties the
    // continua of one block together.
    Text<1> head;
    Text<4> tail;
    i64 material = 0;
    double v = 0, ah = 0, x = 0, y = 0, z = 0;
};
void read_primary(Primary& p) {
    MeshElement e;
    read_mesh_element(U_MESH, e, false);  // the permeability modifier is not carried
    p.head.set(e.name.view().substr(0, 1));
    p.tail.set(e.name.view().substr(1, 4));
    p.v = e.volume;
    p.ah = e.hxarea;
    p.x = e.x;
    p.y = e.y;
    p.z = e.z;
    // The blank record that ends the element list has no material, so its field is not put through
    // the number check.
    p.material = e.name.is_blank() ? 0 : material_number(e.material);
}

void bad_label(const Text<5>& word) {
    static const Layout L_BAD("(' HAVE READ UNKNOWN BLOCK LABEL \"',A5,'\" ON FILE *MESH*',' --- STOP EXECUTION ---')");
    fatal_report(L_BAD, word);
}

}  // namespace

void MINC() {
    static const Layout L_VERS(
        "(/,6X,'MINC     1.0      22 JANUARY   1990',6X,'EXECUTIVE ROUTINE FOR MAKING A \"SECONDARY\" FRACTURED-POROUS',"
        "' MEDIUM MESH')");
    announce(Routine::MINC, L_VERS);
    PART();
    GEOM();
    MINCME();
}

void PART() {
    static const Layout L_VERS(
        "(6X,'PART     1.0      22 JANUARY   1990',6X,'READ SPECIFICATIONS OF MINC-PARTITIONING FROM FILE *INPUT*')");
    static const Layout L_LABEL(
        "(' HAVE READ UNKNOWN BLOCK LABEL \"',A5,'\" IN MINC MODULE',' --- STOP EXECUTION ---')");
    static const Layout L_PROX(
        "(' HAVE READ UNKNOWN PROXIMITY FUNCTION IDENTIFIER  *',A5,'* ---   STOP EXECUTION')");
    static const Layout L_PARTITION("(2I3,A4,7E10.4)");
    static const Layout L_CHOICE("(/,' CHOICE OF MATRIX-MATRIX FLOW HANDLING: \"',A5,'\"')");
    static const Layout L_OPTIONS(
        "(/,'                       THE OPTIONS ARE: \"     \"',' (DEFAULT), NO GLOBAL MATRIX-MATRIX FLOW; GLOBAL FLOW ONLY',"
        "' THROUGH FRACTURES',/,40X,'\"MMVER\", GLOBAL MATRIX-MATRIX FLOW IN VERTICAL DIRECTION',' ONLY',/,"
        "40X,'\"MMALL\", GLOBAL MATRIX-MATRIX FLOW IN ALL DIRECTIONS',/)");
    static const Layout L_MMALL(
        "(' !!!!! WARNING !!!!! THE \"MMALL\" OPTION SHOULD ONLY',' BE USED WITH TWO CONTINUA, WHERE IT AMOUNTS TO A DUAL-',"
        "'PERMEABILITY TREATMENT')");
    static const Layout L_BADJ(
        "('A MINC PARTITION NEEDS 2 TO',I3,' CONTINUA (THE CONTINUUM NAMES USE ONE CHARACTER); J =',I6)");
    static const Layout L_BADNVOL("('THE NUMBER OF VOLUME FRACTIONS GIVEN MUST LIE IN 0..J =',I3,'; NVOL =',I6)");
    static const Layout L_BADPAR("('FRACTURE SPACING PAR(',I1,') OF A *',A5,'* PARTITION MUST BE POSITIVE')");
    static const char* const kTypes[6] = {"ONE-D", "TWO-D", "THRED", "STANA", "STANB", "STANT"};
    announce(Routine::PART, L_VERS);

    Arr1<Text<5>, 16> w;
    rd(U_IN, L_WORDS, run(w, 1, 16));
    if (w(1) != "PART ") {
        fatal_report(L_LABEL, w(1));
    }
    msh.TYPEID = w(2);
    // TYPE stays 0 when no identifier matches, otherwise it is the place in kTypes counted from 1,
    // so "THRED" gives 3. PROX and GEOM switch on these numbers, which ties them to the order of
    // the table.
    msh.TYPE = 0;
    for (int t = 0; t < 6; ++t)
        if (w(2) == kTypes[t]) msh.TYPE = t + 1;
    if (msh.TYPE == 0) {
        fatal_report(L_PROX, w(2));
    }
    msh.MMWORD = w(4);
    // A word other than these two, blank included, gives option 0. It is echoed in the printout
    // and not rejected.
    msh.MMOPT = w(4) == "MMVER" ? 1 : w(4) == "MMALL" ? 2 : 0;

    // Columns 1-3 hold J, 4-6 NVOL and 7-10 WHERE, followed by seven parameters of ten columns
    // each.
    rd(U_IN, L_PARTITION, msh.J, msh.NVOL, msh.WHERE, run(msh.PAR, 1, 7));
    // Two continua are the least that GEOM can handle, as it uses VOL(2) and IFDIST(J-1).
    if (msh.J < 2 || msh.J > MCONT) fatal_input(U_IN, wr_text(L_BADJ, MCONT, msh.J));
    if (msh.NVOL < 0 || msh.NVOL > msh.J) fatal_input(U_IN, wr_text(L_BADNVOL, msh.J, msh.NVOL));
    // spacings of the second and third fracture sets default to the previous one
    if ((msh.TYPE == 2 || msh.TYPE == 3) && msh.PAR(2) == 0) msh.PAR(2) = msh.PAR(1);
    // Comes after the second spacing is settled, so a single given spacing of 50 makes all three
    // 50.
    if (msh.TYPE == 3 && msh.PAR(3) == 0) msh.PAR(3) = msh.PAR(2);
    // The STAN shapes have fixed block sizes in PROX, so no spacing is demanded for them.
    const i64 nspacings = msh.TYPE <= 3 ? msh.TYPE : 0;
    for (i64 k = 1; k <= nspacings; ++k)
        if (!(msh.PAR(k) > 0)) fatal_input(U_IN, wr_text(L_BADPAR, k, msh.TYPEID));

    const i64 j = msh.J, nvol = msh.NVOL;
    // Fractions not read must count as 0 in the sum GEOM takes before filling them in; values left
    // by an earlier partition would spoil it.
    msh.VOL.fill(0.0);
    if (nvol > 0) {
        if (msh.WHERE == "OUT ") {
            rd(U_IN, L_VALUES, run(msh.VOL, 1, nvol));
        } else if (msh.WHERE == "IN  ") {
            Arr1<double, MCONT> given;
            rd(U_IN, L_VALUES, run(given, 1, nvol));
            // The list runs from the innermost shell outward while VOL counts from the fractures.
            // With J = 4 and values 0.5, 0.3 this sets VOL(4) = 0.5 and VOL(3) = 0.3.
            for (i64 i = 1; i <= nvol; ++i) msh.VOL(j + 1 - i) = given(i);
        } else {
            fatal_input(U_IN, "THE VOLUME FRACTIONS MUST BE GIVEN FROM THE FRACTURES INWARD (\"OUT \") OR FROM THE INNERMOST "
                              "MATRIX OUTWARD (\"IN  \") IN COLUMNS 7-10");
        }
    }
    wr(U_OUT, L_CHOICE, msh.MMWORD);
    wr(U_OUT, L_OPTIONS);
    if (msh.MMOPT == 2 && j != 2) wr(U_OUT, L_MMALL);
}

double PROX(double x) {
    static const Layout L_VERS(
        "(6X,'PROX     1.0      22 JANUARY   1990',6X,'CALCULATE PROXIMITY FUNCTIONS FOR DIFFERENT MATRIX',' BLOCK SHAPES')");
    announce(Routine::PROX, L_VERS);
    const double a = msh.PAR(1), b = msh.PAR(2), c = msh.PAR(3);
    switch (msh.TYPE) {
        case 1:
            if (x >= 0.5 * a) return 1.0;
            // A slab of thickness a is entered from both faces, hence the 2: with a = 50 and x =
            // 12.5 half of the matrix is reached.
            return 2.0 * x / a;
        case 2:
            if (x >= 0.5 * a || x >= 0.5 * b) return 1.0;
            // With u = 2x/a and v = 2x/b this is 1 - (1-u)*(1-v), the part of the rectangle
            // outside the core.
            return 2.0 * x * (a + b) / (a * b) - 4.0 * x * x / (a * b);
        case 3: {
            const double u = 2.0 * x / a, v = 2.0 * x / b, w = 2.0 * x / c;
            if (u >= 1.0 || v >= 1.0 || w >= 1.0) return 1.0;
            // Expanded form of 1 - (1-u)*(1-v)*(1-w). Close to x = 0 the product form would lose
            // its digits against 1, and GEOM evaluates PROX at 1e-10 to get a slope.
            return u + v + w - (u * v + u * w + v * w) + u * v * w;
        }
        case 4:
            // The two sizes are mixed with weights 1 and 5, and the divisor is the mixture's
            // volume at full depth, so the result ends at 1.
            return (stan_mix(x, STANT_A, STANT_B) + 5.0 * stan_mix(x, STANB_A, STANB_B)) /
                   (7.0 * STANT_A * STANT_A * STANT_B + 35.0 * STANB_A * STANB_A * STANB_B);
        case 5:
            return stan_mix(x, STANB_A, STANB_B) / (7.0 * STANB_A * STANB_A * STANB_B);
        case 6:
            return stan_mix(x, STANT_A, STANT_B) / (7.0 * STANT_A * STANT_A * STANT_B);
        default:
            fatal_error(" ***** PROX: NO PROXIMITY FUNCTION SELECTED --- STOP EXECUTION *****");
    }
}

void INVER(double v, double& x, double& xlo, double& xhi) {
    static const Layout L_VERS(
        "(6X,'INVER    1.0      22 JANUARY   1990',6X,'INVERT A MONOTONIC FUNCTION THROUGH NESTED BISECTIONS')");
    announce(Routine::INVER, L_VERS);
    // every proximity function reaches 1 at a finite distance, so a value
    // below 1 is bracketed after finitely many doublings
    if (!(v < 1.0) || !(xhi > 0))
        fatal_error(" ***** INVER: THE PROXIMITY VALUE TO INVERT MUST LIE BELOW 1 AND THE BRACKET MUST BE POSITIVE"
                    " --- STOP EXECUTION *****");
    while (PROX(xhi) <= v) xhi *= 2.0;
    // PROX does not exceed v at xlo, which the caller must ensure, nor fall below it at xhi, which
    // the doubling ensured. Each pass halves the bracket. x is set before the test and so is valid
    // on exit; an exact hit moves both ends to x and the next pass stops.
    for (;;) {
        x = 0.5 * (xlo + xhi);
        if (xhi - xlo <= 1.0e-10 * xhi) break;
        const double p = PROX(x);
        if (p <= v) xlo = x;
        if (p >= v) xhi = x;
    }
}

void GEOM() {
    static const Layout L_VERS(
        "(6X,'GEOM     1.0       1 MAY       1991',6X,'CALCULATE GEOMETRY PARAMETERS OF SECONDARY (FRACTURED-',"
        "'POROUS) MESH')");
    static const Layout L_VEX(
        "(' PROGRAM STOPS BECAUSE TOTAL VOLUME VEX = ',E12.5,' > 100%  ---  NEED TO CORRECT INPUT DATA')");
    static const Layout L_EMPTY(
        "(' ***** VOLUME FRACTION OF CONTINUUM',I3,' IS',E12.5,'; EVERY CONTINUUM NEEDS A POSITIVE FRACTION',"
        "' --- STOP EXECUTION *****')");
    static const Layout L_UNRESOLVED(
        "(' ***** THE MATRIX CONTINUA INSIDE CONTINUUM',I3,' ARE TOO SMALL TO BE RESOLVED --- STOP EXECUTION *****')");
    static const Layout L_HEAD1(
        "(/,/,' ==================== GEOMETRY DATA, NORMALIZED TO',' A DOMAIN OF UNIT VOLUME =========================',/,/)");
    static const Layout L_HEAD2(
        "('  CONTINUUM     IDENTIFIER       VOLUME      NODAL DISTANCE      INTERFACE AREA   INTERFACE DISTANCE')");
    static const Layout L_HEAD3("(84X,'FROM FRACTURES',/)");
    static const Layout L_FRACTURES("('  1-FRACTURES      * *    ',2(4X,E12.5))");
    static const Layout L_INTERFACE("(66X,E12.5,7X,E12.5)");
    static const Layout L_MATRIX("(' ',I2,'-','MATRIX',9X,'*',A1,'*',8X,E12.5,4X,E12.5)");
    static const Layout L_END("(/,1X,99('='))");
    announce(Routine::GEOM, L_VERS);
    const i64 j = msh.J, nvol = msh.NVOL;

    // fill in the fractions not given; a total above one is rejected also
    // when every fraction is given
    double s = 0;
    for (i64 m = 1; m <= j; ++m) s += msh.VOL(m);
    if (s > 1.0 + SUM_TOL) {
        fatal_report(L_VEX, s);
    }
    // Missing fractions share the remainder equally: J = 3 with one "OUT " value of 0.02 gives
    // 0.49 to continua 2 and 3. If the given values already total 1, nothing is shared out and the
    // remaining zeros fail the test below.
    if (nvol < j && s < 1.0 - SUM_TOL) {
        const double share = (1.0 - s) / double(j - nvol);
        const bool out = msh.WHERE == "OUT ";
        // "OUT " values occupy 1..NVOL and leave the gap after them; otherwise the values sit at
        // the upper end and the gap starts at 1.
        for (i64 m = 1; m <= j - nvol; ++m) msh.VOL(out ? nvol + m : m) = share;
    }
    // The negated comparison also catches a fraction that is not a number.
    for (i64 m = 1; m <= j; ++m)
        if (!(msh.VOL(m) > 0)) fatal_error(wr_text(L_EMPTY, m, msh.VOL(m)));

    const double matrix = 1.0 - msh.VOL(1);
    msh.IFDIST(1) = 0;
    // The fracture node lies on the fracture face, so the first nested connection has no distance
    // on that side.
    msh.DIST(1) = 0;
    // An interface area is the slope of PROX times the matrix volume. At the fracture face PROX is
    // 0, so one evaluation is enough: slabs with spacing 50 and matrix 0.98 give 4e-12*0.98/1e-10
    // = 0.0392.
    msh.IFAREA(1) = PROX(1.0e-10) * matrix / 1.0e-10;
    // The first upper bound is the depth continuum 2 would have if the area stayed constant,
    // 0.49/0.0392 = 12.5 in that example. INVER doubles it when it is too small.
    double f = 0, xlo = 0, xhi = msh.VOL(2) / msh.IFAREA(1);
    for (i64 m = 2; m <= j; ++m) {
        f += msh.VOL(m) / matrix;
        // The innermost shell ends where PROX reaches 1, a value INVER does not accept, so a
        // target just below 1 is used. This also keeps rounding in the sum of fractions from
        // deciding the outcome.
        if (m == j)
            f = 0.999999999;
        else if (!(f < 1.0))
            fatal_error(wr_text(L_UNRESOLVED, m));
        INVER(f, msh.IFDIST(m), xlo, xhi);
        // A central difference gives the slope for whatever shape is selected. The step grows with
        // the depth, so that the two points stay distinct in double precision.
        const double h = 1.0e-8 * msh.IFDIST(m);
        msh.IFAREA(m) = (PROX(msh.IFDIST(m) + h) - PROX(msh.IFDIST(m) - h)) * matrix / (2.0 * h);
        // Puts the node halfway through the shell: interfaces at 0 and 12.5 give 6.25. For
        // continuum J the value is replaced after the loop.
        msh.DIST(m) = 0.5 * (msh.IFDIST(m) - msh.IFDIST(m - 1));
        // The shells are stacked inward, so the search for the next interface starts at this one.
        xlo = msh.IFDIST(m);
    }

    // nodal distance of the innermost continuum
    const double y = msh.IFDIST(j - 1);
    const double a = msh.PAR(1) - 2.0 * y, b = msh.PAR(2) - 2.0 * y, c = msh.PAR(3) - 2.0 * y;
    // Equal edges give a/6 for slabs, a/8 for square columns and a/10 for cubes. Spacing 50 with
    // the interface at 12.5 leaves a core of 25 and a distance of 4.17. The STAN shapes take a
    // fifth of the remaining depth.
    switch (msh.TYPE) {
        case 1: msh.DIST(j) = a / 6.0; break;
        case 2: msh.DIST(j) = a * b / (4.0 * (a + b)); break;
        case 3: msh.DIST(j) = 3.0 * a * b * c / (10.0 * (a * b + a * c + b * c)); break;
        default: msh.DIST(j) = (msh.IFDIST(j) - msh.IFDIST(j - 1)) / 5.0; break;
    }

    // the geometry goes into every secondary mesh record
    static const Layout L_NOT_FINITE(
        "(' ***** MINC PARTITION: THE ',A,' OF CONTINUUM',I3,' IS ',A,', NOT A FINITE NUMBER --- STOP EXECUTION *****')");
    for (i64 m = 1; m <= j; ++m) {
        if (!std::isfinite(msh.DIST(m))) fatal_report(L_NOT_FINITE, "NODAL DISTANCE", m, number_text(msh.DIST(m)));
        // Continuum J has no interface further in, so its area and interface distance are neither
        // printed nor written.
        if (m == j) break;
        if (!std::isfinite(msh.IFAREA(m))) fatal_report(L_NOT_FINITE, "INTERFACE AREA", m, number_text(msh.IFAREA(m)));
        if (!std::isfinite(msh.IFDIST(m))) fatal_report(L_NOT_FINITE, "INTERFACE DISTANCE", m, number_text(msh.IFDIST(m)));
    }

    wr(U_OUT, L_HEAD1);
    wr(U_OUT, L_HEAD2);
    wr(U_OUT, L_HEAD3);
    wr(U_OUT, L_FRACTURES, msh.VOL(1), msh.DIST(1));
    wr(U_OUT, L_INTERFACE, msh.IFAREA(1), msh.IFDIST(1));
    for (i64 m = 2; m <= j; ++m) {
        wr(U_OUT, L_MATRIX, m, NA(m), msh.VOL(m), msh.DIST(m));
        if (m != j) wr(U_OUT, L_INTERFACE, msh.IFAREA(m), msh.IFDIST(m));
    }
    wr(U_OUT, L_END);
}

void MINCME() {
    static const Layout L_VERS(
        "(6X,'MINCME   1.0      14 FEBRUARY  1990',6X,'PROCESS PRIMARY MESH FROM FILE *MESH*, AND WRITE',"
        "' SECONDARY MESH ON FILE *MINC*')");
    static const Layout L_READ("(/,' READ PRIMARY MESH FROM FILE *MESH*')");
    static const Layout L_PRIMARY(
        "('            THE PRIMARY MESH HAS',I5,' ELEMENTS (',I5,' ACTIVE) AND',I5,' CONNECTIONS (INTERFACES) BETWEEN THEM')");
    static const Layout L_SECONDARY(
        "(/,' WRITE SECONDARY MESH ON FILE *MINC*',/,'          THE SECONDARY MESH HAS',I5,' ELEMENTS (',I5,' ACTIVE)',"
        "' AND',I5,' CONNECTIONS (INTERFACES) BETWEEN THEM')");
    announce(Routine::MINCME, L_VERS);
    const i64 j = msh.J;

    rewind_unit(U_MESH);
    rewind_unit(U_MINC);
    // the earlier MINC stays until the whole secondary mesh is written
    begin_unit_file(U_MINC);
    wr(U_MINC, L_WORD, "ELEME");
    wr(U_OUT, L_READ);
    Arr1<Text<5>, 16> w;
    rd(U_MESH, L_WORDS, run(w, 1, 16));
    if (w(1) != "ELEME") bad_label(w(1));

    // elements: the first with volume 0 or less starts the inactive ones
    i64 nel = 0, nela = 0;
    // After the first such element the later ones count as inactive whatever their volume. The
    // active blocks are therefore the first nela records of MESH, on which the index into ELEM and
    // the second pass rely.
    bool inactive = false;
    for (;;) {
        if (stop_due(nel + 1)) stop_before_cycle();
        Primary p;
        read_primary(p);
        if (p.head.is_blank() && p.tail.is_blank()) break;
        ++nel;
        if (!inactive && p.v <= 0) {
            inactive = true;
            nela = nel - 1;
        }
        if (inactive) {
            // Inactive elements are not partitioned: name, material number and volume are carried
            // over as they are.
            write_mesh_element(U_MINC, join(p.head, p.tail), material_field(p.material), {p.v, p.ah, blank_field(), p.x, p.y, p.z});
            continue;
        }
        // the fracture names of the active blocks are kept in the element
        // names, which grow with the primary mesh (the loader sizes them
        // afresh for the mesh it loads)
        if (nel > elm.ELEM.capacity()) elm.ELEM.size(2 * nel);
        elm.ELEM(nel) = continuum_name(1, p.tail);
        const double vf = msh.VOL(1);
        // The heat-exchange area goes wholly to the fractures, except under "MMVER", where each
        // continuum takes its volume share. Material 1 becomes 2 for the fractures and 3 for the
        // matrix shells.
        write_mesh_element(U_MINC, elm.ELEM(nel), material_field(p.material + 1),
                           {p.v * vf, msh.MMOPT == 1 ? p.ah * vf : p.ah, blank_field(), p.x, p.y, p.z});
        for (i64 m = 2; m <= j; ++m) {
            const double vm = msh.VOL(m);
            write_mesh_element(U_MINC, continuum_name(m, p.tail), material_field(p.material + 2),
                               {p.v * vm, msh.MMOPT == 1 ? p.ah * vm : 0.0, blank_field(), p.x, p.y, p.z});
        }
    }
    if (!inactive) nela = nel;
    write_section_end(U_MINC);
    wr(U_MINC, L_WORD, "CONNE");
    // Only active blocks multiply. With J = 3 and 98 active elements out of 100 this gives 294
    // active and 296 in all.
    const i64 nela2 = j * nela, nel2 = nela2 + (nel - nela);

    rd(U_MESH, L_WORDS, run(w, 1, 16));
    if (w(1) != "CONNE") bad_label(w(1));
    // an end is named by its fracture continuum when that is among the
    // active fracture continua, else it is an inactive primary element
    auto is_active = [&](const Text<5>& fracture) {
        // A linear scan, run for both ends of each connection, so the work grows with active
        // elements times connections.
        for (i64 n = 1; n <= nela; ++n)
            if (elm.ELEM(n) == fracture) return true;
        return false;
    };
    i64 ncon = 0, ncon2 = 0;
    for (;;) {
        if (stop_due(ncon + 1)) stop_before_cycle();
        MeshConnection rec;
        read_mesh_connection(U_MESH, rec, 4);  // SIGX is not carried
        const Text<1> h1(rec.name1.view().substr(0, 1)), h2(rec.name2.view().substr(0, 1));
        const Text<4> t1(rec.name1.view().substr(1, 4)), t2(rec.name2.view().substr(1, 4));
        const i64 isot = rec.isot;
        const double d1 = rec.del1, d2 = rec.del2, area = rec.area, beta = rec.beta;
        // Tested before the count, so the record that ends the list is not counted as a
        // connection.
        if (rec.name1.is_blank() || h1.c[0] == '+') break;
        ++ncon;
        const Text<5> f1 = continuum_name(1, t1), f2 = continuum_name(1, t2);
        const bool a1 = is_active(f1), a2 = is_active(f2);
        // An inactive end must keep its primary name, because that is how it was written to the
        // element section.
        const Text<5> n1 = a1 ? f1 : join(h1, t1), n2 = a2 ? f2 : join(h2, t2);
        write_mesh_connection(U_MINC, n1, n2, isot, {d1, d2, area, beta});
        ++ncon2;
        // "MMVER" lets through only connections with BETA of 1 or -1. Two inactive ends get no
        // matrix connections, as neither has continua.
        if (msh.MMOPT != 0 && (msh.MMOPT != 1 || std::fabs(beta) == 1.0) && (a1 || a2)) {
            for (i64 m = 2; m <= j; ++m) {
                // With one inactive end, each matrix shell of the other block is connected to that
                // single element.
                const Text<5> m1 = a1 ? continuum_name(m, t1) : n1, m2 = a2 ? continuum_name(m, t2) : n2;
                // "MMVER" scales the area by the volume fraction of the continuum, while "MMALL"
                // repeats the full area for each pair.
                write_mesh_connection(U_MINC, m1, m2, isot, {d1, d2, msh.MMOPT == 1 ? area * msh.VOL(m) : area, beta});
                ++ncon2;
            }
        }
    }
    wr(U_OUT, L_PRIMARY, nel, nela, ncon);

    // nested connections between the continua of every active block
    rewind_unit(U_MESH);
    // Passes over the header so that the next read yields the first element.
    rd(U_MESH, L_WORDS, run(w, 1, 1));
    for (i64 n = 1; n <= nela; ++n) {
        if (stop_due(n)) stop_before_cycle();
        Primary p;
        read_primary(p);
        // The continua form a chain, 1 to 2, 2 to 3 and so on, which adds J-1 connections per
        // active block.
        for (i64 m = 2; m <= j; ++m) {
            static const Layout L_AREA(
                "('THE INTERFACE AREA BETWEEN CONTINUA',I3,' AND',I3,' OF THIS ELEMENT (VOLUME ',A,') IS ',A,"
                "', NOT A FINITE NUMBER')");
            // IFAREA is per unit of block volume: 0.0392 in a block of 1000 gives 39.2. The
            // product can overflow although GEOM found the factor finite, hence another test.
            const double area = msh.IFAREA(m - 1) * p.v;
            if (!std::isfinite(area)) fatal_input(U_MESH, wr_text(L_AREA, m - 1, m, number_text(p.v), number_text(area)));
            write_mesh_connection(U_MINC, continuum_name(m - 1, p.tail), continuum_name(m, p.tail), 1,
                                  {msh.DIST(m - 1), msh.DIST(m), area});
            ++ncon2;
        }
    }
    wr(U_OUT, L_SECONDARY, nel2, nela2, ncon2);
    write_section_end(U_MINC);
    endfile_unit(U_MINC);
    // the new version takes the place of the earlier file once the whole
    // deck has been read (INPUT)

    prm.NEL = nel2;
    prm.NELA = nela2;
    prm.NCON = ncon2;
}

}  // namespace qx
