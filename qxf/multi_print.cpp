/*
 * Writes the intermediate values of a balance assembly to U_OUT as labelled text. Each printer
 * pairs a Layout, written as a Fortran-style format, with wr calls whose arguments must follow the
 * order of its edit descriptors. Most numbers come in as arguments, while element names, the cycle
 * and iteration counters, the row lengths and the residuals are read from shared state. Nothing
 * here tests the print level, so the caller decides when to print, and it must print the
 * accumulation heading before the element rows.
 */
#include "qxf/multi_print.h"

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {
// Shared by the accumulation and residual rows, so both keep the same columns. The static local is
// built on the first call and then reused.
const Layout& L_ELEMENT_LINE() {
    static const Layout L("('       AT ELEMENT *',A5,'*   ',8(1X,E12.6))");
    return L;
}
}  // namespace

void print_multi_banner() {
    static const Layout L("(/,' $$$$$$$$$$ SUBROUTINE MULTI $$$$$$$$$$','   ---   [KCYC,ITER] = [',I4,',',I3,']',/)");
    wr(U_OUT, L, prm.KCYC, prm.ITER);
}

void print_accumulation_head() {
    static const Layout L("(' ===== ACCUMULATION TERMS =====   MASS BALANCES FIRST,',' ENERGY BALANCE LAST',/)");
    wr(U_OUT, L);
}

void print_accumulation_decay(i64 n, const AccArr& acc, double qdecay) {
    static const Layout L("('       AT ELEMENT *',A5,'*   ',5(1X,E20.14))");
    // The decay term follows the NEQ accumulation values in the same repeated group: with NEQ = 3
    // it takes the fourth of the five slots.
    wr(U_OUT, L, elm.ELEM(n), run(acc, 1, 1, prm.NEQ), qdecay);
}

void print_accumulation(i64 n, const AccArr& acc) { wr(U_OUT, L_ELEMENT_LINE(), elm.ELEM(n), run(acc, 1, 1, prm.NEQ)); }

void print_connection(i64 c, i64 i1, i64 i2, double fac1, double fac2) {
    static const Layout L(
        "(/,' ***** CONNECTION #',I5,'   ELEMENTS (',A5,',',A5,')','  ***  (DELT/V1) = ',E12.6,'   (DELT/V2) = ',E12.6)");
    wr(U_OUT, L, c, elm.ELEM(i1), elm.ELEM(i2), fac1, fac2);
}

void print_flux_state(i64 s, i64 ns1, i64 ns2, double P1, double P2, double DPX, double CONI, double T1, double T2,
                      double DTX, double FNK1) {
    static const Layout L1(
        "(/,'   *** FLUX NO.',I3,'  SECONDARY INDICES (',I5,',',I5,')',15X,'      P1 = ',E12.6,'  P2 = ',E12.6,"
        "'    DPX = ',E12.6)");
    static const Layout L2(
        "(21X,'       CONI = ',E12.6,'    T1 = ',E12.6,'    T2 = ',E12.6,' DTX = ',E12.6,'   FNK1 = ',E12.6)");
    // Two records make up one block, so these writes must stay together and in this order.
    wr(U_OUT, L1, s, ns1, ns2, P1, P2, DPX);
    wr(U_OUT, L2, CONI, T1, T2, DTX, FNK1);
}

void print_diffusivity_coupled(i64 K, double DICOL1, double DICOL2, double DICOG1, double DICOG2, double HGL,
                               double DICO1, double DICO2, double DICO, double DXR) {
    static const Layout L(
        "(/,' k=',I1,'  dico1l     dico2l       dico1g       dico2g','        hgl         dico1        dico2         ',"
        "'dico         dxr',/,1(10(1X,E12.6)))");
    // K fills the I1 field above the headings; the nine reals after it fill nine of the ten slots,
    // in heading order.
    wr(U_OUT, L, K, DICOL1, DICOL2, DICOG1, DICOG2, HGL, DICO1, DICO2, DICO, DXR);
}

void print_diffusivity_phase(i64 p, i64 K, double DICO1, double DICO2, double DICO, double DXR) {
    static const Layout L(
        "(/,' phase #',I2,'   component #',I2,'   dico1=',E12.6,'   dico2=',E12.6,'   dico=',E12.6,'   dxr=',E12.6)");
    wr(U_OUT, L, p, K, DICO1, DICO2, DICO, DXR);
}

void print_phase_flow(const PhaseFlowPrint& v, const FluxArr& flux, i64 s) {
    static const Layout L_HEAD(
        "(9X,'NP =',I2,'     SECONDARY INDICES (',I5,',',I5,')',15X,'    PER1 = ',E12.6,' PER2= ',E12.6,"
        "'   PERI = ',E12.6)");
    static const Layout L_E1(
        "('       S1   = ',E12.6,'  REL1 = ',E12.6,'  VIS1 = ',E12.6,'  RHO1 = ',E12.6,'  H1 = ',E12.6,"
        "'  PCAP1 = ',E12.6)");
    static const Layout L_E2(
        "('       S2   = ',E12.6,'  REL2 = ',E12.6,'  VIS2 = ',E12.6,'  RHO2 = ',E12.6,'  H2 = ',E12.6,"
        "'  PCAP2 = ',E12.6)");
    static const Layout L_MOB(
        "('       DMOBI= ',E12.6,'  RHOX = ',E12.6,'    DR = ',E12.6,'  FNPM = ',E12.6,' HNPM= ',E12.6)");
    static const Layout L_FLOW("('     * FLOW TERMS',8(1X,E12.6))");
    wr(U_OUT, L_HEAD, v.p, v.off1, v.off2, v.PER1, v.PER2, v.PERI);
    // Index 0 holds the values of the connection's first side and index 1 those of the second,
    // matching the 1 and 2 in the labels.
    wr(U_OUT, L_E1, v.S[0], v.KR[0], v.VIS[0], v.RHO[0], v.H[0], v.PC[0]);
    wr(U_OUT, L_E2, v.S[1], v.KR[1], v.VIS[1], v.RHO[1], v.H[1], v.PC[1]);
    wr(U_OUT, L_MOB, v.DMOBI, v.RHOX, v.DR, v.FNPM, v.HNPM);
    // Takes NK1 values from column s, starting at component 1, so other flux states are not
    // printed.
    wr(U_OUT, L_FLOW, run(flux, 1, s, prm.NK1));
}

void print_residuals() {
    static const Layout L_HEAD("(/,' ===== RESIDUALS =====   MASS BALANCES FIRST,',' ENERGY BALANCE LAST',/)");
    wr(U_OUT, L_HEAD);
    // on several processes each element by its owner, in the order of the
    // whole mesh: the copies of other ranks' elements miss flow terms
    const ElementMessages messages;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        messages.at(n);
        // The NEQ residuals of an element lie consecutively in R, starting at its first equation.
        wr(U_OUT, L_ELEMENT_LINE(), elm.ELEM(n), run(lin.R, ix_eq(n, 1), prm.NEQ));
    }
}

}  // namespace qx
