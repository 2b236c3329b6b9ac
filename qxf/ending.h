// How a run ended, told in one line on the standard error stream, and the
// exit status that goes with it; warnings that the report buries, also
// told there.
#pragma once

#include <string_view>

namespace qx {

// The closing line of the run: how it ended (rend.HOW) and where (time,
// time steps, share of TIMAX).  Told once; later calls do nothing.
void tell_ending();
// The exit status of the ending: 0 for the normal ends and the bypass the
// deck asked for, 1 for a failed or skipped simulation, 128 + the signal
// number after an interruption.
int ending_status();
// For the stop path: a run that stops without having told its ending was
// stopped by a fatal error, whose diagnostic is already on standard error.
void tell_fatal_ending(int status);

// The last liquid-water evaluation out of range (OUT OF RANGE IN COWAT),
// told on the standard error stream when it happened in the current time
// step: called by the stops that it may have led to.
void tell_range_failure();

// Records why the flow simulation is skipped (the first reason counts).
void skip_reason(std::string_view why);

// Kinds of warnings told on the standard error stream.
enum class Warning : int {
    keyword = 1,     // a record with an unknown keyword that looks like a misspelled one
    connection,      // a connection that names an unknown element
    source,          // a sink/source at an unknown element
    gentype,         // an unknown generation type
    incon,           // initial conditions for an unknown element
    series,          // a time-series name that names nothing
    material,        // an element of an unknown material
};
// Tells the warning on the standard error stream: the first few of each
// kind one by one, then only counted; warnings_done() tells the counts.
void warn(Warning kind, std::string_view text);
void warnings_done();

}  // namespace qx
