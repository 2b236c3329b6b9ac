#pragma once

#include "state/array.h"

namespace qx {
// Direct banded solution of the Jacobian system (MATSLV = 6): the entries of
// the state's entry list are placed in the band matrix ab (ldab rows, n
// columns, ml lower and mu upper diagonals), factorised and solved in place
// in r (leading dimension ldb); ipiv receives the n pivot indices.  info is
// 0 on return (a zero pivot stops the run).
void LUBAND(i64 n, i64 nz, i64 ml, i64 mu, i64 ldab, double* ab, i64 ldb, double* r, i64* ipiv, i64& info);
}
