// The parts of the equation-of-state module, one file each: the header
// printout (eos_header.cpp), the first call's completion of the data and
// conversion of the initial conditions (eos_init.cpp), the phase states and
// changes (eos_phase.cpp) and the driver EOS (eos.cpp); and the failure
// reports they share (eos_report.cpp).
#pragma once

#include "radeq/secpar.h"
#include "state/array.h"
#include "state/capacity.h"

namespace qx {

// Prints the module header: options, primary variables, fluid and
// radionuclide data, diffusivities.
void eos_header();

// The first call: completes the material and fluid data, prints the
// header, checks the options and converts and classifies the initial
// conditions; an input error stops the run.
void eos_first_call();

// The failure report of element n with the values v(1..NK1).
void failure_report(i64 n, const Arr1<double, MNK + 1>& v);
// The stop for erroneous initial data, after the failure report of element
// n when v is given.
[[noreturn]] void stop_erroneous();
[[noreturn]] void stop_erroneous_at(i64 n, const Arr1<double, MNK + 1>& v);

}  // namespace qx
