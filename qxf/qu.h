#pragma once

namespace qx {
// Adds every sink and source of the generation items to the residuals and
// to the diagonal Jacobian blocks of its element.  Sets STEPFAIL = 3 and
// returns at once when a time table or a well cannot be evaluated.
void QU();
}  // namespace qx
