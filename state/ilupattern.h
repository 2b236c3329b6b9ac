// What the iterative solvers keep from one call to the next while the
// pattern of the Jacobian stays the same: the map from the entry list to
// its compressed columns.  Built at the first call (and again whenever the
// number of entries or the pattern changes); later calls only gather
// values.  The pattern of the incomplete factors follows from the
// compressed columns; only its counts and the block size that the
// factorization takes are kept.
//
// The lists are run-sized (size_pattern, called when the state is sized,
// before the time stepping) and hold 32-bit indices: an entry number is at
// most MNZ, a row at most MPRIM.  Where the capacities do not fit in 32
// bits, the lists get no room and every call converts afresh (the same
// results, only slower).
#pragma once

#include <cstdint>

#include "state/array.h"

namespace qx {

struct IterativePattern {
    i64 n = 0;   // order of the matrix the map was built for (0: none yet)
    i64 nz = 0;  // entries of its entry list
    // from(p): the entry of the list that lands at position p of the
    // compressed columns (MNZ)
    Arr1<std::int32_t> from;
    // The compressed columns: rows (MNZ) and column pointers (MPRIM + 2;
    // n + 1 of them, then the 0 at n + 2), as the conversion leaves them
    // in the entry lists.
    Arr1<std::int32_t> ia;
    Arr1<i64> ja;
    // The incomplete factors of the mapped pattern: entries below (nl) and
    // above (nu) the diagonal and the size of the full blocks the
    // factorization works by (1: none).
    bool factors_known = false;
    i64 nl = 0, nu = 0, block = 1;
    // Counts over the run.
    i64 builds = 0;  // maps built
    i64 reuses = 0;  // calls that only gathered values
};

extern IterativePattern ipat;

// Whether a map for up to mnz entries and mprim unknowns fits the 32-bit
// lists.
constexpr bool pattern_fits(i64 mnz, i64 mprim) {
    return mnz >= 0 && mprim >= 0 && mnz <= INT32_MAX && mprim <= INT32_MAX;
}

// Gives `p` room for matrices of up to mnz entries and mprim unknowns (no
// room when they do not fit 32 bits) and forgets its map.
void size_pattern(IterativePattern& p, i64 mnz, i64 mprim);

// Whether `p` has room for a map of an n x n matrix of nz entries.
inline bool pattern_room(const IterativePattern& p, i64 n, i64 nz) {
    return nz >= 1 && n >= 1 && nz <= p.from.capacity() && nz <= p.ia.capacity() && n + 2 <= p.ja.capacity();
}

}  // namespace qx
