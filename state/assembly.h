// What the assembly of the balance equations keeps between its calls: the
// accumulation terms at the start of the time step, the radionuclide decay
// tables built on its first call and the start-of-step decay terms.
// ACCOLD holds MPRIM entries, the per-element arrays MNEL (size_state,
// state/state.h).
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Assembly {
    // accumulation terms M(n,K) at the start of the time step, NEQ per
    // active element (rewritten on the first iteration of every step)
    Arr1<double> ACCOLD;
    // decay constants 0.693147/half-life of each component (0 for stable ones)
    Arr1<double, MNK + 1> DECAY;
    double RMRN = 0;                 // molar-mass ratio MRN2/MRN1
    Arr1<double> DECAYON;      // 1 where radionuclides decay, 0 in boundary elements
    Arr1<double> Q3OLD, Q4OLD; // start-of-step decay terms of parent and daughter
    i64 MOP11ODD = 0;                // MOD(MOP(11), 2), fixed on the first call
    // distribution coefficients of each component and material (0 except
    // for the two radionuclides)
    Arr2<double, MNK, MAXMAT> KDIST;
    // the equation of state is the radionuclide module (decay and sorption
    // terms), or one that supplies a permeability reduction factor
    i64 ISRADEQ = 0, ISSALGX = 0;
    // call count of the equation of state when the capillary pressures were
    // last scaled for the permeability modification (no second scaling of
    // the same evaluation)
    i64 PCSCALED = -1;
};

extern Assembly asmb;

}  // namespace qx
