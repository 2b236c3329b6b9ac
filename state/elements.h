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
    // NK1 entries per element at (n-1)*NK1 + k, temperature last
    Arr1<double, MPRIM> X;          // primary variables
    Arr1<double, MPRIM> DX;         // Newton increments of the time step
    Arr1<double, MPRIM> XINC;       // increments of the numerical derivatives
    // NSEC*NEQ1 values per element
    Arr1<double, MSECPAR> SECPAR;
};

extern Elements elm;

}  // namespace qx
