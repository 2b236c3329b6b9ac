/*
 * Sums the fluid in place over the active elements and prints it as one table. Saturation splits
 * the pore volume into phase volumes, density turns these into masses, and mass fractions divide
 * them among the components; two components also get a sorbed part from the liquid. Everything is
 * read from secondary-parameter set 1, which must be up to date beforehand. The heat-loss routine
 * computes no exchange.
 */
#include "radeq/balla.h"

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void BALLA() {
    static const Layout L_VERS(
        "(6X,'BALLA    1.0      12 MARCH     1996',6X,'PERFORM SUMMARY BALANCES FOR VOLUMES AND MASSES OF PHASES',"
        "' AND COMPONENTS')");
    static const Layout L_HEAD("(A1,/,' ********** VOLUME- AND MASS-BALANCES **',90('*'),/)");
    static const Layout L_TIME(
        "(' ********** [KCYC,ITER] = [',I4,',',I3,'] *****',34X,'THE TIME IS ',E12.6,' SECONDS, OR ',E12.6,' DAYS',/)");
    static const Layout L_TABLE(
        "(/,16X,'PHASES PRESENT',47X,'COMPONENT MASS IN PLACE (KG)',/,' ',46('*'),8X,75('*'),/,"
        "'  PHASES       *        GAS          AQUEOUS             ',1X,'PHASES   *      GAS          AQUEOUS        ADSORBED',"
        "'        TOTAL',/,' ',46('*'),8X,75('*'),/,15X,'*',40X,'COMPONENTS',1X,'*',/,"
        "'  VOLUME (M^3) *',2(1X,E14.8),10X,'WATER      *',4(1X,E14.8),/,"
        "'  MASS   (KG)  *',2(1X,E14.8),10X,'BRINE      *',4(1X,E14.8),/,"
        "' ',46('*'),9X,'RN1        *',4(1X,E14.8),/,56X,'RN2        *',4(1X,E14.8),/,"
        "56X,'AIR        *',4(1X,E14.8),/,55X,75('*'))");
    static const Layout L_END("(/,1X,129('*'),/,/)");
    announce(Routine::BALLA, L_VERS);

    wr(U_OUT, L_HEAD, FORM_FEED);
    wr(U_OUT, L_TIME, prm.KCYC, prm.ITER, prm.SUMTIM, prm.SUMTIM / 86400.0);

    // phase volumes and masses; component masses in gas, aqueous, adsorbed
    double vph[2] = {0, 0}, mph[2] = {0, 0};
    double cm[5][3] = {};
    double ct[5] = {};
    // The tables and the printed layout have five component rows; with NK = 4 the air row prints
    // as zeros.
    const i64 nk = prm.NK < 5 ? prm.NK : 5;
    for (i64 n = 1; n <= prm.NELA; ++n) {
        const i64 m = elm.MATERIAL(n);
        // rock of very large heat capacity marks a boundary of constant
        // conditions; its fluids are not part of the inventory
        if (mat.SPHEAT(m) >= 1.0e4) continue;
        // Pore volume: 10 m3 at porosity 0.2 gives 2 m3. A saturation of 0.25 then makes 0.5 m3 of
        // the phase, and a density of 1000 makes that 500 kg.
        const double vp = elm.VOLUME(n) * elm.POROSITY(n);
        for (i64 p = 1; p <= 2; ++p) {
            const double v = elm.SECPAR(sp_phase(n, 1, p, PB_S)) * vp;
            const double mass = elm.SECPAR(sp_phase(n, 1, p, PB_RHO)) * v;
            vph[p - 1] += v;
            mph[p - 1] += mass;
            for (i64 k = 1; k <= nk; ++k) {
                const double ck = elm.SECPAR(sp_frac(n, 1, p, k)) * mass;
                cm[k - 1][p - 1] += ck;
                ct[k - 1] += ck;
            }
        }
        const double kd3 = mat.KDIST(3, m), kd4 = mat.KDIST(4, m);
        if (kd3 != 0 || kd4 != 0) {
            // sorbed on the grains, in equilibrium with the liquid
            const double grains = mat.DROK(m) * elm.VOLUME(n) * (1.0 - elm.POROSITY(n));
            const double rho = elm.SECPAR(sp_phase(n, 1, PH_LIQ, PB_RHO));
            // A component the run does not have counts as zero, so no fraction is read for it.
            const double x3 = nk >= 3 ? elm.SECPAR(sp_frac(n, 1, PH_LIQ, 3)) : 0.0;
            const double x4 = nk >= 4 ? elm.SECPAR(sp_frac(n, 1, PH_LIQ, 4)) : 0.0;
            // Fraction times density is kg per m3 of liquid, KDIST turns that into kg per kg of
            // grains: 1e-6 * 1000 * 0.001 * 2000 kg of grains gives 0.002 kg.
            const double a3 = x3 * rho * kd3 * grains;
            const double a4 = x4 * rho * kd4 * grains;
            cm[2][2] += a3;
            ct[2] += a3;
            cm[3][2] += a4;
            ct[3] += a4;
        }
    }

    // The values follow the table line by line, so the phase volumes precede the water row and the
    // phase masses the brine row. The adsorbed entries of water, brine and air stay zero.
    wr(U_OUT, L_TABLE, vph[0], vph[1], cm[0][0], cm[0][1], cm[0][2], ct[0], mph[0], mph[1], cm[1][0], cm[1][1], cm[1][2],
       ct[1], cm[2][0], cm[2][1], cm[2][2], ct[2], cm[3][0], cm[3][1], cm[3][2], ct[3], cm[4][0], cm[4][1], cm[4][2], ct[4]);
    wr(U_OUT, L_END);
}

void QLOSS() {
    static const Layout L_VERS(
        "(6X,'QLOSS    1.0      12 MARCH     1996',6X,'INACTIVE DUMMY FOR SEMI-ANALYTICAL HEAT LOSS;',"
        "' SWITCHES MOP(15) OFF')");
    announce(Routine::QLOSS, L_VERS);
    prm.MOP(15) = 0;
}

}  // namespace qx
