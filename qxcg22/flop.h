#pragma once

namespace qx {
// Evaluates the floating-point arithmetic and fixes the default increment
// factor DFAC of the numerical derivatives.
void FLOP();
}
