// Counters and flags of the time-step cycle that persist between its
// routines within one run.
#pragma once

#include "state/array.h"

namespace qx {

struct Cycle {
    i64 PRTFLAG = 0;   // a printout time or TIMAX is reached by the current step
    i64 CONV1 = 0;     // consecutive steps converged on the first iteration
    i64 NRED = 0;      // reductions of the current step
    i64 STOPNEXT = 0;  // end the run after the next converged step
};

extern Cycle cyc;

}  // namespace qx
