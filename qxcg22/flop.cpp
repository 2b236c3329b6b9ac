/*
 * Measures the precision of double arithmetic at run time, derives from it a digit count and a
 * default DFAC, prints both, and stores the default in prm only where DFAC is still zero.
 */
#include "qxcg22/flop.h"

#include <cmath>

#include "recordio/record.h"
#include "state/params.h"
#include "state/registry.h"

namespace qx {

void FLOP() {
    static const Layout L_VERS(
        "(6X,'FLOP     1.0      11 APRIL     1991',6X,'CALCULATE NUMBER OF SIGNIFICANT DIGITS FOR FLOATING POINT',' ARITHMETIC')");
    static const Layout L_BOX(
        "(/,24X,84('*'),/,24X,'*',23X,'EVALUATE FLOATING POINT',' ARITHMETIC',25X,'*',/,24X,84('*'),/,24X,'*',82X,'*',/,"
        "24X,'*',' FLOATING POINT PROCESSOR HAS APPROXIMATELY',I3,' SIGNIFICANT DIGITS',17X,'*',/,24X,'*',82X,'*',/,"
        "24X,'*',' DEFAULT VALUE OF INCREMENT FACTOR FOR NUMERICAL DERIVATIVES',' IS DFAC = ',E10.4,' *')");
    static const Layout L_DEFAULT("(24X,'* DEFAULT VALUE FOR DFAC WILL BE USED',46X,'*')");
    static const Layout L_USER("(24X,'*',' USER-SPECIFIED VALUE DFAC = ',E10.4,' WILL BE USED',30X,'*')");
    static const Layout L_END("(24X,'*',82X,'*',/,24X,84('*'),/)");
    static const Layout L_MARGINAL(
        "(' WWWWWWWWWW WARNING WWWWWWWWWW: NUMBER OF SIGNIFICANT',' DIGITS IS MARGINAL; EXPECT DETERIORATED CONVERGENCE BEHAVIOR',/)");
    static const Layout L_POOR(
        "(' WWWWWWWWWW WARNING WWWWWWWWWW: NUMBER OF SIGNIFICANT',' DIGITS IS INSUFFICIENT; CONVERGENCE WILL BE POOR OR FAIL',/,"
        "' WWWWWWWWWWWWWWWWWWWWWWWWWWWWW: CODE SHOULD BE RUN IN DOUBLE',' PRECISION!',/)");
    announce(Routine::FLOP, L_VERS);

    // Halve x until adding it to C no longer changes C: 2x is the
    // relative machine precision.
    const double C = 0.99498743710662;
    // Volatile forces each sum to be stored as a double; wider registers or folding could
    // otherwise shift the stopping point.
    volatile double x = C;
    for (int i = 0; i < 260; ++i) {
        x = 0.5 * x;
        volatile double y = x + C;
        if (y - C == 0.0) break;
    }
    // The loop stops one halving past the last x that still counted, hence the doubling: in IEEE
    // double x ends at C*2^-54, so e is about 1.1E-16 and d about 1.05E-8.
    const double e = 2.0 * x;
    // The cast truncates toward zero: log10(e) of about -15.96 gives N = 15.
    const i64 N = -i64(std::log10(e));
    const double d = std::sqrt(e);

    wr(U_OUT, L_BOX, N, d);
    if (prm.DFAC == 0.0) {
        prm.DFAC = d;
        wr(U_OUT, L_DEFAULT);
    } else {
        wr(U_OUT, L_USER, prm.DFAC);
    }
    wr(U_OUT, L_END);
    // Nine to twelve digits count as marginal, eight or fewer as insufficient; 15 prints neither
    // warning.
    if (N > 8 && N <= 12) wr(U_OUT, L_MARGINAL);
    if (N <= 8) wr(U_OUT, L_POOR);
}

}  // namespace qx
