// Until the parallel PETSc solve is in: the system of all ranks solved on
// rank 0 with the one-process solve.
#pragma once

#include "petscsolv/lineq7.h"
#include "recordio/types.h"

namespace qx {
i64 LINEQ7P(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn,
            const double* co, const double* b, double* x, double tol, i64 maxit, i64& it, double& err);
const P7Stats& lineq7p_stats();
}  // namespace qx
