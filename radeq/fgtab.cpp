/*
 * Writes up to three kinds of time-series record per call: element states, connection flows, and
 * sink and source rates. Each record starts with KCYC and SUMTIM, followed by one group per usable
 * entry; entries that point to nothing are skipped, and a file without usable entries gets no
 * record. Element values come from the primary variables and from set 1 of the secondary
 * parameters. The sink and source part keeps state between calls: the first call counts the groups
 * into GOUTN, and later records never exceed that count.
 */
#include "radeq/fgtab.h"

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {


// A component number above NK gives zero instead of an access past the stored fractions, so a
// group keeps its number of columns.
double mass_fraction(i64 n, i64 p, i64 k) { return k <= prm.NK ? elm.SECPAR(sp_frac(n, 1, p, k)) : 0.0; }

// Sink/source item of GOFT entry i (0 when the entry selects none, or an
// item without element).
i64 goft_item(i64 i) {
    // With GOFTCOUNT = -1 entry i is item i itself; otherwise the list decides, so GOFTITEM(2) = 7
    // makes entry 2 item 7. The range tests stand before GELEM(g) so that it is not indexed with a
    // bad number.
    const i64 g = prm.GOFTCOUNT == -1 ? i : prm.GOFTITEM(i);
    return g >= 1 && g <= prm.NOGN && gen.GELEM(g) > 0 ? g : 0;
}
// Number of entries to scan for GOFT: every item for an empty block.
i64 goft_entries() {
    if (prm.NOGN <= 0) return 0;
    if (prm.GOFTCOUNT == -1) return prm.NOGN;
    return prm.GOFTVALID > 0 ? prm.GOFTCOUNT : 0;
}

}  // namespace

void FGTAB() {
    static const Layout L_VERS(
        "(6X,'FGTAB    1.0      12 MARCH     1996',6X,'WRITE TIME SERIES OF ELEMENT, CONNECTION AND SINK/SOURCE',"
        "' DATA ON FILES *FOFT*, *COFT*, *GOFT*')");
    static const Layout L_FOFT("(I5,' , ',E12.6,100(' , ',I5,5(' , ',E10.4)))");
    static const Layout L_COFT("(I5,' , ',E12.6,100(' , ',I5,3(' , ',E10.4)))");
    static const Layout L_GOFT("(I5,' , ',E12.6,100(' , ',I5,5(' , ',E10.4)))");
    announce(Routine::FGTAB, L_VERS);
    prm.FGTABCALLS += 1;

    if (prm.FOFTVALID > 0) {
        // Looks for a usable entry before the Writer is made, as a record would otherwise hold
        // only the cycle and the time.
        bool any = false;
        for (i64 i = 1; i <= prm.FOFTCOUNT && !any; ++i) any = prm.FOFTELEM(i) > 0;
        if (any) {
            Writer w(U_FOFT, L_FOFT);
            w << prm.KCYC << prm.SUMTIM;
            for (i64 i = 1; i <= prm.FOFTCOUNT; ++i) {
                const i64 n = prm.FOFTELEM(i);
                if (n <= 0) continue;
                w << n << elm.X(ix_prim(n, 1)) << elm.SECPAR(sp_temp(n, 1)) << mass_fraction(n, PH_LIQ, C_BRINE)
                  << mass_fraction(n, PH_GAS, C_RN1) << mass_fraction(n, PH_GAS, C_RN2);
            }
        }
    }

    if (prm.COFTVALID > 0) {
        bool any = false;
        for (i64 i = 1; i <= prm.COFTCOUNT && !any; ++i) any = prm.COFTCONN(i) > 0;
        if (any) {
            Writer w(U_COFT, L_COFT);
            w << prm.KCYC << prm.SUMTIM;
            for (i64 i = 1; i <= prm.COFTCOUNT; ++i) {
                const i64 c = prm.COFTCONN(i);
                if (c <= 0) continue;
                w << c << con.FLOPH(PH_GAS, c) << con.FLOPH(PH_LIQ, c) << con.FLOHEAT(c);
            }
        }
    }

    const i64 entries = goft_entries();
    if (prm.FGTABCALLS == 1) {
        // the number of groups per record is fixed by the first record
        prm.GOUTN = 0;
        for (i64 i = 1; i <= entries; ++i)
            if (goft_item(i) > 0) prm.GOUTN += 1;
    }
    // If the first call found no item, GOUTN stays zero and no record follows later. With GOUTN =
    // 2 and three usable items at a later call, the third is left out.
    if (prm.GOUTN > 0 && entries > 0) {
        Writer w(U_GOFT, L_GOFT);
        w << prm.KCYC << prm.SUMTIM;
        i64 written = 0;
        for (i64 i = 1; i <= entries && written < prm.GOUTN; ++i) {
            const i64 g = goft_item(i);
            if (g <= 0) continue;
            const i64 n = gen.GELEM(g);
            // The brine fraction comes last here, whereas in the element record it stands before
            // the two gas fractions.
            w << n << gen.RATEOUT(g) << gen.ENTHALPY(g) << mass_fraction(n, PH_GAS, C_RN1) << mass_fraction(n, PH_GAS, C_RN2)
              << mass_fraction(n, PH_LIQ, C_BRINE);
            ++written;
        }
    }
}

}  // namespace qx
