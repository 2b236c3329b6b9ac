// Failure reports of the equation of state and its input-error stop.
#include "radeq/eos_parts.h"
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

}  // namespace

void failure_report(i64 n, const Arr1<double, MNK + 1>& v) { wr(U_OUT, L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1)); }

void stop_erroneous() { fatal_report(L_ERRONEOUS()); }

void stop_erroneous_at(i64 n, const Arr1<double, MNK + 1>& v) {
    // a liquid-water evaluation out of range that led here is told as well
    static const Layout L_RANGE("(' TEMPERATURE = ',E12.6,'  OUT OF RANGE IN COWAT')");
    if (rend.RANGEKCYC == prm.KCYC) echo_on_stderr(wr_text(L_RANGE, rend.RANGET));
    fatal_error(wr_text(L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1)) + "\n" + wr_text(L_ERRONEOUS()));
}

}  // namespace qx
