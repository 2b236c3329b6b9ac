#pragma once

namespace qx {
// The main sequence of a run: banner, disk files, title, deck, loading,
// time stepping, summary of program units and timing.  Returns the exit
// status of a normal end (0); fatal errors end the run on the stop path.
int QUORAX();
}
