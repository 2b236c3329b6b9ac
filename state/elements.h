// Volume elements and the per-element vectors of the iteration.  The
// arrays are sized by size_state (state/state.h): MNEL entries, X, DX and
// XINC MPRIM, SECPAR MSECPAR.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Elements {
    Arr1<Text<5>> ELEM;       // element names
    Arr1<i64> MATERIAL;       // material index
    Arr1<double> VOLUME;      // m3, scaled at loading
    Arr1<double> HXAREA;      // heat-exchange area, m2
    Arr1<double> PMOD;        // permeability modifier
    Arr1<double> XCOORD, YCOORD, ZCOORD;
    Arr1<double> POROSITY;
    // start-of-step temperature and pressure of each element (first set by
    // the equation of state, then after every converged time step)
    Arr1<double> TLAST, PLAST;
    // NK1 entries per element, temperature last: reached by ix_prim
    // (state/indices.h)
    Arr1<double> X;          // primary variables
    Arr1<double> DX;         // Newton increments of the time step
    Arr1<double> XINC;       // increments of the numerical derivatives
    // NEQ1 sets of NSEC values per element: reached by sp_at and the other
    // positions of state/secpar_positions.h
    Arr1<double> SECPAR;
};

extern Elements elm;

}  // namespace qx
