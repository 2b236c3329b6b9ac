#pragma once

namespace qx {
// The main sequence of a run: banner, disk files, title, deck, loading,
// time stepping, summary of program units and timing.  Returns the exit
// status of a normal end (0); fatal errors end the run on the stop path.
int QUORAX();
// The part of a rank other than 0 in a run on several processes: it waits
// for rank 0's input stage, takes its part of the mesh and runs the
// time-step cycle with the other ranks; it writes no file.  Returns its
// exit status.
int FOLLOW();
// Prints the summary of program units: the VERS records in the order of
// first call, cut at 130 columns.
void summary_of_units();
}
