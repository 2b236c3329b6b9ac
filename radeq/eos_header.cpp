// The header printout of the equation-of-state module.
#include "radeq/eos_parts.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

// Writes the header from top to bottom and changes no data. The brine constants, the diffusivities
// and the material table are printed as they stand, so they must be complete before the call. The
// layouts come first and the records that use them follow; the values handed to each record must
// match its layout in number, order and type.
void eos_header() {
    static const Layout L_TITLE(
        "(A1,/,' ',131('*'),/,' *',20X,'RADEQ:  EQUATION',' OF STATE FOR MIXTURES OF WATER/BRINE/RADIONUCLIDE(1)/RADIO',"
        "'NUCLIDE(2)/AIR',20X,'*',/,' ',131('*'))");
    // Five one-digit fields, for instance (5,6,2,8,5); the same five numbers follow with their
    // meanings in the next record.
    static const Layout L_OPTIONS("(/,'    OPTIONS SELECTED ARE: (NK,NEQ,NPH,NB,NKIN) = (',4(I1,','),I1,')',/)");
    static const Layout L_SIZES(
        "(27X,'NK   = ',I2,'   - NUMBER OF COMPONENTS',/,"
        "27X,'NEQ  = ',I2,'   - NUMBER OF EQUATIONS PER GRID BLOCK',/,"
        "27X,'NPH  = ',I2,'   - NUMBER OF PHASES THAT CAN BE PRESENT',/,"
        "27X,'NB   = ',I2,'   - NUMBER OF SECONDARY PARAMETERS (OTHER THAN'' COMPONENT MASS FRACTIONS)',/,"
        "27X,'NKIN = ',I2,'   - number of components for initializing thermodynamic conditions (default is NKIN = NK)',/,/,"
        "19X,'For NB = 6, diffusion is \"off\", for NB = 8, diffusion is ','\"on\"',/)");
    // Fixed text: it lists the combinations whatever the run has chosen, so it must be edited by
    // hand when an option is added or dropped.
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
    // With NK = 5 the two choices described are NKIN = 5 and NKIN = 3; the shorter set leaves out
    // the two radionuclide fractions, which then start at zero.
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
    // This layout and the next draw one figure, components on the left and phase conditions on the
    // right. They have to be written directly after each other, and a change of width in one must
    // be made in both.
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
    // Each row takes a pair of values, first for radionuclide 1 and then for radionuclide 2. The
    // -ALL- column says that they hold for every material, unlike the distribution coefficients,
    // which carry a material name there.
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
    // The column heading, the labels and the values all use ten fields of 12 characters: the label
    // group is 3 + 3 + 2 + 3 + 1 = 12 and the value is E12.5. Changing one width means changing
    // all three, or the numbers no longer stand under their labels.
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
    // The sign of FE(1) chooses the text: -1.0E5 prints the note that brine behaves as water,
    // while zero or a positive value prints the density, the reference conditions and the three
    // viscosity coefficients.
    if (prm.FE(1) < 0.0)
        wr(U_OUT, L_NOBRINE, prm.FE(1));
    else
        wr(U_OUT, L_BRINE, eos.RHOB, eos.PREF, eos.TREF, eos.VCO(1), eos.VCO(2), eos.VCO(3));
    // The entries of radionuclide 2 lie 8 places after those of radionuclide 1: half-life 33 and
    // 41, molecular weight 34 and 42, inverse Henry constant 39 and 47.
    wr(U_OUT, L_RN, prm.FE(33), prm.FE(41), prm.FE(34), prm.FE(42), prm.FE(39), prm.FE(47));
    // The first index is the phase, 1 gas and 2 aqueous; the second is the component, 3 and 4
    // being the radionuclides.
    wr(U_OUT, L_RNGAS, prm.FDDIAG(1, 3), prm.FDDIAG(1, 4));
    wr(U_OUT, L_RNAQ, prm.FDDIAG(2, 3), prm.FDDIAG(2, 4));
    // One line for each material, as sorption depends on the rock; the first index of KDIST is the
    // component number.
    for (i64 m = 1; m <= prm.NM; ++m) wr(U_OUT, L_KD, mat.MAT(m), mat.KDIST(3, m), mat.KDIST(4, m));

    wr(U_OUT, L_DIFHEAD);
    {
        // Each of the three table rows has its own Writer in its own block, so one has gone out of
        // scope before the next row is begun.
        Writer w(U_OUT, L_DIFCOL);
        // Fills the leading A1 field, so the ten headings after it land in the A12 fields.
        w << ' ';
        for (int i = 0; i < 10; ++i) w << " PHASE COMP ";
    }
    static const char* const kDigit[5] = {"-1-", "-2-", "-3-", "-4-", "-5-"};
    {
        Writer w(U_OUT, L_DIFLAB);
        // Phase outside and component inside, the same order as the values below: the seventh
        // column is phase 2, component 2 in both rows.
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 5; ++k) w << kDigit[p] << kDigit[k];
    }
    // Gathered while the values are written, so that the note comes once, after the finished row,
    // however many entries are negative.
    bool negative = false;
    {
        Writer w(U_OUT, L_DIFVAL);
        // Runs over five components even when NK is 4, which keeps the row at ten values to match
        // the labels.
        for (i64 p = 1; p <= 2; ++p)
            for (i64 k = 1; k <= 5; ++k) {
                w << prm.FDDIAG(p, k);
                if (prm.FDDIAG(p, k) < 0.0) negative = true;
            }
    }
    if (negative) wr(U_OUT, L_NEGDIF);
    // One negative half-life is enough for the note, which speaks of parent and daughter together;
    // zero does not bring it up.
    if (prm.FE(33) < 0.0 || prm.FE(41) < 0.0) wr(U_OUT, L_NEGHALF);
}

}  // namespace qx
