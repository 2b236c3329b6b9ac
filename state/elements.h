// Volume elements and the per-element vectors of the iteration.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Elements {
    Arr1<Text<5>, MNEL> ELEM;       // element names
    Arr1<i64, MNEL> MATERIAL;       // material index
    Arr1<double, MNEL> VOLUME;      // m3, scaled at loading
    Arr1<double, MNEL> HXAREA;      // heat-exchange area, m2
    Arr1<double, MNEL> PMOD;        // permeability modifier
    Arr1<double, MNEL> XCOORD, YCOORD, ZCOORD;
    Arr1<double, MNEL> POROSITY;
    // start-of-step temperature and pressure of each element (first set by
    // the equation of state, then after every converged time step)
    Arr1<double, MNEL> TLAST, PLAST;
    // NK1 entries per element, temperature last: reached by ix_prim
    // (state/indices.h)
    Arr1<double, MPRIM> X;          // primary variables
    Arr1<double, MPRIM> DX;         // Newton increments of the time step
    Arr1<double, MPRIM> XINC;       // increments of the numerical derivatives
    // NEQ1 sets of NSEC values per element: reached by sp_at and the other
    // positions of state/secpar_positions.h
    Arr1<double, MSECPAR> SECPAR;
};

extern Elements elm;

}  // namespace qx
