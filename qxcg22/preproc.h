// Element-block preprocessing of the Jacobian: neighbour tables that give,
// for every active element, the positions in CO of its diagonal block and of
// its off-diagonal blocks, and the row operations built on them that remove
// zeros from the main diagonal (Z-preprocessing) or reduce the diagonal
// blocks (O-preprocessing).  Every operation combines only the equations of
// one element, so the solution of the system is unchanged.
#pragma once

#include "state/array.h"

namespace qx {

// Sorts list(1..m) in place into ascending order (Shell sort).
void SORT(i64* list, i64 m);

// Neighbour lists of the element graph (NBRPTR, NBRLST).
void ELINDX();

// Positions of the diagonal and off-diagonal blocks (IROWEQ, IPDIAG, NCUP,
// NCDN, KOFFUP, KOFFDN, ISUMPP, ISUMMM) from the entry list as assembled.
// Too many neighbour slots stop the run.
void REASSN();

// Z-preprocessing: 1 zeros on the diagonal become 1.0e-25; 2 a multiple of
// another equation of the element is added; 3 equations normalised by their
// largest diagonal-block entry, then 2; 4 normalised by their largest entry
// of the whole row, then 2.
void MTRXIN(i64 izp);

// O-preprocessing of the diagonal blocks: 1 upper triangular, 2 diagonal,
// 3 minus the identity.
void MTRXPR(i64 iopt);

}  // namespace qx
