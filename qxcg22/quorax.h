#pragma once

namespace qx {
// The main sequence of a run: banner, disk files, title, deck, loading,
// time stepping, summary of program units and timing.  Returns the exit
// status of a normal end (0); fatal errors end the run on the stop path.
int QUORAX();
// Prints the summary of program units: the VERS records in the order of
// first call, cut at 130 columns.
void summary_of_units();
}
