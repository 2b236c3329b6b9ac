#pragma once

namespace qx {
// Direct sparse solution of the Jacobian system (MATSLV = 1): increments in
// R, DX updated, STEPFAIL = 1 when the factorisation fails.
void LINEQ1();
}
