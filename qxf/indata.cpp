/*
 * Prints the problem as it stands in the shared state to the report unit U_OUT, section by
 * section: run parameters, rock domains, elements, connections, sources and initial conditions.
 * INDATA takes no arguments and assigns none of the values it lists; counts such as prm.NM,
 * prm.NEL and prm.NCON bound its 1-based loops over the state arrays. It has to run after the deck
 * and mesh data are loaded, and before the equation of state rearranges elm.X, because the last
 * section reads that array in its loaded form.
 */
#include "qxf/indata.h"

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void INDATA() {
    static const Layout L_VERS(
        "(6X,'INDATA   1.0       5 MARCH     1991',6X,'PROVIDE PRINTOUT OF MOST DATA PROVIDED THROUGH FILE *INPUT*')");
    static const Layout L_HEAD("(A1,/,'     QUORAX INPUT DATA',/)");
    static const Layout L_TITLE("(5X,'PROBLEM TITLE: ',A80,/)");
    static const Layout L_STARS("(5X,117('*'))");
    static const Layout L_PROBLEM("(/,5X,'PROBLEM SPECIFICATIONS',/)");
    static const Layout L_H_PARAM1(
        "('     NOITE     KDATA      MCYC      MSEC     MCYPR      MOP                   DIFF0          TEXP            BE')");
    static const Layout L_PARAM1("(5(4X,I5,1X),6X,24I1,3(5X,E10.4),/)");
    static const Layout L_H_PARAM2(
        "('       TSTART         TIMAX          DELTEN         DELTMX            ELST        GF             REDLT"
        "         SCALE ')");
    static const Layout L_PARAM2("(4(5X,E10.4),10X,A5,3(5X,E10.4))");
    static const Layout L_CONSTANT_STEP("(/,5X,' A CONSTANT TIME STEP OF DELTEN IS PRESCRIBED',/)");
    static const Layout L_VARIABLE_STEPS("(/,5X,' VARIABLE TIME STEPS ARE PRESCRIBED')");
    static const Layout L_REALS8("(5X,8(5X,E10.4))");
    static const Layout L_H_PARAM3(
        "('            RE1            RE2            U              WUP            WNR            DFAC           FOR')");
    static const Layout L_H_DEP(
        "(/,'             DEP(1)              DEP(2)              DEP(3)              DEP(4)')");
    static const Layout L_DEP("(5X,4(5X,E15.8))");
    static const Layout L_ROCKS("(/,5X,'ROCK PROPERTIES',/)");
    static const Layout L_H_ROCK(
        "(5X,'DOMAIN     MAT        DENSITY        POROSITY     CONDUCTIVITY     HEAT CAP       COMPR          EXPAN')");
    static const Layout L_ROCK("(5X,I4,6X,A5,6(5X,E10.4),/)");
    static const Layout L_H_PERM("(2X,'          PERM1          PERM2          PERM3')");
    static const Layout L_PERM("(5X,3(5X,E10.4),/)");
    static const Layout L_ELEMENTS("(/,5X,'ELEMENTS',/)");
    static const Layout L_H_ELEM("(5X,'        ELEMENT       MATERIAL         VOLUME')");
    static const Layout L_ELEM("(14X,A5,8X,I5,10X,E10.4)");
    static const Layout L_CONNECTIONS("(/,5X,'CONNECTIONS',/)");
    static const Layout L_H_CONN(
        "(5X,'          ELEM1          ELEM2           ISOT    ','       DEL1           DEL2           AREA           BETA',/)");
    static const Layout L_CONN("(5X,2(10X,A5),9X,I5,6X,4(5X,E10.4))");
    static const Layout L_GENERATION("(/,5X,'GENERATION DATA')");
    static const Layout L_H_DELV(
        "(5X,'WELL ON DELIVERABILITY   $$$$$$$$   OPEN IN',I3,'  LAYERS   $$$$$$$$',/,/,"
        "5X,'   ELEMENT         SOURCE           PI','             PWB            DEL(Z)',/)");
    // Shared by both kinds of source: the layout has four number fields, of which a deliverability
    // line fills three and a rate line two.
    static const Layout L_ITEM("(5X,5X,A5,10X,A5,4X,4(5X,E10.4))");
    static const Layout L_H_ITEM("('        ELEMENT         SOURCE           RATE','           ENTHALPY',/)");
    static const Layout L_CONSTANT_RATE("(5X,'CONSTANT RATE IS SPECIFIED',/)");
    static const Layout L_VARIABLE_RATE("(5X,'VARIABLE RATE IS SPECIFIED',/)");
    static const Layout L_INITIAL("(/,5X,'INITIAL CONDITIONS',/)");
    static const Layout L_H_INITIAL(
        "(5X,'        ELEMENT       POROSITY       X1             X2             X3             X4',/)");
    static const Layout L_INIT("(5X,10X,A5,5(5X,E10.4))");
    static const Layout L_END("(/,5X,'END OF INPUT DATA',/)");
    announce(Routine::INDATA, L_VERS);

    wr(U_OUT, L_HEAD, FORM_FEED);
    wr(U_OUT, L_TITLE, prm.TITLE);
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_PROBLEM);

    // run parameters
    wr(U_OUT, L_H_PARAM1);
    // The 24 MOP switches go out as one unbroken string of digits (24I1), the same form in which
    // read_param takes them in, so column k of the string is MOP(k).
    wr(U_OUT, L_PARAM1, prm.NOITE, prm.KDATA, prm.MCYC, prm.MSEC, prm.MCYPR, run(prm.MOP, 1, 24), prm.DIFF0, prm.TEXP,
       prm.BE);
    wr(U_OUT, L_H_PARAM2);
    wr(U_OUT, L_PARAM2, prm.TSTART, prm.TIMAX, prm.DELTEN, prm.DELTMX, prm.ELST, prm.GF, prm.REDLT, prm.SCALE);
    // read_param leaves NSTEPREC at 0 unless DELTEN was given as a negative record count. A deck
    // with DELTEN = -3 arrives here with NSTEPREC = 3, and 8 * 3 = 24 steps are listed.
    if (prm.NSTEPREC == 0) {
        wr(U_OUT, L_CONSTANT_STEP);
    } else {
        wr(U_OUT, L_VARIABLE_STEPS);
        wr(U_OUT, L_REALS8, run(prm.STEPLIST, 1, 8 * prm.NSTEPREC));
    }
    wr(U_OUT, L_H_PARAM3);
    wr(U_OUT, L_REALS8, prm.RE1, prm.RE2, prm.U, prm.WUP, prm.WNR, prm.DFAC, prm.FOR);
    wr(U_OUT, L_H_DEP);
    // Four values are printed whatever NKIN1 is. With NKIN1 = 3 the PARAM block sets three of
    // them, and the fourth still holds the 0 that INPUT filled in, unless something has set it
    // since.
    wr(U_OUT, L_DEP, run(prm.DEP, 1, 4));

    // materials
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_ROCKS);
    for (i64 m = 1; m <= prm.NM; ++m) {
        wr(U_OUT, L_H_ROCK);
        wr(U_OUT, L_ROCK, m, mat.MAT(m), mat.DROK(m), mat.POR(m), mat.KWET(m), mat.SPHEAT(m), mat.COMPR(m), mat.EXPAN(m));
        wr(U_OUT, L_H_PERM);
        // Three values starting at PER(1, m), one per direction; a connection picks one of them
        // through its ISOT.
        wr(U_OUT, L_PERM, run(mat.PER, 1, m, 3));
    }

    // elements
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_ELEMENTS);
    wr(U_OUT, L_H_ELEM);
    // MATERIAL(n) is a domain number, not a name: it matches the first column of the rock listing
    // and is the index with which MULTI looks up rock properties.
    for (i64 n = 1; n <= prm.NEL; ++n) wr(U_OUT, L_ELEM, elm.ELEM(n), elm.MATERIAL(n), elm.VOLUME(n));

    // connections
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_CONNECTIONS);
    wr(U_OUT, L_H_CONN);
    // DEL1 and DEL2 are printed as given; MULTI later stops the run if their sum is not positive
    // on a connection it uses.
    for (i64 c = 1; c <= prm.NCON; ++c)
        wr(U_OUT, L_CONN, con.CNAME1(c), con.CNAME2(c), con.ISOT(c), con.DEL1(c), con.DEL2(c), con.AREA(c), con.BETA(c));

    // sinks and sources
    if (prm.NOGN > 0) {
        wr(U_OUT, L_STARS);
        wr(U_OUT, L_GENERATION);
        // Keeps the deliverability heading to a single printing, however many such wells follow,
        // while a rate source repeats its own heading each time.
        bool layers_told = false;
        for (i64 g = 1; g <= prm.NOGN; ++g) {
            if (gen.GKIND(g) == gk_deliverability()) {
                if (!layers_told) {
                    // For a source on deliverability GTABN is printed as the number of open
                    // layers, taken here from the first such source in the list.
                    wr(U_OUT, L_H_DELV, gen.GTABN(g));
                    layers_told = true;
                }
                wr(U_OUT, L_ITEM, gen.GNAME(g), gen.SOURCE(g), gen.PI(g), gen.PWB(g), gen.DELZ(g));
            } else {
                wr(U_OUT, L_H_ITEM);
                wr(U_OUT, L_ITEM, gen.GNAME(g), gen.SOURCE(g), gen.RATE(g), gen.ENTHALPY(g));
                // For the other sources GTABN tells the rate form: 0 or 1 means one constant rate,
                // 2 or more a variable one.
                wr(U_OUT, gen.GTABN(g) <= 1 ? L_CONSTANT_RATE : L_VARIABLE_RATE);
            }
        }
    }

    // initial conditions, as loaded: NKIN1 values per element until the
    // equation of state arranges the primary variables
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_INITIAL);
    wr(U_OUT, L_H_INITIAL);
    const i64 nk = prm.NKIN1;
    // ix_initial(n, 1) is where the loaded values of element n begin in elm.X. With NKIN1 = 3 the
    // line shows the porosity followed by X1 to X3, and the X4 column stays empty.
    for (i64 n = 1; n <= prm.NEL; ++n) wr(U_OUT, L_INIT, elm.ELEM(n), elm.POROSITY(n), run(elm.X, ix_initial(n, 1), nk));

    wr(U_OUT, L_STARS);
    wr(U_OUT, L_END);
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_STARS);
}

}  // namespace qx
