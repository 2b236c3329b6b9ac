#pragma once

#include "state/array.h"

namespace qx {

// Real workspace MC19A needs for a matrix of order n.
inline constexpr i64 mc19a_work(i64 n) { return 8 * n; }

// Row and column scaling of a sparse matrix of order n given as nz entries
// (a(k), row irn(k), column icn(k), 1-based): on return r(i) and c(j) are
// the natural logarithms of factors that bring the magnitudes of the scaled
// entries exp(r(i))·|a(k)|·exp(c(j)) as close to one as possible, in the
// least-squares sense over the logarithms of the nonzero entries
// (Curtis-Reid scaling, solved by conjugate gradients).  Zero entries are
// left out; a row or column without nonzero entries gets 0.0.  Repeated
// (row, column) pairs count as separate entries.  w is real workspace of
// lw >= mc19a_work(n) values.  Returns the number of iterations taken.
i64 MC19A(i64 n, i64 nz, const double* a, const i32* irn, const i32* icn, double* r, double* c, double* w, i64 lw);

}  // namespace qx
