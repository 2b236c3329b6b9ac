/*
 * Decides how the permeability of the grid blocks is modified and computes the modifiers. PMIN
 * prints the explanation, looks for the domain "SEED " among the materials, picks an option from
 * that domain's DROK and POR, and then works on elm.PMOD in place. The random options draw one
 * number from RAND per grid block; the generator's whole state is the double S that is passed back
 * in on the next call. A last pass subtracts a common shift, whatever the option. The choice stays
 * in prm.PMOPT, where 0 means no modification.
 */
#include "qxf/pmin.h"

#include <cmath>

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

// A linear congruential step whose state is S itself: S is turned back into an integer k, k is
// advanced, and S is rebuilt from it. From S = 0, k = 0 becomes 5701 and S = 5701.5/566927, about
// 0.01006; the next call recovers 5701 and moves on to 188341, about 0.3322.
void RAND(double& S) {
    static const Layout L_VERS(
        "(6X,'RAND     1.0      20 MARCH     1998',6X,'GENERATE PSEUDO-RANDOM NUMBERS BETWEEN 0 AND 1',"
        "' FOR PERMEABILITY MODIFICATION')");
    announce(Routine::RAND, L_VERS);
    constexpr i64 M = 566927;
    // Only k modulo M matters for the next number; the remainder is taken
    // on the exact integral value and kept non-negative, so that any seed
    // (also a negative or very large one) gives a number in (0, 1).
    const double t = std::trunc(double(M) * S);
    i64 k = 0;
    // Casting an infinite or NaN value to i64 is undefined, so k stays 0 and the sequence goes on
    // as from a seed of 0.
    if (std::isfinite(t)) {
        k = i64(std::fmod(t, double(M)));
        if (k < 0) k += M;
    }
    k = (3612 * k + 5701) % M;
    // The added half keeps S off both 0 and 1. It also puts M * S midway between two integers, so
    // rounding cannot make the truncation in the next call land on a neighbouring k.
    S = (double(k) + 0.5) / double(M);
}

namespace {

void explain() {
    static const Layout L_BOX(
        "(A1,/,' ',131('&'),/,' ',3('&'),29X,'   Summary of capabilities for random permeability modification   ',"
        "30X,3('&'),/,' ',131('&'),/)");
    static const Layout L_TEXT(
        "(12X,'&&&& permeability modification k ---> k'' = k*m is made when a domain \"SEED \" is present',"
        "' in data block ROCKS;',/,"
        "12X,'&&&& the capillary pressure of the grid block is then scaled as Pcap/SQRT(m)',/,"
        "12X,'&&&& user-supplied modifiers are entered as parameter \"PMX\" in columns 41-50 of an ELEMEnt',"
        "' record',/,12X,'&&&&',/,"
        "12X,'&&&& three options are available (s is a random number between 0 and 1,',"
        "' PMX the user-supplied modifier):',/,"
        "12X,'&&&&    (1) externally supplied permeability modification:   m = PMX - PER(2)',/,"
        "12X,'&&&&    (2) \"linear\" (DROK.ne.0):                            m = PER(1) * s - PER(2)',/,"
        "12X,'&&&&    (3) \"logarithmic\" (DROK.eq.0):                       m = exp(- PER(1) * s) - PER(2)',/,"
        "12X,'&&&&',/,"
        "12X,'&&&& if a domain \"SEED \" is present,',' permeability modification will be made',/,"
        "12X,'&&&& if no domain \"SEED \" is present,',' no permeability modification will be made',/)");
    wr(U_OUT, L_BOX, FORM_FEED);
    wr(U_OUT, L_TEXT);
}

}  // namespace

void PMIN() {
    static const Layout L_VERS(
        "(6X,'PMIN     1.0      20 MARCH     1998',6X,'INITIALIZE BLOCK-BY-BLOCK PERMEABILITY MODIFIERS')");
    static const Layout L_ABSENT(
        "(' ',66('>'),65('<'),/,' ',27('>'),'  domain =',' \"SEED \" is not present, no permeability modification will',"
        "' be made  ',26('<'),/,' ',66('>'),65('<'))");
    static const Layout L_PRESENT(
        "(' ',65('>'),66('<'),/,' ',30('>'),'  domain =',' \"SEED \" is present, permeability modification will be made  ',"
        "30('<'),/,' ',65('>'),66('<'))");
    static const Layout L_PARAMS_BLANK(
        "(/,' DROK   ',17X,'seed for \"linear\" permeability modification (option 2); takes precedence over POR',/,"
        "' POR    ',17X,'seed for \"logarithmic\" permeability modification (option 3), used when DROK = 0',/,"
        "' PER(1) ',17X,'scale factor SRAN of the random numbers (0 means 1)',/,"
        "' PER(2) ',17X,'shift subtracted from every modifier; a result below 0 is set to 0 (impermeable block)',/)");
    static const Layout L_PARAMS(
        "(/,' DROK   = ',E12.6,'   seed for \"linear\" permeability modification (option 2); takes precedence over POR',/,"
        "' POR    = ',E12.6,'   seed for \"logarithmic\" permeability modification (option 3), used when DROK = 0',/,"
        "' PER(1) = ',E12.6,'   scale factor SRAN of the random numbers (0 means 1)',/,"
        "' PER(2) = ',E12.6,'   shift subtracted from every modifier; a result below 0 is set to 0 (impermeable block)',/)");
    static const Layout L_OPT1(
        "(' ',131('&'),/,' ',3('&'),25X,'   Option 1:',' Externally supplied permeability modification is in',"
        "' effect   ',26X,3('&'),/,' ',131('&'),/)");
    static const Layout L_GENERATE(
        "(' ',131('&'),/,' ',3('&'),'   Generate random permeability modifiers for',I5,' grid blocks with seed S = ',"
        "E12.6,', scale factor',' SRAN = ',E12.6,'  ',3('&'))");
    static const Layout L_OPT2(
        "(' ',3('&'),31X,'   Option 2: \"Linear\" permeability',' modification is in effect   ',31X,3('&'),/,' ',131('&'),/)");
    static const Layout L_OPT3(
        "(' ',3('&'),29X,'   Option 3: \"Logarithmic\"',' permeability modification is in effect   ',28X,3('&'),/,"
        "' ',131('&'),/)");
    static const Layout L_IMPERMEABLE(
        "(' of NEL = ',I5,' grid blocks, a total',' of IM = ',I5,' or ',F5.2,' % is impermeable',/)");
    announce(Routine::PMIN, L_VERS);
    explain();

    prm.PMOPT = 0;
    i64 s = 0;
    // The first match wins. Domains count from 1, which leaves s = 0 free to mean that none was
    // found.
    for (i64 m = 1; m <= prm.NM; ++m)
        if (mat.MAT(m) == "SEED ") {
            s = m;
            break;
        }
    if (s == 0) {
        // the modifiers read from the mesh stay as they are, unused
        wr(U_OUT, L_ABSENT);
        wr(U_OUT, L_PARAMS_BLANK);
        return;
    }
    wr(U_OUT, L_PRESENT);
    wr(U_OUT, L_PARAMS, mat.DROK(s), mat.POR(s), mat.PER(1, s), mat.PER(2, s));

    // S is a local copy: RAND overwrites it, while the seed in the material data stays as it is.
    double S = 0;
    if (mat.DROK(s) != 0) {
        prm.PMOPT = 2;
        S = mat.DROK(s);
    } else if (mat.POR(s) != 0) {
        prm.PMOPT = 3;
        S = mat.POR(s);
    } else {
        // With both seeds zero PMOD is used as it already stands, and only the shift below can
        // change it.
        prm.PMOPT = 1;
        wr(U_OUT, L_OPT1);
    }

    if (prm.PMOPT >= 2) {
        const double sran = mat.PER(1, s) == 0 ? 1.0 : mat.PER(1, s);
        // Printed before the loop, because the first call of RAND replaces the seed in S.
        wr(U_OUT, L_GENERATE, prm.NEL, S, sran);
        wr(U_OUT, prm.PMOPT == 2 ? L_OPT2 : L_OPT3);
        // Block n gets the n-th number of the sequence, so a different block order gives different
        // modifiers for the same seed. With S = 0.25 and sran = 2, option 2 gives 0.5 and option 3
        // gives exp(-0.5) = 0.607.
        for (i64 n = 1; n <= prm.NEL; ++n) {
            RAND(S);
            elm.PMOD(n) = prm.PMOPT == 2 ? S * sran : std::exp(-S * sran);
        }
    }

    const double shift = mat.PER(2, s);
    // With a shift of 0.6, a modifier of 0.5 becomes 0 and is counted in im, while 0.607 becomes
    // 0.007. The subtraction is in place, so a second pass over the same PMOD would subtract
    // again. With a zero shift both the cut at 0 and the count line are skipped.
    if (shift != 0) {
        i64 im = 0;
        for (i64 n = 1; n <= prm.NEL; ++n) {
            double m = elm.PMOD(n) - shift;
            if (m < 0) {
                m = 0;
                ++im;
            }
            elm.PMOD(n) = m;
        }
        const double pct = prm.NEL > 0 ? 100.0 * double(im) / double(prm.NEL) : 0.0;
        wr(U_OUT, L_IMPERMEABLE, prm.NEL, im, pct);
    }
}

}  // namespace qx
