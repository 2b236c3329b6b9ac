// How an iterative solve learns that the run is to stop, and how it shows
// its progress while it runs long.
//
// Convention of every iterative solver, the built-in ones and any other:
// after each iteration (once its error estimate is known and it has not
// converged) the solver calls solve_interrupted(iteration, estimate).  When
// that returns true the solver stops at once and returns IERR =
// IERR_INTERRUPTED, with x holding the last iterate and ERR its estimate.
// Such a solve has neither converged nor failed: the solver driver writes
// its LINEQ-file record (IERR=8), leaves the increments and DX as they
// were, sets STEPFAIL = SF_INTERRUPTED (state/indices.h) and returns; the
// time-step cycle then ends the run with SAVE holding the last converged
// step, and never reduces the step for it.
#pragma once

#include "state/array.h"
#include "state/stop.h"

namespace qx {

// IERR of a solve that a stop request cut short.
inline constexpr i64 IERR_INTERRUPTED = 8;

// Shows iteration `iter` of the running solve with its error estimate; it
// decides itself how often anything is shown (a few times a second).
using SolveShow = void (*)(i64 iter, double err);

// The routine that shows the progress of a solve, handed in by the
// time-step cycle (the progress line); nullptr shows nothing.
void set_solve_show(SolveShow show);
SolveShow solve_show();

// Called by the solvers after each iteration: shows it, and returns true
// when the run is to stop.
inline bool solve_interrupted(i64 iter, double err) {
    if (const SolveShow show = solve_show()) show(iter, err);
    return stop_requested();
}

}  // namespace qx
