/*
 * Turns getrusage's user time for the whole process, summed over its threads and without system
 * time, into seconds with a microsecond fraction.
 */
#include "qxcg22/second.h"

#include <sys/resource.h>

#include "state/registry.h"

namespace qx {

void SECOND(double& t) {
    static const Layout L_VERS("(6X,'SECOND   1.0       6 September 1994',6X,'CPU timing function for IBM RS/6000')");
    announce(Routine::SECOND, L_VERS);
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) {
        t = -1.0;
        return;
    }
    t = double(ru.ru_utime.tv_sec) + 1.0e-6 * double(ru.ru_utime.tv_usec);
}

}  // namespace qx
