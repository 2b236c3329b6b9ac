/*
 * Sizes the solvers' column map and marks it unbuilt.
 */
#include "state/ilupattern.h"

namespace qx {

void size_pattern(IterativePattern& p, i64 mnz, i64 mprim) {
    const bool fits = pattern_fits(mnz, mprim);
    // With zero room, pattern_room refuses every matrix.
    p.from.size(fits ? mnz : 0);
    p.ja.size(fits ? mprim + 2 : 0);
    p.n = 0;
    p.nz = 0;
}

}  // namespace qx
