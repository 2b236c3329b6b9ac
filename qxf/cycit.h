#pragma once

#include <signal.h>

namespace qx {
// Runs the time-step cycle: the initial equation-of-state call and balances,
// then time steps solved by Newton iteration until TIMAX, MCYC, MSEC or a
// stop after the next step ends the run; writes SAVE at the end.  Stops the
// run after 26 failures of one step, and when SIGINT or SIGTERM arrives
// (SAVE then holds the last converged state).
void CYCIT();
// Shortens DELT so that the step ends on the next printout time (raising
// PRTFLAG), and limits the step after a printout time to DTAFTER.
void TSTEP();
// Accepts the converged step: porosities, X += DX, SUMTIM += DELTEX; and
// proposes DELT for the next step.
void CONVER();
// After a failed attempt: re-derives the phase states from the
// start-of-step primary variables X (REEVAL); whatever that writes into DX
// (phase changes, clamped fractions) is kept by the first iteration of the
// retried attempt, so that X + DX matches the phase states.
void restore_step_start();

// While it lives, SIGINT and SIGTERM ask the run to stop (cyc.SIGNAL)
// instead of ending it at once; the earlier handlers come back with its
// end.  The main program holds one from the start of the run.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_int_ {}, old_term_ {};
};
// The same for the rest of the process, up to its exit: what a program
// whose exit status must be the one its run told holds from its start.
void hold_stop_signals();
// Honours a stop that a signal asked for: during the time stepping SAVE
// receives the last converged state; before it the run stops at once,
// the new versions of files not yet complete removed and the earlier
// files left as they are.  Both end with status 128 + the signal number.
// Returns when no signal has arrived.
void stop_if_interrupted();
}  // namespace qx
