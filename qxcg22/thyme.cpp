/*
 * Reads the process CPU clock, user and system time together; the start time is shared through
 * lin.THYME0, so a new call with flag 0 restarts the measurement for every caller.
 */
#include "qxcg22/thyme.h"

#include <time.h>

#include "state/state.h"

namespace qx {

namespace {
double cpu_seconds() {
    struct timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return -1.0;
    return double(ts.tv_sec) + 1.0e-9 * double(ts.tv_nsec);
}
}  // namespace

void THYME(i64 flag, double& elapsed, double& now) {
    static const Layout L_VERS("(6X,'THYME    1.0       5 November  1999',6X,'CALCULATE ELAPSED CPU TIME')");
    announce(Routine::THYME, L_VERS);
    now = cpu_seconds();
    if (flag == 0) {
        lin.THYME0 = now;
        elapsed = 0.0;
    } else {
        elapsed = now - lin.THYME0;
    }
}

}  // namespace qx
