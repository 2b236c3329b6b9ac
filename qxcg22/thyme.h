#pragma once

#include "state/array.h"

namespace qx {
// Elapsed-CPU-time stopwatch: flag 0 starts it; any other flag returns the
// CPU seconds since the start in `elapsed` and the current CPU time in `now`.
void THYME(i64 flag, double& elapsed, double& now);
}
