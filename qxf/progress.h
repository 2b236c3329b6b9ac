#pragma once

#include "state/array.h"

namespace qx {
// Progress of the time-step cycle on the standard error stream, shown only
// when that stream is a terminal and the report goes elsewhere: time step, simulated time and its share
// of TIMAX, iterations of the step and of the run, reductions of the step.
// The report on standard output is not touched.

// Starts showing progress (decides whether it is shown).
void progress_start();
// Shows the current state, at most a few times a second (wall clock);
// `force` shows it at once.
void progress_update(bool force = false);
// Shows iteration `iter` of the linear solve in progress with its error
// estimate, once the solve has run for half a second and then at most a few
// times a second; the next progress_update drops it from the line.
void progress_solve(i64 iter, double err);
// Shows the final state and ends the progress line.
void progress_end();
}  // namespace qx
