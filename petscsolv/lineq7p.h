// The linear solve on PETSc over all the processes of a run: each rank
// gives the rows of its owned elements (and the columns of the ghost
// elements they reach) as an entry list in local numbers; the matrix is a
// parallel block matrix (MPIBAIJ, block NEQ) in the solver numbering, the
// method and preconditioner are those of the one-process solve (LINEQ7),
// and each rank gets back the increments of its owned and ghost elements.
#pragma once

#include "petscsolv/lineq7.h"
#include "recordio/types.h"

namespace qx {

// Collective over all ranks (PETSC_COMM_WORLD = MPI_COMM_WORLD).  nown owned
// and nghost ghost elements (local 1..nown, nown+1..nown+nghost);
// gidx[0 .. nown+nghost-1]: the 0-based solver index of each (rank r owns a
// contiguous range, ranks in order: gidx of owned element n = first + n - 1).
// Entry list of nz entries, 1-based local rows and columns over
// (nown+nghost)*neq unknowns (unknown (n-1)*neq + k); entries in ghost rows
// are ignored.  b: the owned rows (nown*neq); x receives owned AND ghost
// unknowns.  it and err are the global figures, equal on every rank; returns
// the P7_* codes of petscsolv/choice.h, equal on every rank.  nmass, tol,
// maxit as for LINEQ7.  The pattern (positions of the entries in the blocks,
// the local-to-global map, the ghost scatter) is built on the first call and
// again only when nz, the pattern or the map changes.
// The method and preconditioner are those chosen for LINEQ7
// (lineq7_choose); the stop flag is looked at where LINEQ7 looks at it,
// and the solve ends when it is raised on any rank.
i64 LINEQ7P(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i32* irn, const i32* icn,
            const double* co, const double* b, double* x, double tol, i64 maxit, i64& it, double& err);

// Figures of the last solve on this rank (the times are this rank's CPU
// seconds; petsc_error is this rank's failing code).
const P7Stats& lineq7p_stats();

// Releases the matrix, preconditioner, method and vectors (the end of the
// PETSc session calls it).
void lineq7p_release();

}  // namespace qx
