// The Jacobian as a PETSc block matrix: one NEQ x NEQ block per pair of
// coupled elements, block rows and columns numbered by active element
// (global numbers, so that a distributed matrix can take the same blocks).
// The pattern and the position of every entry of the entry list in the
// block values are found once; each solve then only scatters the values.
// On several processes (MPIBAIJ) each rank holds the block rows of its
// owned elements, with columns in global block numbers; PETSc keeps them
// in two parts, the blocks of the owned columns and those of the other
// ranks' columns, and each solve scatters the values straight into both.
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
    i64 nz = 0;               // entries of the entry list the pattern was built from
    std::uint64_t key = 0;    // fingerprint of their rows and columns
    std::vector<PetscInt> ia, ja;  // block rows: ia(nb+1), block columns ascending
    std::vector<PetscInt> diag;    // position in ja of the diagonal block of each block row
    // value position of each entry of the entry list (-1: a ghost row's), 32-bit;
    // distributed, a position from nown_values on lies in the part of the
    // other ranks' columns (at pos - nown_values)
    std::vector<std::int32_t> pos;
    // distributed: where block p of the pattern lies, a block of the owned
    // columns' part (>= 0) or block -slot-1 of the other part
    std::vector<std::int64_t> slot;
    std::int64_t nown_values = 0;  // distributed: values in the part of the owned columns
};

// Read access to the block values of the rows.
struct BlockValues {
    const PetscScalar* own = nullptr;    // a SeqBAIJ's values; distributed, those of the owned columns
    const PetscScalar* other = nullptr;  // distributed: those of the other ranks' columns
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

// The block values of the rows (read only, PETSc's own arrays), and their
// release.
PetscErrorCode block_values(const BlockMatrix& m, BlockValues& a);
PetscErrorCode block_values_done(const BlockMatrix& m, BlockValues& a);

// The values of block p of the pattern (its position in ja), column by
// column.
inline const PetscScalar* block_of(const BlockMatrix& m, const BlockValues& a, std::int64_t p) {
    const std::int64_t bs2 = std::int64_t(m.bs) * m.bs;
    if (!m.distributed) return a.own + p * bs2;
    const std::int64_t s = m.slot[std::size_t(p)];
    return s >= 0 ? a.own + s * bs2 : a.other + (-s - 1) * bs2;
}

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
