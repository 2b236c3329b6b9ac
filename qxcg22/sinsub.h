#pragma once

namespace qx {
// completes, checks and prints the linear-solver parameters.
void SINSUB();
}
