// Stop requests by a signal (SIGINT, SIGTERM) and how the routines that can
// run long honour them.
//
// The signal handler only records the signal (note_stop_signal).  The
// routines that can run for seconds on a large mesh look at the flag at a
// cheap interval and give up what they are doing:
//
//   - the iterative linear solvers after every iteration: they return with
//     IERR_INTERRUPTED (qxsolv/watch.h), which the solver driver turns into
//     STEPFAIL = SF_INTERRUPTED;
//   - the assembly and the equation of state every STOP_CHECK_EVERY
//     elements or connections: they return with STEPFAIL = SF_INTERRUPTED;
//   - the loader and the mesh maker every STOP_CHECK_EVERY records: they end
//     the run at once (nothing has been simulated yet).
//
// SF_INTERRUPTED is neither a converged iteration nor a failure that
// reduces the time step: the time-step cycle looks at the flag after every
// assembly, linear solve and equation-of-state call before it looks at
// STEPFAIL, and ends the run with SAVE holding the last converged step.
#pragma once

#include <cstddef>

#include "state/cycle.h"

namespace qx {

// True once a signal has asked the run to stop: one load of the flag.
inline bool stop_requested() { return cyc.SIGNAL != 0; }

// Items (elements, connections, records) between two looks at the flag in
// the loops over the mesh: a power of two, so the test is a mask.
inline constexpr i64 STOP_CHECK_EVERY = 1024;

// True when item i (1-based) of such a loop is one at which the flag is
// looked at (the first and every STOP_CHECK_EVERY-th after it) and a
// signal has asked the run to stop.
inline bool stop_due(i64 i) { return ((i - 1) & (STOP_CHECK_EVERY - 1)) == 0 && stop_requested(); }

// What the signal handler does, and all it does (it is safe to call from a
// handler): records the signal in the stop flag and, while a library call
// that cannot be interrupted runs (UninterruptibleCall), says so on the
// standard error stream at once.
void note_stop_signal(int sig);

// Marks a library call that cannot be interrupted (a direct
// factorisation): a signal that arrives meanwhile is told, on standard
// error, that the run stops when the call returns.  `what` names the call
// in that message; it must outlive the object (a string literal).
class UninterruptibleCall {
public:
    explicit UninterruptibleCall(const char* what);
    ~UninterruptibleCall();
    UninterruptibleCall(const UninterruptibleCall&) = delete;
    UninterruptibleCall& operator=(const UninterruptibleCall&) = delete;

private:
    const char* previous_;
};

// Whether a line without its end stands on the standard error stream (the
// progress line on a terminal): a message of the handler then starts on a
// line of its own.
void note_open_stderr_line(bool open);

}  // namespace qx
