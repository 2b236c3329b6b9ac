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
    // DX holds what the re-evaluation after a step reduction wrote (phase
    // changes, clamped fractions): the first iteration of the retried
    // attempt starts from X + DX instead of zeroing DX
    i64 KEEPDX = 0;
    // the signal (SIGINT, SIGTERM) that asked the run to stop, 0 when none;
    // set by the signal handler, read between Newton iterations (the type
    // of a flag a handler may write, sig_atomic_t, checked where it is set)
    volatile int SIGNAL = 0;
    // the time stepping has begun: an interruption now writes SAVE
    i64 RUNNING = 0;
    // CPU seconds spent in the property updates, the assemblies and the
    // linear solves of the Newton iterations of this run, and the number
    // of linear solves (Newton iterations); kept for measurements: the
    // closing lines of the report give the three times
    double TEOS = 0, TMULTI = 0, TLINEQ = 0;
    i64 NEWTON = 0;
};

extern Cycle cyc;

}  // namespace qx
