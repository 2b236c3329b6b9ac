// Secondary parameters of the equation of state: the sets of properties of
// one element in each of its three phase states, and the increments of the
// numerical derivatives.
//
// The layout of a set in SECPAR is described with its positions in
// state/secpar_positions.h.  Set 1 is at the working primary variables
// eos.XX, set k+1 at XX with variable k raised by XINC(k).
#pragma once

#include "state/array.h"
#include "state/params.h"
#include "state/secpar_positions.h"

namespace qx {

enum class PhaseState : int { liquid, gas, two_phase };

// What the evaluation of a set found.
enum class SetOutcome : int {
    done,               // the set is stored
    failed,             // a property routine failed (STEPFAIL set); nothing stored
    gas_evolves,        // set 1 of a liquid: P < PSAT + Pair + Prn1 + Prn2
    liquid_evolves,     // set 1 of a gas: PSAT < PS
    gas_disappears,     // set 1 of a two-phase element: SG <= 0
    liquid_disappears,  // set 1 of a two-phase element: SG >= 1
};

// Quantities of set 1 that a phase change needs.
struct Set1Info {
    double P = 0;     // pressure of the set
    double PSAT = 0;  // saturation pressure
    double PSUM = 0;  // liquid: PSAT + Pair + Prn1 + Prn2
    double XAIR = 0;  // liquid: air mass fraction
    double PS = 0;    // gas: vapour partial pressure
    double XL1 = 0, XL2 = 0;  // gas: RN1, RN2 mass fractions of the liquid in equilibrium
    double SG = 0;    // two-phase: gas saturation
    // in: the liquid is kept even where a gas phase would evolve (the
    // element's gas phase evolved before in this step)
    bool keep = false;
};

// Evaluates set s of element n in phase state st from eos.XX (and XINC for
// s >= 2) and stores it.  On set 1 the phase-change tests are made before
// anything is stored, the clamps of set 1 are applied to eos.XX and DX, and
// the diagnostics of eos (mole fractions, partial pressures and densities,
// the negative-water count) are kept.  ps carries the vapour partial
// pressure of the gas state from set to set.
SetOutcome eval_set(PhaseState st, i64 n, i64 s, double& ps, Set1Info& info);

// XINC(k), k = 1..NEQ, of element n from eos.XX.
void set_increments(i64 n);

}  // namespace qx
