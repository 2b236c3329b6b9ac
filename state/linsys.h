// The linear system of a Newton iteration: Jacobian entries, right-hand
// side and the solver workspaces.  The arrays are sized by size_state
// (state/state.h): entries MNZ (CO one more), unknowns MPRIM, workspaces
// NRWORK and NIWORK, per-element tables MNEL (NBRPTR one more), neighbour
// lists MNBRLST, neighbour slots NCONUP and NCONDN.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct LinearSystem {
    i64 NZ = 0;                      // stored entries
    Arr1<i32> IRN, ICN;              // row and column of each entry (the unknowns fit 31 bits)
    Arr1<double> CO;                 // values (-dR/dx); slot MNZ+1 stays 0
    Arr1<double> R;           // residuals; the increments after a solve
    Arr1<double> XSOL;        // unknown of the iterative solvers
    i64 IREUSE = 0;       // 1 while the direct solver reuses its analysis (columns then in ICN2)
    i64 MA = 0;           // calls of the direct sparse solver LINEQ1 in the run
    i64 IPIV = 0;         // small-pivot reports of the direct sparse solver in the run
    Arr1<double> RS, CS;  // row and column scaling factors of the direct sparse solver
    // the assembly of the Jacobian, handed in by the time-step cycle so that
    // the direct solver can reassemble before a fresh analysis
    void (*ASSEMBLE)() = nullptr;
    Arr1<double> RWORK;
    Arr1<i64> IWORK;         // also the column list ICN2 of the direct solver
    Arr1<int> IPIV32;        // pivot indices of the banded solver as LAPACK writes them (MPRIM)

    // --- iterative-solver limit and the bookkeeping of LINEQ
    i64 NMAXIT = 0;        // iteration limit: max(20, RITMAX*NELA*NEQ)
    i64 ICALL = 0;         // calls of LINEQ with MATSLV 2..6, the current one included
    i64 NLIN = 0;          // number of unknowns NEQ*NELA, fixed on the first call
    i64 IZEROD = 0;        // zero entries on the main diagonal of the current Jacobian
    i64 IZEROD_LAST = 0;   // IZEROD of the last IZEROD record on the LINEQ file
    i64 IZPROC = 0;        // Z-preprocessing of the current call (0 none, 1..4)
    i64 ITC = 0;           // iterative-solver iterations of the run
    i64 ML = 0, MU = 0, LDAB = 0;  // band widths and band rows of the banded solver
    double THYME0 = 0;     // start of the elapsed-time stopwatch (CPU seconds)

    // --- neighbour tables of the element-block preprocessing (built once)
    i64 TABLES_BUILT = 0;
    Arr1<i64> NBRPTR;                       // start of element n's list in NBRLST
    Arr1<i64> NBRLST;              // the element itself, then its neighbours
    Arr2<i64, MNEQ> IROWEQ;           // global row of equation K of element n
    Arr3<i64, MNEQ, MNEQ> IPDIAG;     // (L, K, n): position in CO of the diagonal-block entry
    Arr1<i64> NCUP, NCDN;             // upper and lower neighbours of element n
    Arr1<i64> KOFFUP, KOFFDN;         // running sums of NCUP, NCDN (the value for n = 0 is 0)
    Arr3<i64, RUN, MNEQ, MNEQ> ISUMPP;   // (slot, L, K): entries of the upper neighbour blocks
    Arr3<i64, RUN, MNEQ, MNEQ> ISUMMM;   // (slot, L, K): entries of the lower neighbour blocks
};

extern LinearSystem lin;

}  // namespace qx
