#include "radeq/eos.h"

#include <cmath>
#include <initializer_list>

#include "qxf/water.h"
#include "radeq/mixture.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

const Layout& L_ERRONEOUS() {
    static const Layout L(
        "(' !!!!!! ERRONEOUS DATA INITIALIZATION !!!!!!',' CHECK INCON FORMAT AND ASSIGNMENTS OF NK AND NKIN.',/,"
        "' ---------- STOP EXECUTION ----------')");
    return L;
}

const Layout& L_FAILURE() {
    static const Layout L("(' +++++++++   CANNOT FIND PARAMETERS AT ELEMENT *',A5,'*          XX(M) =',4(1X,E12.6))");
    return L;
}

// The failure report of element n with the values v(1..NK1).
template <class A>
void failure_report(i64 n, A& v) {
    wr(U_OUT, L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1));
}

[[noreturn]] void stop_erroneous() { fatal_report(L_ERRONEOUS()); }

// The failure report of element n, then the input-error stop.
template <class A>
[[noreturn]] void stop_erroneous_at(i64 n, A& v) {
    fatal_error(wr_text(L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1)) + "\n" + wr_text(L_ERRONEOUS()));
}

// Copies the RPCAP defaults to the materials without own curves.
void default_curves() {
    for (i64 m = 1; m <= prm.NM; ++m) {
        if (mat.IRP(m) != 0) continue;
        mat.IRP(m) = prm.IRPDEF;
        mat.ICP(m) = prm.ICPDEF;
        for (i64 i = 1; i <= 7; ++i) {
            mat.RP(i, m) = prm.RPDEF(i);
            mat.CP(i, m) = prm.CPDEF(i);
        }
    }
}

void diffusivities() {
    static const Layout L_SELEC("(' Use diffusion coefficients from data block SELEC.',/)");
    static const Layout L_DIFFU("(' Use diffusion coefficients from data block DIFFU.',/)");
    if (prm.DIFFUSET == 0) {
        wr(U_OUT, L_SELEC);
        prm.FDDIAG(1, 1) = prm.FE(25);
        prm.FDDIAG(1, 2) = prm.FE(26);
        prm.FDDIAG(1, 5) = prm.FE(27);
        prm.FDDIAG(2, 1) = prm.FE(28);
        prm.FDDIAG(2, 2) = prm.FE(29);
        prm.FDDIAG(2, 5) = prm.FE(30);
        prm.FDDIAG(1, 3) = prm.FE(35);
        prm.FDDIAG(2, 3) = prm.FE(36);
        prm.FDDIAG(1, 4) = prm.FE(43);
        prm.FDDIAG(2, 4) = prm.FE(44);
    } else {
        wr(U_OUT, L_DIFFU);
    }
}

void header() {
    static const Layout L_TITLE(
        "(A1,/,' ',131('*'),/,' *',20X,'RADEQ:  EQUATION',' OF STATE FOR MIXTURES OF WATER/BRINE/RADIONUCLIDE(1)/RADIO',"
        "'NUCLIDE(2)/AIR',20X,'*',/,' ',131('*'))");
    static const Layout L_OPTIONS("(/,'    OPTIONS SELECTED ARE: (NK,NEQ,NPH,NB,NKIN) = (',4(I1,','),I1,')',/)");
    static const Layout L_SIZES(
        "(27X,'NK   = ',I2,'   - NUMBER OF COMPONENTS',/,"
        "27X,'NEQ  = ',I2,'   - NUMBER OF EQUATIONS PER GRID BLOCK',/,"
        "27X,'NPH  = ',I2,'   - NUMBER OF PHASES THAT CAN BE PRESENT',/,"
        "27X,'NB   = ',I2,'   - NUMBER OF SECONDARY PARAMETERS (OTHER THAN'' COMPONENT MASS FRACTIONS)',/,"
        "27X,'NKIN = ',I2,'   - number of components for initializing thermodynamic conditions (default is NKIN = NK)',/,/,"
        "19X,'For NB = 6, diffusion is \"off\", for NB = 8, diffusion is ','\"on\"',/)");
    static const Layout L_AVAILABLE(
        "('    AVAILABLE OPTIONS for (NK,NEQ,NPH,NB):',/,19X,'(5,5,2,6 or 8) - WATER, BRINE, RN1, RN2, AIR; ISOTHERMAL;',"
        "10X,' VARIABLES (P, XB, XRN1, XRN2, X OR S+10, T)',/,19X,'(5,6,2,6 or 8) - WATER, BRINE, RN1, RN2, AIR; NON-ISOTHERMAL',"
        "';       VARIABLES (P, XB, XRN1, XRN2, X OR S+10, T)',/,19X,'(4,4,2,6 or 8) - WATER, BRINE, RN1, RN2, NO AIR; ISOTHERMAL;',"
        "'        VARIABLES (P, XB, XRN1, XRN2, T)',/,19X,'(4,5,2,6 or 8) - WATER, BRINE, RN1, RN2, NO AIR; NON-ISOTHER',"
        "'MAL;    VARIABLES (P, XB, XRN1, XRN2, T)',/)");
    static const Layout L_NOTES(
        "('    NKIN = NK or NKIN = NK-2. Default ','options are (5,5,2,8) - isothermal, diffusion \"on\", NKIN=NK',/,/,"
        "'    THE NK = 4 (\"NO AIR\") OPTIONS MAY ONLY BE USED FOR PROBLEMS',' WITH SINGLE-PHASE LIQUID CONDITIONS THROUGHOUT.',/,/,"
        "'    THE NORMAL NUMBER OF SECONDARY PARAMETERS OTHER THAN MASS',' FRACTIONS IS 6 PER PHASE. IN RADEQ, WE OPTIONALLY ADD TO THIS',"
        "' A',/,'    SATURATION-DEPENDENT TORTUOSITY FOR EACH PHASE, ','AS WELL AS TEMPERATURE AND PRESSURE DEPENDENCE OF THE ',"
        "'DIFFUSION COEFFICIENT.')");
    static const Layout L_STARS("(' ',131('*'))");
    static const Layout L_NKIN(
        "(/,'      NKIN =',I2,'    *** ALLOWS INITIALIZATION WITH',' DIFFERENT SETS OF PRIMARY VARIABLES. ***',/,"
        "'                  *** THIS IS USEFUL FOR STARTING RADEQ',' SIMULATIONS FROM BRAQ INITIAL CONDITIONS. ***',/,"
        "'           = NK (default): (P,XB,XRN1,XRN2,XAIR,T) FOR SINGLE',' PHASE, (P,XB,XRN1,XRN2,S+10,T) FOR TWO-PHASE.',"
        "'  (RADEQ FORMAT).',/,'           = NK-2: (P,XB,XAIR,T) FOR SINGLE PHASE, ','(P,XB,S+10,T) FOR TWO-PHASE.  (BRAQ FORMAT).',"
        "'  WILL INITIALIZE XRN1 = XRN2 = 0.',/)");
    static const Layout L_PRIMARY(
        "(/,' THE PRIMARY VARIABLES ARE',/,'  P - PRESSURE    ','T - TEMPERATURE     XB - BRINE MASS FRACTION IN LIQUID ',"
        "'(FOR SINGLE-PHASE',' GAS, XB IS BRINE MASS FRACTION IN GAS)',/,'  XRN1 - MASS FRACTION IN THE LIQUID OF RADIO',"
        "'NUCLIDE(1) (PARENT)   ','XRN2 - MASS FRACTION IN THE LIQUID OF RADIONUCLIDE(2)',' (DAUGHTER)',/,"
        "'  S+10. - (GAS PHASE SATURATION + 10.)','    X - AIR MASS FRACTION     T - TEMPERATURE')");
    static const Layout L_BOX1(
        "(/,' ',30('*'),30X,65('*'),/,' *         COMPONENTS         *',29X,' *   FLUID PHASE CONDITION      ',"
        "'     PRIMARY VARIABLES           *',/,' ',30('*'),30X,65('*'),/,' *',28X,'*',30X,'*',63X,'*',/,"
        "' *       # 1  -  WATER        *',29X,' *   SINGLE-PHASE GAS (#)       ','     P, XB, XRN1, XRN2,     X, T *',/,"
        "' *',28X,'*',30X,'*',63X,'*')");
    static const Layout L_BOX2(
        "(' *       # 2  -  BRINE        *',29X,' *   SINGLE-PHASE LIQUID (*)    ','     P, XB, XRN1, XRN2,     X, T *',/,"
        "' *',28X,'*',30X,'*',63X,'*',/,' *       # 3  -  RN1          *',29X,' *   TWO-PHASE (*)              ',"
        "'     P, XB, XRN1, XRN2, S+10., T *',/,' *',28X,'*',30X,'*',63X,'*',/,' *       # 4  -  RN2          *',29X,' ',"
        "65('*'),/,' *',28X,'*',30X,' (#) SINGLE-PHASE GAS NOT FULLY IMPLEMENTED.',/,' *       # 5  -  AIR          *',30X,"
        "' (*) XRN1 AND XRN2 ARE',' ALWAYS MASS FRACTIONS IN THE AQUEOUS PHASE.',/,' *',28X,'*',/,"
        "' *       # 6  -  HEAT         *',/,' *',28X,'*')");
    static const Layout L_BRINE(
        "(/,' BRINE PROPERTIES',/,'                  DENSITY = ',E12.6,' KG/M**3 AT REFERENCE',' CONDITIONS OF (P,T) = (',E12.6,"
        "' PA,',E12.6,' DEG-C)',/,'                  COEFFICIENTS FOR BRINE VISCOSITY ARE:',' VCO(I) =',3(1X,E12.6),/)");
    static const Layout L_NOBRINE(
        "(/,' NEGATIVE REFERENCE PRESSURE OF  ',E12.6,' PA ','WAS SPECIFIED, THUS ','BRINE PROPERTIES ARE IDENTICAL TO WATER FOR ALL',"
        "' SALINITIES.',/)");
    static const Layout L_RN(
        "(' PROPERTIES OF THE RADIONUCLIDES:   DOMAIN     ','RADIONUCLIDE(1)','            RADIONUCLIDE(2)',/,"
        "'           HALF-LIFE (SECONDS):',6X,'-ALL-',6X,E10.4,17X,E10.4,/,"
        "'    MOLECULAR WEIGHT (GM/MOLE):',6X,'-ALL-',6X,E10.4,17X,E10.4,/,"
        "' INVERSE HENRY CONST.(MOLE/PA):',6X,'-ALL-',6X,E10.4,17X,E10.4)");
    static const Layout L_RNGAS("('GAS PHASE DIFFUSIVITY (M**2/S):',6X,'-ALL-',6X,E10.4,17X,E10.4)");
    static const Layout L_RNAQ("('AQ. PHASE DIFFUSIVITY (M**2/S):',6X,'-ALL-',6X,E10.4,17X,E10.4)");
    static const Layout L_KD("(' DISTRIBUTION COEFF. (M**3/KG):',6X,A5,6X,E10.4,17X,E10.4)");
    static const Layout L_DIFHEAD(
        "(/,' MOLECULAR DIFFUSIVITY OF WATER,',' BRINE, XRN1, XRN2, AND AIR',' THROUGH THE GASEOUS AND AQUEOUS PHASES,',"
        "' (FDDIAG(PHASE,COMP)) [M**2/S]:',/,' PHASE 1 = GAS;  PHASE 2 = AQUEOUS')");
    static const Layout L_DIFCOL("(A1,1X,10A12)");
    static const Layout L_DIFLAB("(1X,10('   ',A3,2X,A3,' '))");
    static const Layout L_DIFVAL("(1X,10E12.5)");
    static const Layout L_NEGDIF(
        "(/,' *** A NEGATIVE DIFFUSIVITY HAS BEEN INPUT. ***',/,'  THE ABSOLUTE VALUE WILL',"
        "' BE USED FOR CALCULATING DIFFUSIVE FLUXES WITHOUT',' MODIFICATION BY TORTUOSITY.')");
    static const Layout L_NEGHALF(
        "(/,' *** NEGATIVE HALF-LIFE HAS BEEN INPUT.','  WILL USE MID-POINT WEIGHTING SCHEME FOR DECAY OF PARENT',"
        "' AND DAUGHTER COMPONENTS. ***')");

    wr(U_OUT, L_TITLE, FORM_FEED);
    wr(U_OUT, L_OPTIONS, prm.NK, prm.NEQ, prm.NPH, prm.NB, prm.NKIN);
    wr(U_OUT, L_SIZES, prm.NK, prm.NEQ, prm.NPH, prm.NB, prm.NKIN);
    wr(U_OUT, L_AVAILABLE);
    wr(U_OUT, L_NOTES);
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_NKIN, prm.NKIN);
    wr(U_OUT, L_STARS);
    wr(U_OUT, L_PRIMARY);
    wr(U_OUT, L_BOX1);
    wr(U_OUT, L_BOX2);
    wr(U_OUT, L_STARS);
    if (prm.FE(1) < 0.0)
        wr(U_OUT, L_NOBRINE, prm.FE(1));
    else
        wr(U_OUT, L_BRINE, eos.RHOB, eos.PREF, eos.TREF, eos.VCO(1), eos.VCO(2), eos.VCO(3));
    wr(U_OUT, L_RN, prm.FE(33), prm.FE(41), prm.FE(34), prm.FE(42), prm.FE(39), prm.FE(47));
    wr(U_OUT, L_RNGAS, prm.FDDIAG(1, 3), prm.FDDIAG(1, 4));
    wr(U_OUT, L_RNAQ, prm.FDDIAG(2, 3), prm.FDDIAG(2, 4));
    for (i64 m = 1; m <= prm.NM; ++m) wr(U_OUT, L_KD, mat.MAT(m), mat.KDIST(3, m), mat.KDIST(4, m));

    wr(U_OUT, L_DIFHEAD);
    {
        Writer w(U_OUT, L_DIFCOL);
        w << ' ';
        for (int i = 0; i < 10; ++i) w << " PHASE COMP ";
    }
    static const char* const kDigit[5] = {"-1-", "-2-", "-3-", "-4-", "-5-"};
    {
        Writer w(U_OUT, L_DIFLAB);
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 5; ++k) w << kDigit[p] << kDigit[k];
    }
    bool negative = false;
    {
        Writer w(U_OUT, L_DIFVAL);
        for (i64 p = 1; p <= 2; ++p)
            for (i64 k = 1; k <= 5; ++k) {
                w << prm.FDDIAG(p, k);
                if (prm.FDDIAG(p, k) < 0.0) negative = true;
            }
    }
    if (negative) wr(U_OUT, L_NEGDIF);
    if (prm.FE(33) < 0.0 || prm.FE(41) < 0.0) wr(U_OUT, L_NEGHALF);
}

// Options and constants this module cannot run with stop the run with a
// message after the header has shown them.
void check_options() {
    static const Layout L_BADOPT(
        "(/,' !!!!!! RADEQ CANNOT RUN WITH (NK,NEQ,NPH,NB,NKIN) = (',4(I1,','),I1,') !!!!!!',/,"
        "' AVAILABLE ARE (NK,NEQ,NPH,NB) = (5,5,2,6 or 8), (5,6,2,6 or 8), (4,4,2,6 or 8) AND (4,5,2,6 or 8)',"
        "' WITH NKIN = NK OR NKIN = NK-2',/,' ---------- STOP EXECUTION ----------')");
    static const Layout L_BADMASS(
        "(/,'EEEEEEE  INPUT ERROR.  RADIONUCLIDE TRANSPORT',' REQUIRES POSITIVE ',"
        "'MOLECULAR WEIGHTS (FE(34) AND FE(42)).   EEEEEE',/,' ---------- STOP EXECUTION ----------')");
    const i64 NK = prm.NK;
    const bool ok = (NK == 4 || NK == 5) && (prm.NEQ == NK || prm.NEQ == NK + 1) && prm.NPH == 2 &&
                    (prm.NB == 6 || prm.NB == 8) && (prm.NKIN == NK || prm.NKIN == NK - 2);
    if (!ok) {
        fatal_report(L_BADOPT, prm.NK, prm.NEQ, prm.NPH, prm.NB, prm.NKIN);
    }
    if (!(eos.AMRN1 > 0.0) || !(eos.AMRN2 > 0.0)) {
        fatal_report(L_BADMASS);
    }
}

// Initial data given in the shorter format (P, XB, X or S+10, T) are
// spread to the full format with zero radionuclide fractions.
void convert_short_format() {
    if (prm.NK - prm.NKIN != 2) return;
    const i64 nold = prm.NKIN1;
    for (i64 n = prm.NEL; n >= 1; --n) {
        double v[MNK + 1] = {};
        for (i64 k = 1; k <= nold; ++k) v[k - 1] = elm.X(ix_initial(n, k));
        elm.X(ix_prim(n, 1)) = v[0];
        elm.X(ix_prim(n, 2)) = v[1];
        elm.X(ix_prim(n, 3)) = 0.0;
        elm.X(ix_prim(n, 4)) = 0.0;
        if (prm.NK == 5) {
            elm.X(ix_prim(n, 5)) = v[2];
            elm.X(ix_prim(n, 6)) = v[3];
        } else {
            elm.X(ix_prim(n, 5)) = v[2];
        }
    }
}

void initial_states() {
    static const Layout L_PART(
        "(' at *',A5,'*  Pa=',E12.6,'  Prn1=',E12.6,'  Prn2=',E12.6,'  Ps=',E12.6,'  Psat=',E12.6)");
    static const Layout L_TWOP(
        "(' TWO-PHASE CONDITIONS SPECIFIED AT ELEMENT *',A5,'* ARE ERRONEOUS',/,' AT T = ',E12.6,' DEG-C SATURATION',"
        "' PRESSURE PSAT = ',E20.13,' PA EXCEEDS TOTAL PRESSURE P = ',E20.13,' PA',/,"
        "' ACTION TAKEN: SET P = PSAT   ---   EXECUTION CONTINUES',/)");
    const i64 NK = prm.NK, NK1 = prm.NK1;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        auto x = [n](i64 k) -> double& { return elm.X(ix_prim(n, k)); };
        auto sat_or_stop = [&](double T) {
            double ps = 0.0;
            SAT(T, ps);
            if (prm.STEPFAIL != SF_NONE) {
                Arr1<double, MNK + 1> v;
                for (i64 k = 1; k <= NK1; ++k) v(k) = x(k);
                stop_erroneous_at(n, v);
            }
            return ps;
        };
        if (x(1) <= 374.15) {
            // a saturated start given by its temperature
            const double T = x(1);
            x(1) = sat_or_stop(T);
            x(NK1) = T;
        }
        elm.PLAST(n) = x(1);
        elm.TLAST(n) = x(NK1);
        const double P = x(1), T = x(NK1);
        double& sg = elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S));
        if (NK == 5 && x(5) >= 5.0) {
            sg = x(5) - 10.0;
            const double psat = sat_or_stop(T);
            if (P < 0.999999999999 * psat) {
                wr(U_OUT, L_TWOP, elm.ELEM(n), T, psat, P);
                x(1) = psat;
            }
        } else {
            const double XB = x(2), X1 = x(3), X2 = x(4);
            const double XAIR = NK == 5 ? x(5) : 0.0;
            double xa, x1, x2;
            liquid_mole_fractions(XAIR, X1, X2, xa, x1, x2);
            const double Pair = xa / henry_air(XB), Prn1 = x1 / eos.HRN1, Prn2 = x2 / eos.HRN2;
            const double psat = sat_or_stop(T);
            const double psp = P - Pair - Prn1 - Prn2;
            if (prm.MOP(5) >= 7) wr(U_OUT, L_PART, elm.ELEM(n), Pair, Prn1, Prn2, psp, psat);
            sg = psat <= psp ? 0.0 : 1.0;
        }
    }
}

void first_call() {
    static const Layout L_BADREF(
        "(/,' !!!!!! THE BRINE REFERENCE CONDITIONS (FE(1), FE(2)) ARE OUTSIDE THE RANGE OF THE LIQUID WATER',"
        "' PROPERTIES !!!!!!',/,' ---------- STOP EXECUTION ----------')");
    eos.XMAIR = 0.0;
    eos.DAIR = 0.0;
    eos.PAIR = 0.0;
    if (!brine_setup()) {
        fatal_report(L_BADREF);
    }
    default_curves();
    diffusivities();
    header();
    check_options();
    convert_short_format();
    initial_states();
}

// Applies the phase change found on set 1 of element n: message, the input
// error stops, the new primary variables (mirrored into DX) and state.
void phase_change(SetOutcome o, i64 n, const Set1Info& info, PhaseState& st) {
    static const Layout L_GASEVOLVES(
        "(' $$$$$$$$$$$$$$$$ GAS PHASE EVOLVES AT ELEMENT *',A5,'*  $$$$$',3X,' XAIR = ',E12.6,'    PX = ',E12.6,'   PG = ',E12.6)");
    static const Layout L_LIQEVOLVES(
        "(' $$$$$$$$$$$$$ LIQUID PHASE EVOLVES AT ELEMENT *',A5,'*  $$$$$      PS = ',E12.6,'  PSAT = ',E12.6)");
    static const Layout L_GASGONE("(' $$$$$$$$$$$$$ GAS PHASE DISAPPEARS AT ELEMENT *',A5,'*  $$$$$      SG = ',E12.6)");
    static const Layout L_LIQGONE("(' $$$$$$$$$$ LIQUID PHASE DISAPPEARS AT ELEMENT *',A5,'*  $$$$$      SG = ',E12.6)");
    static const Layout L_NK4(
        "(' AT ELEMENT *',A5,'* WITH PRIMARY VARIABLES',5(2X,E12.6),/,' ENCOUNTER TRANSITION TO TWO-PHASE CONDITIONS.',/,"
        "' DESCRIPTION OF TWO-PHASE CONDITIONS REQUIRES CHOICE',' OF NK = 5; NK = 4 IS ONLY PERMITTED FOR SINGLE-PHASE.',/,"
        "' NEED TO MODIFY INPUT DATA ACCORDINGLY.',/,' !!!!!!!!!! STOP EXECUTION !!!!!!!!!!')");
    const bool first = prm.KC == 0;
    const bool talk = prm.MOP(5) >= 3 || first;
    const Text<5>& name = elm.ELEM(n);
    const bool to_two = o == SetOutcome::gas_evolves || o == SetOutcome::liquid_evolves;

    switch (o) {
        case SetOutcome::gas_evolves:
            if (talk) wr(U_OUT, L_GASEVOLVES, name, info.XAIR, info.P, info.PSUM);
            break;
        case SetOutcome::liquid_evolves:
            if (talk) wr(U_OUT, L_LIQEVOLVES, name, info.PS, info.PSAT);
            break;
        case SetOutcome::gas_disappears:
            if (talk) wr(U_OUT, L_GASGONE, name, info.SG);
            break;
        case SetOutcome::liquid_disappears:
            if (talk) wr(U_OUT, L_LIQGONE, name, info.SG);
            break;
        default:
            return;
    }
    if (to_two && prm.NK == 4) {
        fatal_report(L_NK4, name, run(eos.XX, 1, 5));
    }
    if (first) stop_erroneous();

    // set 1 as the previous call stored it: mass fraction of component k
    // in phase p
    auto frac1 = [&](i64 p, i64 k) { return elm.SECPAR(sp_frac(n, 1, p, k)); };
    auto mirror = [&](std::initializer_list<i64> ks) {
        for (i64 k : ks) elm.DX(ix_prim(n, k)) = eos.XX(k) - elm.X(ix_prim(n, k));
    };
    switch (o) {
        case SetOutcome::gas_evolves:
            eos.XX(5) = 10.0 + 1.0e-6;
            mirror({5});
            st = PhaseState::two_phase;
            break;
        case SetOutcome::liquid_evolves:
            eos.XX(2) = 0.0;
            eos.XX(3) = info.XL1;
            eos.XX(4) = info.XL2;
            eos.XX(5) = 11.0 - 1.0e-6;
            mirror({2, 3, 4, 5});
            st = PhaseState::two_phase;
            break;
        case SetOutcome::gas_disappears: {
            // pressure of the liquid just saturated with the dissolved gases
            const double P = eos.XX(1), XB = eos.XX(2), X1 = eos.XX(3), X2 = eos.XX(4);
            const double psat = info.PSAT;
            const double HA = henry_air(XB);
            double xa, x1, x2;
            liquid_mole_fractions(air_two_phase(P, psat, X1, X2, HA), X1, X2, xa, x1, x2);
            eos.XX(1) = (x2 / eos.HRN2 + x1 / eos.HRN1 + psat + xa / HA) * (1.0 + 1.0e-6);
            eos.XX(5) = frac1(PH_LIQ, C_AIR);  // air fraction of the liquid
            mirror({1, 5});
            st = PhaseState::liquid;
            break;
        }
        case SetOutcome::liquid_disappears: {
            double xair = frac1(PH_GAS, C_AIR);  // composition of the gas
            if (xair >= 1.0) xair = 1.0 - 1.0e-6;
            eos.XX(5) = xair;
            eos.XX(3) = frac1(PH_GAS, C_RN1);
            eos.XX(4) = frac1(PH_GAS, C_RN2);
            eos.XX(1) = eos.XX(1) * (1.0 - 1.0e-6);
            mirror({1, 3, 4, 5});
            st = PhaseState::gas;
            break;
        }
        default:
            break;
    }
}

void print_state_line(PhaseState st) {
    static const Layout L_LIQ("(' * liq * ',11E11.5)");
    static const Layout L_GAS("(' * gas * ',11E11.5)");
    static const Layout L_TWO("(' * 2-p * ',11E11.5)");
    const Layout& L = st == PhaseState::liquid ? L_LIQ : st == PhaseState::gas ? L_GAS : L_TWO;
    wr(U_OUT, L, eos.XMRN1, eos.XMRN2, eos.XMAIR, eos.PRN1, eos.PRN2, eos.PAIR, eos.PSV, eos.PSAT, eos.DRN1, eos.DRN2,
       eos.DAIR);
}

void print_secondary() {
    static const Layout L_HEAD("(/,' SECONDARY PARAMETERS')");
    static const Layout L_ELEM("(/,' ELEMENT ',A5,/,1(10(1X,E12.6)))");
    static const Layout L_NEXTSET("(/,1(10(1X,E12.6)))");
    wr(U_OUT, L_HEAD);
    const i64 NSEC = prm.NSEC, NEQ1 = prm.NEQ1;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        const i64 b1 = sp_at(n, 1, 1);
        wr(U_OUT, L_ELEM, elm.ELEM(n), run(elm.SECPAR, b1, NSEC));
        for (i64 s = 2; s <= NEQ1; ++s) {
            const i64 bs = sp_at(n, s, 1);
            if (prm.MOP(5) == 9) {
                const double inc = elm.XINC(ix_prim(n, s - 1));
                Writer w(U_OUT, L_NEXTSET);
                for (i64 j = 1; j <= NSEC; ++j) w << (elm.SECPAR(sp_at(n, s, j)) - elm.SECPAR(sp_at(n, 1, j))) / inc;
            } else {
                wr(U_OUT, L_NEXTSET, run(elm.SECPAR, bs, NSEC));
            }
        }
    }
}

}  // namespace

bool phase_state(i64 n, PhaseState& st) {
    const i64 NK = prm.NK;
    if (prm.REEVAL == 1) {
        if (NK == 5 && eos.XX(5) > 5.0) {
            st = PhaseState::two_phase;
            return true;
        }
        const double XAIR = NK == 5 ? eos.XX(5) : 0.0;
        double xa, x1, x2;
        liquid_mole_fractions(XAIR, eos.XX(3), eos.XX(4), xa, x1, x2);
        double psat = 0.0;
        SAT(eos.XX(prm.NK1), psat);
        if (prm.STEPFAIL != SF_NONE) return false;
        const double sum = psat + xa / henry_air(eos.XX(2)) + x1 / eos.HRN1 + x2 / eos.HRN2;
        st = sum < eos.XX(1) ? PhaseState::liquid : PhaseState::gas;
        return true;
    }
    if (prm.KC == 0 && NK == 5 && eos.XX(5) >= 5.0) {
        // the initial data name the two-phase state, whatever saturation they give
        st = PhaseState::two_phase;
        return true;
    }
    const double sg = elm.SECPAR(sp_phase(n, 1, PH_GAS, PB_S));
    st = sg == 1.0 ? PhaseState::gas : sg == 0.0 ? PhaseState::liquid : PhaseState::two_phase;
    return true;
}

bool eos_element(i64 n, PhaseState st) {
    // a phase change leads to at most two more evaluations (liquid -> two
    // phases -> stays; two phases -> one phase -> two phases -> stays)
    for (int pass = 0; pass < 4; ++pass) {
        Set1Info info;
        double ps = 0.0;
        set_increments(n);
        const SetOutcome o = eval_set(st, n, 1, ps, info);
        if (o == SetOutcome::failed) return false;
        if (o != SetOutcome::done) {
            phase_change(o, n, info, st);
            continue;
        }
        if (prm.MOP(5) >= 6) print_state_line(st);
        for (i64 s = 2; s <= prm.NEQ1; ++s)
            if (eval_set(st, n, s, ps, info) == SetOutcome::failed) return false;
        return true;
    }
    prm.STEPFAIL = SF_PROPERTY;
    return false;
}

void EOS() {
    static const Layout L_VERS(
        "(/,6X,'EOS      1.0      10 JULY      2000',6X,'*RADEQ* EQUATION OF STATE FOR WATER, BRINE, TWO RADIONUCLIDES',"
        "' AND AIR',/,47X,'PHASE APPEARANCE AND DISAPPEARANCE, HENRY''S LAW, DIFFUSION DATA')");
    static const Layout L_BANNER(
        "(/,' %%%%%%%%%% E O S %%%%%%%%%% E O S %%%%%%%%%%','  [KCYC,ITER] = [',I4,',',I3,']',/)");
    static const Layout L_PRIMHEAD("(/,' PRIMARY VARIABLES',/)");
    static const Layout L_PRIM("(20X,'  at element *',A5,'* --- ',1(7(2X,E12.6)))");
    static const Layout L_TIME("(/,'kcyc =',I5,'  -  iter =',I5,'  -  time =',E12.6)");
    static const Layout L_COLS(
        "(/,' *******   xmolern1   xmolern2   xmole ','     Prn1       Prn2       Pair       Ps         Psat',"
        "'       drn1       drn2       dair',/)");
    static const Layout L_NEGWAT(
        "(/,' WWWWWW  RADEQ WARNING.  H2O MASS FRACTION IN THE',' LIQUID WAS LESS THAN ZERO IN',I5,' GRID BLOCKS. WWWWWW',/,"
        "5X,' ( THE SUM OF AIR, BRINE AND RADIONUCLIDE MASS FRACTIONS',' MUST BE LESS THAN OR EQUAL TO ONE. )',/)");
    announce(Routine::EOS, L_VERS);
    eos.ICALL += 1;
    if (eos.ICALL == 1) first_call();

    const i64 mop5 = prm.MOP(5);
    const bool first = prm.KC == 0;
    if (mop5 >= 4) wr(U_OUT, L_BANNER, prm.KCYC, prm.ITER);
    if (mop5 >= 7) wr(U_OUT, L_PRIMHEAD);

    const i64 NK1 = prm.NK1;
    const i64 nel = first ? prm.NEL : prm.NELA;
    const bool with_dx = prm.ITER != 0;
    eos.NEGWAT = 0;
    for (i64 n = 1; n <= nel; ++n) {
        for (i64 k = 1; k <= NK1; ++k) eos.XX(k) = elm.X(ix_prim(n, k)) + (with_dx ? elm.DX(ix_prim(n, k)) : 0.0);
        for (i64 k = 2; k <= 4; ++k) {
            if (eos.XX(k) < 0.0) {
                eos.XX(k) = 0.0;
                elm.DX(ix_prim(n, k)) = -elm.X(ix_prim(n, k));
            }
        }
        // a pressure that is not a number counts as out of bounds as well
        if (!(std::fabs(eos.XX(1)) <= 1.0e8)) prm.STEPFAIL = SF_PBOUND;
        if (mop5 >= 7) wr(U_OUT, L_PRIM, elm.ELEM(n), run(eos.XX, 1, NK1));
        if (mop5 >= 6 && n == 1) {
            wr(U_OUT, L_TIME, prm.KCYC, prm.ITER, prm.SUMTIM);
            wr(U_OUT, L_COLS);
        }
        PhaseState st = PhaseState::liquid;
        if (prm.STEPFAIL != SF_NONE || !phase_state(n, st) || !eos_element(n, st)) {
            if (first) stop_erroneous_at(n, eos.XX);
            failure_report(n, eos.XX);
            return;
        }
    }

    if (mop5 >= 1 && eos.NEGWAT > 0) wr(U_OUT, L_NEGWAT, eos.NEGWAT);
    if (mop5 >= 8) print_secondary();
}

}  // namespace qx
