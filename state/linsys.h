// The linear system of a Newton iteration: Jacobian entries, right-hand
// side and the solver workspaces.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct LinearSystem {
    i64 NZ = 0;                      // stored entries
    Arr1<i64, MNZ> IRN, ICN;         // row and column of each entry
    Arr1<double, MNZ + 1> CO;        // values (-dR/dx); slot MNZ+1 stays 0
    Arr1<double, MPRIM> R;           // residuals; the increments after a solve
    Arr1<double, MPRIM> XSOL;        // unknown of the iterative solvers
    i64 IREUSE = 0;
    Arr1<double, NRWORK> RWORK;
    Arr1<i64, NIWORK> IWORK;         // also the column list ICN2 of the direct solver
};

extern LinearSystem lin;

}  // namespace qx
