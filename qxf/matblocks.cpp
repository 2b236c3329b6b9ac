/*
 * Reads the deck blocks that describe materials: rock domains, default curves, initial values by
 * domain and diffusion coefficients. Each reader starts just after its keyword record and stores
 * straight into prm and mat. INDOM entries are kept by name in a list of their own, and
 * distribute_indom copies them to the matching domains once the whole deck has been read.
 */
#include <string>

#include "qxf/deckblocks.h"
#include "qxf/formats.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// A material value that makes no physical sense stops the run at its
// record, naming the value: `what` in columns `cols` of domain `name`.
void refuse(const Text<5>& name, const char* what, const char* cols, double v, const char* why) {
    fatal_input(U_IN, std::string(what) + " (COLUMNS " + cols + ") OF DOMAIN *" + std::string(name.view()) + "* IS " +
                          number_text(v) + ": " + why);
}
void non_negative(const Text<5>& name, const char* what, const char* cols, double v) {
    if (v < 0) refuse(name, what, cols, v, "IT MAY NOT BE NEGATIVE");
}

}  // namespace

void read_rocks() {
    static const Layout L_REC1("(A5,I5,7E10.4)");
    static const Layout L_REC2("(8E10.4)");
    static const Layout L_CURVE("(I5,5X,7E10.4)");
    static const Layout L_DOMAIN("(/,' DOMAIN NO.',I3,'     MATERIAL NAME -- ',A5)");
    // While the block is read, NM is the slot being filled, one more than the domains stored; the
    // blank record that ends the block takes it back to the count.
    prm.NM = 1;
    for (;;) {
        Text<5> name;
        i64 nxrec = 0;
        double v[7] = {};
        rd(U_IN, L_REC1, name, nxrec, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        if (name.is_blank()) {
            prm.NM -= 1;
            return;
        }
        // Tested after the blank check, so that 27 domains and their closing blank record, read
        // with NM = 28, are accepted.
        if (prm.NM > MAXMAT) fatal_input(U_IN, "BLOCK *ROCKS* MAY HOLD AT MOST 27 DOMAINS");
        const i64 m = prm.NM;
        mat.MAT(m) = name;
        mat.DROK(m) = v[0];
        mat.POR(m) = v[1];
        mat.PER(1, m) = v[2];
        mat.PER(2, m) = v[3];
        mat.PER(3, m) = v[4];
        mat.KWET(m) = v[5];
        mat.SPHEAT(m) = v[6];
        // the domain SEED carries the parameters of the permeability
        // modification in these fields, not material data
        const bool seed = name == Text<5>("SEED ");
        if (!seed) {
            non_negative(name, "THE GRAIN DENSITY", "11-20", v[0]);
            // Written as a negated range so that a value that is not a number is refused too.
            if (!(v[1] >= 0 && v[1] <= 1)) refuse(name, "THE POROSITY", "21-30", v[1], "IT MUST LIE IN [0, 1]");
            non_negative(name, "THE PERMEABILITY PER(1)", "31-40", v[2]);
            non_negative(name, "THE PERMEABILITY PER(2)", "41-50", v[3]);
            non_negative(name, "THE PERMEABILITY PER(3)", "51-60", v[4]);
            non_negative(name, "THE WET HEAT CONDUCTIVITY", "61-70", v[5]);
            non_negative(name, "THE GRAIN SPECIFIC HEAT", "71-80", v[6]);
        }
        // the distribution coefficients keep the value of the slot
        mat.COMPR(m) = mat.EXPAN(m) = mat.KDRY(m) = mat.TORT(m) = mat.KLINKB(m) = 0.0;
        mat.IRP(m) = 0;
        mat.ICP(m) = 0;
        mat.MATINIT(1, m) = 0.0;
        if (nxrec >= 1) {
            rd(U_IN, L_REC2, mat.COMPR(m), mat.EXPAN(m), mat.KDRY(m), mat.TORT(m), mat.KLINKB(m), mat.KDIST(3, m), mat.KDIST(4, m));
            if (!seed) non_negative(name, "THE DRY HEAT CONDUCTIVITY", "21-30", mat.KDRY(m));
        }
        // Has to follow the optional record that may set KDRY. With both values equal, the
        // conductivity in MULTI no longer varies with liquid saturation.
        if (mat.KDRY(m) == 0.0) mat.KDRY(m) = mat.KWET(m);
        // A count of 2 or more means three further records in total: the one above and these two
        // curves.
        if (nxrec >= 2) {
            rd(U_IN, L_CURVE, mat.IRP(m), run(mat.RP, 1, m, 7));
            rd(U_IN, L_CURVE, mat.ICP(m), run(mat.CP, 1, m, 7));
        }
        wr(U_OUT, L_DOMAIN, m, mat.MAT(m));
        prm.NM += 1;
    }
}

void read_rpcap() {
    static const Layout L_CURVE("(I5,5X,7E10.4)");
    rd(U_IN, L_CURVE, prm.IRPDEF, run(prm.RPDEF, 1, 7));
    rd(U_IN, L_CURVE, prm.ICPDEF, run(prm.CPDEF, 1, 7));
}

void read_indom() {
    static const Layout L_NAME("(A5,I5,7E10.4)");
    static const Layout L_VALUES("(4E20.13)");
    for (;;) {
        Text<5> name;
        rd(U_IN, L_NAME, name);
        if (name.is_blank()) return;
        // NINDOM is cleared by INPUT and not here, so the limit covers several INDOM blocks
        // together.
        if (mat.NINDOM >= MAXMAT) fatal_input(U_IN, "BLOCKS *INDOM* MAY HOLD AT MOST 27 DOMAIN ENTRIES IN ALL");
        const i64 j = ++mat.NINDOM;
        mat.INDOMNAME(j) = name;
        rd(U_IN, L_VALUES, run(mat.INDOMVAL, 1, j, prm.NKIN1));
    }
}

void read_diffu() {
    static const Layout L_DIFFU("(8E10.4)");
    prm.DIFFUSET += 1;
    // One record per component with a value for each phase, so NK and NPH must already be final.
    for (i64 k = 1; k <= prm.NK; ++k) rd(U_IN, L_DIFFU, run(prm.FDDIAG, 1, k, prm.NPH));
}

void distribute_indom() {
    for (i64 j = 1; j <= mat.NINDOM; ++j) {
        const i64 m = material_of(mat.INDOMNAME(j));
        // A name that matches no domain is passed over. If a domain is named twice, the later
        // entry overwrites the earlier one.
        if (m == 0) continue;
        for (i64 k = 1; k <= prm.NKIN1; ++k) mat.MATINIT(k, m) = mat.INDOMVAL(k, j);
    }
}

}  // namespace qx
