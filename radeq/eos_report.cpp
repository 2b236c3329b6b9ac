// Failure reports of the equation of state and its input-error stop.
#include "radeq/eos_parts.h"
#include "qxf/ending.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Kept in a function because both stops use the text; the static is built at the first call.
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

// Returns to the caller, unlike the two stops below, so the caller decides how the run goes on.
void failure_report(i64 n, const Arr1<double, MNK + 1>& v) { wr(U_OUT, L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1)); }

void stop_erroneous() { fatal_report(L_ERRONEOUS()); }

// Joins the element's values and the stop text into one message, because fatal_error does not come
// back to print a second one.
void stop_erroneous_at(i64 n, const Arr1<double, MNK + 1>& v) {
    tell_range_failure();
    fatal_error(wr_text(L_FAILURE(), elm.ELEM(n), run(v, 1, prm.NK1)) + "\n" + wr_text(L_ERRONEOUS()));
}

}  // namespace qx
