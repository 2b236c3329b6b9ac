// The Jacobian as a PETSc block matrix: one NEQ x NEQ block per pair of
// coupled elements, block rows and columns numbered by active element
// (global numbers, so that a distributed matrix can take the same blocks).
// The pattern and the position of every entry of the entry list in the
// block values are found once; each solve then only scatters the values.
// On several processes (MPIBAIJ) each rank holds the block rows of its
// owned elements, with columns in global block numbers, and its own copy
// of their values, which each solve hands to PETSc row by row.
#pragma once

#include <petscmat.h>

#include <cstdint>
#include <vector>

#include "recordio/types.h"

namespace qx {

struct BlockMatrix {
    Mat A = nullptr;          // SeqBAIJ of block size bs (SeqAIJ when bs = 1); MPIBAIJ (MPIAIJ) when distributed
    PetscInt bs = 0;          // unknowns per element
    PetscInt nb = 0;          // block rows (active elements; the owned ones when distributed)
    bool distributed = false; // the rows of this rank of a matrix over several
    PetscInt first = 0;       // global block number of the first row
    std::vector<PetscScalar> v;  // distributed: the values of the rows, laid out as in a SeqBAIJ
    i64 nz = 0;               // entries of the entry list the pattern was built from
    std::uint64_t key = 0;    // fingerprint of their rows and columns
    std::vector<PetscInt> ia, ja;  // block rows: ia(nb+1), block columns ascending
    std::vector<PetscInt> diag;    // position in ja of the diagonal block of each block row
    std::vector<std::int64_t> pos; // value position of each entry of the entry list (-1: a ghost row's)
};

// Fingerprint of the pattern of an entry list (rows and columns, 1-based);
// the same pairs give the same value in either integer width.
std::uint64_t pattern_key(i64 nz, const i32* irn, const i32* icn);
std::uint64_t pattern_key(i64 nz, const i64* irn, const i64* icn);

// Builds the pattern and the matrix from the entry list (rows irn, columns
// icn, 1-based, n = bs * nb unknowns); destroys an earlier matrix first.
PetscErrorCode block_build(BlockMatrix& m, PetscInt bs, PetscInt nb, i64 nz, const i32* irn, const i32* icn,
                           std::uint64_t key);

// Builds the rows of this rank of the matrix on communicator comm: nown
// owned elements of nloc local ones (owned first), local element n having
// the global block number gidx[n - 1] (the owned ones first, first + n - 1);
// the entry list (rows irn, columns icn, 1-based local unknowns) has its
// entries of ghost rows left out.  An entry outside the local unknowns is
// an error on every rank (the check is collective).
PetscErrorCode block_build_owned(BlockMatrix& m, MPI_Comm comm, PetscInt bs, PetscInt nown, PetscInt nloc,
                                 const i64* gidx, i64 nz, const i32* irn, const i32* icn, std::uint64_t key);

// The block values of the rows (read only: a SeqBAIJ's own array, or the
// copy of a distributed matrix), and their release.
PetscErrorCode block_values(const BlockMatrix& m, const PetscScalar** a);
PetscErrorCode block_values_done(const BlockMatrix& m, const PetscScalar** a);

// The values of the entry list into the matrix (entries of one position
// summed), through the positions found by block_build.
PetscErrorCode block_fill(BlockMatrix& m, const double* co);

// Entry (r, c) of block p (0-based within the block) in the values of a
// block matrix: blocks are stored column by column.
inline std::int64_t block_at(const BlockMatrix& m, std::int64_t p, PetscInt r, PetscInt c) {
    return p * m.bs * m.bs + std::int64_t(c) * m.bs + r;
}

void block_destroy(BlockMatrix& m);

}  // namespace qx
