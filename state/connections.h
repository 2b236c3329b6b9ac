// Connections (interfaces) between elements.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Connections {
    Arr1<Text<5>, MNCON> CNAME1, CNAME2;
    Arr1<i64, MNCON> CONEL1, CONEL2;  // element indices
    Arr1<i64, MNCON> ISOT;            // permeability direction 1..3
    Arr1<double, MNCON> DEL1, DEL2;   // distances to the interface, m
    Arr1<double, MNCON> AREA;         // interface area, m2
    Arr1<double, MNCON> BETA;         // gravity cosine
    Arr1<double, MNCON> SIGX;         // radiant emittance factor
    // flows of the last assembly, positive from CONEL2 into CONEL1
    Arr2<double, MNPH, MNCON> FLOPH;        // mass flux of each phase, kg/s
    Arr1<double, MNCON> FLOHEAT;            // heat flux, W
    Arr2<double, MNPH, MNCON> VELPH;        // pore velocity of each phase, m/s
    Arr3<double, MNK, MNPH, MNCON> FLODIF;  // diffusive flux of component K in phase p, kg/s
};

extern Connections con;

}  // namespace qx
