#pragma once

namespace qx {
// Direct sparse solution of the Jacobian system (MATSLV = 1): increments in
// R, DX updated, STEPFAIL = 1 when the factorisation fails.  The first call
// (and every call with IREUSE = 0) analyses the pattern; later calls
// factorise with the stored analysis, the columns then being read from
// ICN2.  A fresh analysis after a failed factorisation first rebuilds
// the Jacobian through lin.ASSEMBLE; a failure of that assembly returns with
// its STEPFAIL.  Scaling follows MOP(17), small pivots MOP(14), printout
// MOP(6).
void LINEQ1();
}
