// Connections (interfaces) between elements: MNCON of each, sized by
// size_state (state/state.h).
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Connections {
    Arr1<Text<5>> CNAME1, CNAME2;
    Arr1<i64> CONEL1, CONEL2;  // element indices
    Arr1<i64> ISOT;            // permeability direction 1..3
    Arr1<double> DEL1, DEL2;   // distances to the interface, m
    Arr1<double> AREA;         // interface area, m2
    Arr1<double> BETA;         // gravity cosine
    Arr1<double> SIGX;         // radiant emittance factor
    // flows of the last assembly, positive from CONEL2 into CONEL1
    Arr2<double, MNPH> FLOPH;        // mass flux of each phase, kg/s
    Arr1<double> FLOHEAT;            // heat flux, W
    Arr2<double, MNPH> VELPH;        // pore velocity of each phase, m/s
    Arr3<double, MNK, MNPH> FLODIF;  // diffusive flux of component K in phase p, kg/s
};

extern Connections con;

}  // namespace qx
