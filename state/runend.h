// How a run ends: what ended the time stepping or skipped it, and the
// warnings told on the standard error stream.  Read by the main program
// for the closing line and the exit status.
#pragma once

#include "state/array.h"

namespace qx {

// What ended the time stepping, or why there was none.
enum class Ending : int {
    none = 0,     // the run has not reached its end
    timax,        // the simulated time reached TIMAX
    mcyc,         // MCYC time steps done
    cpu,          // the CPU-second limit MSEC
    steady,       // ten steps in a row converged on their first iteration
    failure,      // a convergence failure after two one-iteration steps
    reductions,   // no convergence after 25 reductions of one step
    interrupted,  // SIGINT or SIGTERM
    bypassed,     // ENDFI: the user asked for no flow simulation
    skipped,      // the flow simulation could not be run (NOSIM)
    fatal,        // a fatal error stopped the run (its diagnostic is told before)
};

struct RunEnd {
    Ending HOW = Ending::none;
    // why the flow simulation was skipped, as the loader found it
    Text<120> SKIPWHY;
    // the last liquid-water evaluation out of range (OUT OF RANGE IN
    // COWAT): its temperature and the time step it happened in (-1: none)
    double RANGET = 0;
    i64 RANGEKCYC = -1;
    // warnings told on the standard error stream, per kind: how many
    // there were (the first few are told one by one, the rest counted)
    Arr1<i64, 16> NWARN;
    i64 TOLD = 0;  // the closing line has been told
};

extern RunEnd rend;

}  // namespace qx
