// What the iterative solvers keep from one call to the next while the
// pattern of the Jacobian stays the same: the map from the entry list to
// its compressed columns and the pattern of the incomplete factors.  Built
// at the first call (and again whenever the number of entries or the
// pattern changes); later calls only gather values.
#pragma once

#include <vector>

#include "state/array.h"

namespace qx {

struct IterativePattern {
    i64 n = 0;   // order of the matrix the map was built for (0: none yet)
    i64 nz = 0;  // entries of its entry list
    // from[p - 1]: the entry of the list that lands at position p of the
    // compressed columns
    std::vector<i64> from;
    // The compressed columns: rows (nz) and column pointers (n + 2, the
    // last one 0), as the conversion leaves them in the entry lists.
    std::vector<i64> ia, ja;
    // The incomplete factors' pattern: entries below (nl) and above (nu)
    // the diagonal, L by rows (il, jl), U by columns (iu, ju), and the size
    // of the full blocks the factorization works by (1: none).
    bool factors_known = false;
    i64 nl = 0, nu = 0, block = 1;
    std::vector<i64> il, jl, iu, ju;
    // Counts over the run.
    i64 builds = 0;  // maps built
    i64 reuses = 0;  // calls that only gathered values
};

extern IterativePattern ipat;

}  // namespace qx
