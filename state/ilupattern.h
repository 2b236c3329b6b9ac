// What the iterative solvers keep from one call to the next while the
// pattern of the Jacobian stays the same: the map from the entry list to
// its compressed columns.  Built at the first call (and again whenever the
// number of entries changes or the map no longer orders the list as the
// conversion would); later calls only gather values.
//
// The lists are run-sized (size_pattern, called when the state is sized,
// before the time stepping) and the map holds 32-bit entry numbers: an
// entry number is at most MNZ.  Where the capacities do not fit in 32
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
    // the column pointers of the compressed columns (MPRIM + 2: n + 1 of
    // them, then the 0 at n + 2), as the conversion leaves them in the
    // column list
    Arr1<i64> ja;
    // Counts over the run.
    i64 builds = 0;  // maps built
    i64 reuses = 0;  // calls that only gathered values
};

extern IterativePattern ipat;

// Whether a map for up to mnz entries and mprim unknowns fits: entry
// numbers in 32 bits, and rows and entry numbers below 2^31 (the building
// of a map packs the two into one 64-bit key).
constexpr bool pattern_fits(i64 mnz, i64 mprim) {
    return mnz >= 0 && mprim >= 0 && mnz <= INT32_MAX && mprim <= INT32_MAX;
}

// Gives `p` room for matrices of up to mnz entries and mprim unknowns (no
// room when they do not fit 32 bits) and forgets its map.
void size_pattern(IterativePattern& p, i64 mnz, i64 mprim);

// Whether `p` has room for a map of an n x n matrix of nz entries.
inline bool pattern_room(const IterativePattern& p, i64 n, i64 nz) {
    return nz >= 1 && n >= 1 && nz <= p.from.capacity() && n + 2 <= p.ja.capacity();
}

}  // namespace qx
