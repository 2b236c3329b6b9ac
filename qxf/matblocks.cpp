#include "qxf/deckblocks.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void read_rocks() {
    static const Layout L_REC1("(A5,I5,7E10.4)");
    static const Layout L_REC2("(8E10.4)");
    static const Layout L_CURVE("(I5,5X,7E10.4)");
    static const Layout L_DOMAIN("(/,' DOMAIN NO.',I3,'     MATERIAL NAME -- ',A5)");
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
        // the distribution coefficients keep the value of the slot
        mat.COMPR(m) = mat.EXPAN(m) = mat.KDRY(m) = mat.TORT(m) = mat.KLINKB(m) = 0.0;
        mat.IRP(m) = 0;
        mat.ICP(m) = 0;
        mat.MATINIT(1, m) = 0.0;
        if (nxrec >= 1)
            rd(U_IN, L_REC2, mat.COMPR(m), mat.EXPAN(m), mat.KDRY(m), mat.TORT(m), mat.KLINKB(m), mat.KDIST(3, m), mat.KDIST(4, m));
        if (mat.KDRY(m) == 0.0) mat.KDRY(m) = mat.KWET(m);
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
        if (mat.NINDOM >= MAXMAT) fatal_input(U_IN, "BLOCKS *INDOM* MAY HOLD AT MOST 27 DOMAIN ENTRIES IN ALL");
        const i64 j = ++mat.NINDOM;
        mat.INDOMNAME(j) = name;
        rd(U_IN, L_VALUES, run(mat.INDOMVAL, 1, j, prm.NKIN1));
    }
}

void read_diffu() {
    static const Layout L_DIFFU("(8E10.4)");
    prm.DIFFUSET += 1;
    for (i64 k = 1; k <= prm.NK; ++k) rd(U_IN, L_DIFFU, run(prm.FDDIAG, 1, k, prm.NPH));
}

void distribute_indom() {
    for (i64 j = 1; j <= mat.NINDOM; ++j) {
        const i64 m = material_of(mat.INDOMNAME(j));
        if (m == 0) continue;
        for (i64 k = 1; k <= prm.NKIN1; ++k) mat.MATINIT(k, m) = mat.INDOMVAL(k, j);
    }
}

}  // namespace qx
