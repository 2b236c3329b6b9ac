#pragma once

namespace qx {
// Ends the run for a signal that asked it to stop before the time-step
// cycle took over: while the input is read, the mesh is made or the files
// are loaded.  No time step has run, so SAVE is not written (an earlier
// SAVE stays as it is, and so does a file whose new version was not
// complete); the report and the standard error stream say so, and the
// exit status is 128 + the signal.  Called where stop_due (state/stop.h)
// finds a request.
[[noreturn]] void stop_before_cycle();
}  // namespace qx
