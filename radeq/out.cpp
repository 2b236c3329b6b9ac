/*
 * Prints the simulation report as fixed-format records on U_OUT, reading the shared state in prm,
 * elm, con and gen and storing nothing back into it. OUT starts with the run status and the
 * element table, then adds connection, diffusion and primary-variable tables by print level, and a
 * source table when there are sources. Property values come from set 1 of SECPAR, so that set must
 * be evaluated before a report is asked for. Each table repeats its heading when the item index,
 * not a count of printed lines, reaches a page boundary.
 */
#include "radeq/out.h"

#include <cmath>

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Components of the mass fractions in a phase block.

// Value i of the block of phase p in the first secondary set of element n.
double phase_value(i64 n, i64 p, i64 i) { return elm.SECPAR(sp_phase(n, 1, p, i)); }
// Mass fraction of component k in phase p (0 for a component the run lacks).
double mass_fraction(i64 n, i64 p, i64 k) { return k <= prm.NK ? elm.SECPAR(sp_frac(n, 1, p, k)) : 0.0; }
// Primary variable k of element n and its increment (0 beyond NK1).
double xval(i64 n, i64 k) { return k <= prm.NK1 ? elm.X(ix_prim(n, k)) : 0.0; }
double dxval(i64 n, i64 k) { return k <= prm.NK1 ? elm.DX(ix_prim(n, k)) : 0.0; }

// Empty line, one blank and 131 at-signs, one blank.
const Layout& at_rule() {
    // Layouts are function-local statics throughout, so each is built on the first call that
    // reaches it and reused by later reports.
    static const Layout L("(/,' ',131('@'),/,' ')");
    return L;
}

// Begins a new page for a table. The form feed is sent here, which is why the callers print their
// first heading with a blank in the A1 position and send FORM_FEED only when they repeat it. The
// time is in seconds.
void page_title() {
    static const Layout L("(A1,/,10X,A80,/,/,80X,'KCYC =',I5,'  -  ITER =',I5,'  -  TIME =',E12.6,/)");
    wr(U_OUT, L, FORM_FEED, prm.TITLE, prm.KCYC, prm.ITER, prm.SUMTIM);
}

// The maxima are of absolute changes over all elements: the first in Pa, since variable 1 is the
// pressure, the other two in mass fraction. The heading gives the time in days (SUMTIM / 86400),
// the status line in seconds.
void status_block() {
    static const Layout L_HEAD(
        "(A1,/,' ',A80,/,/,10X,'OUTPUT DATA AFTER (',I4,',',I3,')-',I1,'-TIME STEPS',52(' '),'THE TIME IS ',E12.6,' DAYS')");
    static const Layout L_STATUS(
        "('  TOTAL TIME     KCYC   ITER  ITERC   KON        DX1M',9X,'DX2M',9X,'DX3M',10X,'MAX. RES.',6X,"
        "'NER    KER        DELTEX',/,1X,E12.6,3I7,I6,5X,3E13.5,2X,E13.5,4X,I4,I6,5X,E13.5)");
    // largest changes of the first three primary variables
    double dxm[3] = {0, 0, 0};
    for (i64 n = 1; n <= prm.NEL; ++n)
        for (i64 k = 1; k <= 3; ++k) dxm[k - 1] = std::fmax(dxm[k - 1], std::fabs(dxval(n, k)));
    wr(U_OUT, L_HEAD, FORM_FEED, prm.TITLE, prm.KCYC, prm.ITER, prm.KON, prm.SUMTIM / 86400.0);
    wr(U_OUT, at_rule());
    wr(U_OUT, L_STATUS, prm.SUMTIM, prm.KCYC, prm.ITER, prm.ITERC, prm.KON, dxm[0], dxm[1], dxm[2], prm.RESMAX, prm.NER,
       prm.KER, prm.DELTEX);
    wr(U_OUT, at_rule());
}

void element_table() {
    static const Layout L_HEAD(
        "(A1,/,' ELEM.  INDEX     P',11X,'T',10X,'SL',7X,'XBRINE(LIQ)',2X,'XRN1(LIQ)',3X,'XRN2(LIQ)',4X,'XAIRG',6X,"
        "'XRN1(GAS)',3X,'XRN2(GAS)',6X,'DL')");
    static const Layout L_UNITS("(17X,'(PA)      (DEG-C)',89X,'(KG/M**3)',/)");
    static const Layout L_ROW("(1X,A5,I6,10(1X,E11.5))");
    wr(U_OUT, L_HEAD, ' ');
    wr(U_OUT, L_UNITS);
    for (i64 n = 1; n <= prm.NEL; ++n) {
        // The status block shares the first page, so the first break comes early, before element
        // 46; further ones follow every 57 elements, at 103, 160 and so on.
        if (n % 57 == 46) {
            wr(U_OUT, L_HEAD, FORM_FEED);
            wr(U_OUT, L_UNITS);
        }
        // the latest iterate while the step is still iterating
        const double p = prm.KON == 2 ? xval(n, 1) : xval(n, 1) + dxval(n, 1);
        // The exact comparison with 1.0 below works because eval_set stores the literal 1.0 for an
        // all-gas element, while a two-phase element reaching SG >= 1 is turned away before
        // storage. The gas block carries a brine fraction only in that all-gas state; otherwise it
        // is 0 and the liquid block has to be read.
        const double sg = phase_value(n, PH_GAS, PB_S);
        const double xbrine = sg == 1.0 ? mass_fraction(n, PH_GAS, C_BRINE) : mass_fraction(n, PH_LIQ, C_BRINE);
        const double xairg = prm.NK == 5 ? mass_fraction(n, PH_GAS, C_AIR) : 0.0;
        // In an all-gas element the liquid columns describe no liquid that is present: the
        // radionuclide fractions are those of a liquid in equilibrium with the gas, and the
        // density is the one eval_set took at the nearest valid liquid state.
        wr(U_OUT, L_ROW, elm.ELEM(n), n, p, elm.SECPAR(sp_temp(n, 1)), phase_value(n, PH_LIQ, PB_S), xbrine,
           mass_fraction(n, PH_LIQ, C_RN1), mass_fraction(n, PH_LIQ, C_RN2), xairg, mass_fraction(n, PH_GAS, C_RN1),
           mass_fraction(n, PH_GAS, C_RN2), phase_value(n, PH_LIQ, PB_RHO));
    }
    wr(U_OUT, at_rule());
}

void connection_table() {
    static const Layout L_HEAD(
        "(A1,4X,'ELEM1  ELEM2  INDEX    FLOH',A6,'FLOH/FLOF',7X,'FLOF',7X,'FLO(BRINE)',3X,"
        "'FLO(GAS)     FLO(LIQ.)    VEL(GAS)     VEL(LIQ.)')");
    static const Layout L_HEAD_AGAIN(
        "(A1,/,5X,'ELEM1  ELEM2  INDEX    FLOH',A6,'FLOH/FLOF',7X,'FLOF',7X,'FLO(BRINE)',3X,"
        "'FLO(GAS)     FLO(LIQ.)    VEL(GAS)     VEL(LIQ.)')");
    static const Layout L_UNITS(
        "(28X,'(W)',8X,'(J/KG)',8X,'(KG/S)',7X,'(KG/S)',7X,'(KG/S)',7X,'(KG/S)      (M/S)',8X,'(M/S)',/)");
    static const Layout L_ROW("(3X,2A7,1X,I5,1(10(1X,E12.6)))");
    page_title();
    wr(U_OUT, L_HEAD, ' ', ' ');
    wr(U_OUT, L_UNITS);
    for (i64 c = 1; c <= prm.NCON; ++c) {
        const i64 n1 = con.CONEL1(c), n2 = con.CONEL2(c);
        // This test must come before the upstream lookup below, which would otherwise read SECPAR
        // for element 0.
        if (n1 == 0 || n2 == 0) continue;
        // With only the page title above the table, the first repeat comes at index 54, then at
        // 111, 168 and so on.
        if (c % 57 == 54) {
            wr(U_OUT, L_HEAD_AGAIN, FORM_FEED, ' ');
            wr(U_OUT, L_UNITS);
        }
        // The net flow is the signed sum over the phases, so counterflow partly cancels: gas +2
        // and liquid -3 kg/s give -1, and a heat flow of -1.0e6 W then prints as 1.0e6 J/kg. A net
        // flow of exactly 0 prints a ratio of 0 instead of dividing by it.
        double flof = 0;
        for (i64 p = 1; p <= prm.NPH; ++p) flof += con.FLOPH(p, c);
        const double fhf = flof != 0 ? con.FLOHEAT(c) / flof : 0.0;
        // brine moves with the liquid of the upstream element
        const double fliq = con.FLOPH(PH_LIQ, c);
        // A positive flow runs from the second element to the first, so the second is upstream. At
        // zero flow the choice does not matter, because the product is 0. The brine flow takes the
        // sign of the liquid flow.
        const i64 up = fliq > 0 ? n2 : n1;
        const double fbrine = fliq * mass_fraction(up, PH_LIQ, C_BRINE);
        wr(U_OUT, L_ROW, con.CNAME1(c), con.CNAME2(c), c, con.FLOHEAT(c), fhf, flof, fbrine, con.FLOPH(PH_GAS, c), fliq,
           con.VELPH(PH_GAS, c), con.VELPH(PH_LIQ, c));
    }
    wr(U_OUT, at_rule());
}

// Lists X and DX in separate columns, where the element table may add them for the pressure.
// Capillary pressure comes from the liquid block because eval_set stores 0 for it in the gas
// block. An all-gas element shows a liquid permeability of 0 and a liquid viscosity of 1, both set
// as constants by eval_set.
void primary_table() {
    static const Layout L_HEAD(
        "(A1,'ELEM.  INDEX    X1',10X,' X2',9X,' X3',9X,'DX1',9X,'DX2',9X,'DX3',8X,' PCAP',7X,'K(GAS)      K(LIQ.)',4X,"
        "'VIS(LIQ.)')");
    static const Layout L_HEAD_AGAIN(
        "(A1,/,' ELEM. INDEX    X1',10X,' X2',9X,' X3',9X,'DX1',9X,'DX2',9X,'DX3',8X,' PCAP',7X,'K(GAS)      K(LIQ.)',4X,"
        "'VIS(LIQ.)')");
    static const Layout L_BLANKS("(132(' '))");
    static const Layout L_ROW("(1X,A5,I6,10(1X,E11.5))");
    page_title();
    wr(U_OUT, L_HEAD, ' ');
    wr(U_OUT, L_BLANKS);
    for (i64 n = 1; n <= prm.NEL; ++n) {
        if (n % 57 == 54) {
            wr(U_OUT, L_HEAD_AGAIN, FORM_FEED);
            wr(U_OUT, L_BLANKS);
        }
        wr(U_OUT, L_ROW, elm.ELEM(n), n, xval(n, 1), xval(n, 2), xval(n, 3), dxval(n, 1), dxval(n, 2), dxval(n, 3),
           phase_value(n, PH_LIQ, PB_PC), phase_value(n, PH_GAS, PB_KR), phase_value(n, PH_LIQ, PB_KR),
           phase_value(n, PH_LIQ, PB_VIS));
    }
    wr(U_OUT, at_rule());
}

void source_table() {
    static const Layout L_HEAD(
        "(A1,'ELEMENT SOURCE INDEX      GENERATION RATE','     ENTHALPY    FF(GAS)      FF(LIQ.)      P(WB)')");
    static const Layout L_HEAD_AGAIN(
        "(A1,/,' ELEMENT SOURCE INDEX      GENERATION RATE','     ENTHALPY    FF(GAS)      FF(LIQ.)      P(WB)')");
    static const Layout L_UNITS("(29X,'(KG/S) OR (W)     (J/KG)',33X,'(PA)',/)");
    static const Layout L_ROW("(2X,A5,3X,A5,3X,I2,10X,E12.6,2X,6(1X,E12.6))");
    static const Layout L_TOTAL(
        "(' ***** SOURCE  $',A5,'$     RATE =',E12.6,' KG/S     FLOWING ENTHALPY =',E12.6,' J/KG     *****',/)");
    page_title();
    wr(U_OUT, L_HEAD, ' ');
    wr(U_OUT, L_UNITS);
    // running sums over the layers of a multi-layer well
    double rsum = 0, hsum = 0;
    for (i64 g = 1; g <= prm.NOGN; ++g) {
        if (gen.GELEM(g) == 0) continue;
        if (g % 58 == 54) {
            wr(U_OUT, L_HEAD_AGAIN, FORM_FEED);
            wr(U_OUT, L_UNITS);
        }
        const bool delv = gen.GKIND(g) == gk_deliverability();
        {
            // The inner block ends the Writer's life before a well total can be written to the
            // same unit. The item list differs by case: a positive rate has no flow fractions, and
            // only a deliverability source adds its wellbore pressure.
            Writer w(U_OUT, L_ROW);
            w << gen.GNAME(g) << gen.SOURCE(g) << g;
            if (gen.RATEOUT(g) > 0) {
                w << gen.RATEOUT(g) << gen.ENTHALPY(g);
            } else if (!delv) {
                w << gen.RATEOUT(g) << gen.ENTHALPY(g) << run(gen.FF, 1, g, prm.NPH);
            } else {
                w << gen.RATE(g) << gen.ENTHALPY(g) << run(gen.FF, 1, g, prm.NPH) << gen.PWB(g);
            }
        }
        // Totals are formed only for deliverability sources, and a single source has no other
        // layer to be summed with.
        if (!delv || prm.NOGN <= 1) continue;
        // the layers of one well are consecutive items of one source name
        const bool pred = g > 1 && gen.SOURCE(g - 1) == gen.SOURCE(g);
        const bool succ = g < prm.NOGN && gen.SOURCE(g + 1) == gen.SOURCE(g);
        // A well with one layer gets no total line; the sums are cleared so that nothing carries
        // over to the next well.
        if (!pred && !succ) {
            rsum = 0;
            hsum = 0;
            continue;
        }
        rsum += gen.RATEOUT(g);
        // Enthalpy is weighted by rate: layers of -2 kg/s at 1.0e6 J/kg and -3 kg/s at 1.5e6 J/kg
        // sum to -6.5e6 W, and dividing by -5 kg/s gives 1.3e6 J/kg.
        hsum += gen.ENTHALPY(g) * gen.RATEOUT(g);
        if (!succ) {
            // When the rates sum to zero there is no mean enthalpy, so the division is skipped.
            if (rsum != 0) hsum /= rsum;
            wr(U_OUT, L_TOTAL, gen.SOURCE(g), rsum, hsum);
            rsum = 0;
            hsum = 0;
        }
    }
    wr(U_OUT, at_rule());
}

}  // namespace

void OUT() {
    static const Layout L_VERS(
        "(6X,'OUT      1.0      12 MARCH     1996',6X,'PRINT RESULTS FOR ELEMENTS, CONNECTIONS, AND SINKS/SOURCES')");
    announce(Routine::OUT, L_VERS);
    status_block();
    element_table();
    // Only the last decimal digit of KDATA sets the print level: 13 acts as 3 and prints every
    // table that applies, 10 acts as 0.
    const i64 level = prm.KDATA % 10;
    if (level >= 2) {
        connection_table();
        // Phase blocks hold the diffusion strength and factor only when NB is at least 8 (see
        // put_block), so the diffusive table is tied to the same condition.
        if (prm.NB >= 8) OUTDF();
    }
    if (level >= 3) primary_table();
    if (prm.NOGN > 0) source_table();
}

void OUTDF() {
    static const Layout L_VERS("(6X,'OUTDF    1.0      12 MARCH     1996',6X,'PRINT DIFFUSIVE MASS FLOWS AT INTERFACES')");
    static const Layout L_TITLE(
        "(A1,/,10X,A80,/,/,80X,'KCYC =',I5,'  -  ITER =',I5,'  -  TIME =',E12.6,/,' MASS FLOW RATES (KG/S) FROM DIFFUSION',/)");
    static const Layout L_HEAD("(A1,'ELEM1 ELEM2',10A12)");
    static const Layout L_HEAD_AGAIN("(A1,/,' ELEM1 ELEM2',10A12)");
    static const Layout L_LABELS("(12X,10('   ',A3,2X,A3,' '),/)");
    static const Layout L_ROW("(1X,A5,1X,A5,1(10(1X,E11.5)))");
    static const Layout L_END("(' ',131('@'))");
    static const char* const kLabel[] = {"-1-", "-2-", "-3-", "-4-", "-5-", "-6-", "-7-", "-8-", "-9-"};
    announce(Routine::OUTDF, L_VERS);
    wr(U_OUT, L_TITLE, FORM_FEED, prm.TITLE, prm.KCYC, prm.ITER, prm.SUMTIM);
    const i64 mode = prm.MOP(24);
    // For other values of MOP(24) the output ends after the title.
    if (mode != 0 && mode != 1) return;
    // per phase: every phase and component; total: the aqueous slot holds it
    const i64 p_first = mode == 1 ? 1 : prm.NPH;
    // With two phases and four components, mode 1 gives 8 columns and mode 0 gives 4.
    const i64 ncol = (prm.NPH - p_first + 1) * prm.NK;
    // Writes both heading records. The label loops run phase outside and component inside, the
    // same order as the value loop below; changing one without the other would put flows under the
    // wrong labels.
    auto header = [&](const Layout& head, char first) {
        {
            Writer w(U_OUT, head);
            w << first;
            for (i64 i = 0; i < ncol; ++i) w << "  PHASE COMP";
        }
        Writer w(U_OUT, L_LABELS);
        for (i64 p = p_first; p <= prm.NPH; ++p)
            for (i64 k = 1; k <= prm.NK; ++k) w << (mode == 1 ? kLabel[p - 1] : "all") << kLabel[k - 1];
    };
    header(L_HEAD, ' ');
    for (i64 c = 1; c <= prm.NCON; ++c) {
        if (con.CONEL1(c) == 0 || con.CONEL2(c) == 0) continue;
        if (c % 57 == 53) header(L_HEAD_AGAIN, FORM_FEED);
        Writer w(U_OUT, L_ROW);
        w << con.CNAME1(c) << con.CNAME2(c);
        for (i64 p = p_first; p <= prm.NPH; ++p)
            for (i64 k = 1; k <= prm.NK; ++k) w << con.FLODIF(k, p, c);
    }
    wr(U_OUT, L_END);
}

}  // namespace qx
