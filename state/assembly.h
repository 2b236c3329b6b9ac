// What the assembly of the balance equations keeps between its calls: the
// accumulation terms at the start of the time step, the radionuclide decay
// tables built on its first call and the start-of-step decay terms.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Assembly {
    // accumulation terms M(n,K) at the start of the time step, NEQ per
    // active element (rewritten on the first iteration of every step)
    Arr1<double, MPRIM> ACCOLD;
    // decay constants 0.693147/half-life of each component (0 for stable ones)
    Arr1<double, MNK + 1> DECAY;
    double RMRN = 0;                 // molar-mass ratio MRN2/MRN1
    Arr1<double, MNEL> DECAYON;      // 1 where radionuclides decay, 0 in boundary elements
    Arr1<double, MNEL> Q3OLD, Q4OLD; // start-of-step decay terms of parent and daughter
    i64 MOP11ODD = 0;                // MOD(MOP(11), 2), fixed on the first call
};

extern Assembly asmb;

}  // namespace qx
