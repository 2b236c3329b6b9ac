// The equation-of-state module: water, brine, two radionuclides and air
// plus heat, in a gas and an aqueous phase.
#pragma once

#include "radeq/secpar.h"
#include "state/array.h"

namespace qx {

// Turns the primary variables of every element (all NEL on the call with
// KC = 0, the NELA active ones afterwards) into its secondary-parameter sets
// and increments, with phase appearance and disappearance.  The first call
// also completes the material and fluid data, prints the module header and
// converts and classifies the initial conditions.  A failure sets STEPFAIL
// (2 property routine, 5 pressure out of bounds) and ends the call; on the
// first call it stops the run as an input error.
void EOS();

// The warning of the liquids with a negative water mass fraction, for
// `count` elements (none for 0).
void negative_water_line(i64 count);

// The secondary-parameter sets of every element (MOP(5) >= 8; with
// MOP(5) = 9 the sets beyond the first as derivatives by the increments).
// EOS prints them after its evaluation on one process; on several, the
// caller does once the ranks have agreed that it succeeded.
void print_secondary_parameters();

// Phase state of element n before any change, from the gas saturation kept
// in set 1 (REEVAL = 0) or from the working primary variables eos.XX
// (REEVAL = 1).  False when the saturation pressure cannot be computed.
bool phase_state(i64 n, PhaseState& st);

// Evaluates the sets of element n from eos.XX in phase state st, applying
// the phase changes found on set 1.  A gas phase that evolved in the
// element earlier in this time step evolves again only when the liquid's
// excess of bubble pressure has at least doubled since.  False on a
// property failure.
bool eos_element(i64 n, PhaseState st);

// Forgets the gas phases that evolved when a new time step, or a new attempt
// at one, begins (an evaluation at ITER = 0, a re-evaluation after a
// reduction, or a new KCYC).
void phase_memory_for_this_step();

}  // namespace qx
