#include "petscsolv/blockmatrix.h"

#include <algorithm>

namespace qx {

namespace {

// FNV-1a over the pairs, each number taken as its 64-bit value
template <class I>
std::uint64_t fnv_pairs(i64 nz, const I* irn, const I* icn) {
    std::uint64_t h = 1469598103934665603ull ^ std::uint64_t(nz);
    for (i64 k = 0; k < nz; ++k) {
        h = (h ^ std::uint64_t(i64(irn[k]))) * 1099511628211ull;
        h = (h ^ std::uint64_t(i64(icn[k]))) * 1099511628211ull;
    }
    return h;
}

}  // namespace

std::uint64_t pattern_key(i64 nz, const i32* irn, const i32* icn) { return fnv_pairs(nz, irn, icn); }
std::uint64_t pattern_key(i64 nz, const i64* irn, const i64* icn) { return fnv_pairs(nz, irn, icn); }

void block_destroy(BlockMatrix& m) {
    if (m.A) MatDestroy(&m.A);
    m.A = nullptr;
    m.nz = 0;
    m.key = 0;
}

namespace {

// The block pattern of the rows 0..nb-1 from the entry list (entries of
// rows beyond them left out): the distinct block columns of each row in
// ascending order, the diagonal always among them, and the position of
// every entry among the block values.  Local block column j is global
// column col[j] (col: nullptr when they are the same).  False, and no
// positions, when the values of the rows are too many for 32-bit positions
// (as for PETSc's own 32-bit numbers).
bool block_pattern(BlockMatrix& m, PetscInt nb, i64 nz, const i32* irn, const i32* icn, const i64* col) {
    const PetscInt bs = m.bs;
    m.nb = nb;
    auto column = [&](i64 j) { return PetscInt(col ? col[j] : j); };
    m.ia.assign(std::size_t(nb) + 1, 0);
    std::vector<PetscInt> count(std::size_t(nb), 0);
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs;
        if (bi < nb) ++count[std::size_t(bi)];
    }
    // candidate columns by row, then sorted and made unique
    std::vector<PetscInt> start(std::size_t(nb) + 1, 0);
    for (PetscInt i = 0; i < nb; ++i) start[std::size_t(i) + 1] = start[std::size_t(i)] + count[std::size_t(i)] + 1;
    std::vector<PetscInt> cand(std::size_t(start[std::size_t(nb)]));
    std::vector<PetscInt> fill(start.begin(), start.end() - 1);
    for (PetscInt i = 0; i < nb; ++i) cand[std::size_t(fill[std::size_t(i)]++)] = column(i);
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs, bj = (icn[k] - 1) / bs;
        if (bi < nb) cand[std::size_t(fill[std::size_t(bi)]++)] = column(bj);
    }
    m.ja.clear();
    for (PetscInt i = 0; i < nb; ++i) {
        auto b = cand.begin() + start[std::size_t(i)], e = cand.begin() + start[std::size_t(i) + 1];
        std::sort(b, e);
        e = std::unique(b, e);
        m.ja.insert(m.ja.end(), b, e);
        m.ia[std::size_t(i) + 1] = PetscInt(m.ja.size());
    }
    m.diag.assign(std::size_t(nb), 0);
    for (PetscInt i = 0; i < nb; ++i) {
        const auto b = m.ja.begin() + m.ia[std::size_t(i)], e = m.ja.begin() + m.ia[std::size_t(i) + 1];
        m.diag[std::size_t(i)] = PetscInt(std::lower_bound(b, e, column(i)) - m.ja.begin());
    }
    m.pos.clear();
    if (std::int64_t(m.ja.size()) * bs * bs > std::int64_t(INT32_MAX)) return false;
    m.pos.assign(std::size_t(nz), -1);
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs, bj = (icn[k] - 1) / bs;
        if (bi >= nb) continue;
        const auto b = m.ja.begin() + m.ia[std::size_t(bi)], e = m.ja.begin() + m.ia[std::size_t(bi) + 1];
        const std::int64_t p = std::lower_bound(b, e, column(bj)) - m.ja.begin();
        m.pos[std::size_t(k)] = std::int32_t(block_at(m, p, PetscInt((irn[k] - 1) % bs), PetscInt((icn[k] - 1) % bs)));
    }
    return true;
}

// Whether every entry lies within n local unknowns.
bool entries_inside(i64 n, i64 nz, const i32* irn, const i32* icn) {
    for (i64 k = 0; k < nz; ++k)
        if (irn[k] < 1 || irn[k] > n || icn[k] < 1 || icn[k] > n) return false;
    return true;
}

// The matrix of the pattern on comm, its values preallocated: AIJ for one
// unknown per element, BAIJ otherwise; sequential, or the rows of this rank
// of a distributed one.
PetscErrorCode matrix_create(BlockMatrix& m, MPI_Comm comm) {
    PetscFunctionBeginUser;
    const PetscInt n = m.bs * m.nb, N = m.distributed ? PETSC_DETERMINE : n;
    const PetscInt* ia = m.ia.data();
    const PetscInt* ja = m.ja.data();
    PetscCall(MatCreate(comm, &m.A));
    PetscCall(MatSetSizes(m.A, n, n, N, N));
    if (m.bs == 1) {
        PetscCall(MatSetType(m.A, m.distributed ? MATMPIAIJ : MATSEQAIJ));
        PetscCall(m.distributed ? MatMPIAIJSetPreallocationCSR(m.A, ia, ja, nullptr)
                                : MatSeqAIJSetPreallocationCSR(m.A, ia, ja, nullptr));
    } else {
        PetscCall(MatSetType(m.A, m.distributed ? MATMPIBAIJ : MATSEQBAIJ));
        PetscCall(m.distributed ? MatMPIBAIJSetPreallocationCSR(m.A, m.bs, ia, ja, nullptr)
                                : MatSeqBAIJSetPreallocationCSR(m.A, m.bs, ia, ja, nullptr));
    }
    PetscFunctionReturn(0);
}

// The two parts of a distributed matrix (the blocks of the owned columns
// and those of the other ranks' columns, each a sequential matrix of the
// rows) and the global block column of each column of the second.
PetscErrorCode matrix_parts(const BlockMatrix& m, Mat* own, Mat* other, const PetscInt** colmap) {
    PetscFunctionBeginUser;
    if (m.bs == 1) PetscCall(MatMPIAIJGetSeqAIJ(m.A, own, other, colmap));
    else PetscCall(MatMPIBAIJGetSeqBAIJ(m.A, own, other, colmap));
    PetscFunctionReturn(0);
}

// The values of one part to write, taken or (done) given back.
PetscErrorCode part_values(const BlockMatrix& m, Mat part, PetscScalar** a, bool done) {
    PetscFunctionBeginUser;
    if (m.bs == 1) PetscCall(done ? MatSeqAIJRestoreArray(part, a) : MatSeqAIJGetArray(part, a));
    else PetscCall(done ? MatSeqBAIJRestoreArray(part, a) : MatSeqBAIJGetArray(part, a));
    PetscFunctionReturn(0);
}

// The values of one part to read, taken or (done) given back.
PetscErrorCode part_values_read(const BlockMatrix& m, Mat part, const PetscScalar** a, bool done) {
    PetscFunctionBeginUser;
    if (m.bs == 1) PetscCall(done ? MatSeqAIJRestoreArrayRead(part, a) : MatSeqAIJGetArrayRead(part, a));
    else PetscCall(part_values(m, part, const_cast<PetscScalar**>(a), done));
    PetscFunctionReturn(0);
}

// The values of the rows to read: the matrix's, or its two parts'.
PetscErrorCode rows_values_read(const BlockMatrix& m, BlockValues& a, bool done) {
    PetscFunctionBeginUser;
    if (!m.distributed) {
        PetscCall(part_values_read(m, m.A, &a.own, done));
        PetscFunctionReturn(0);
    }
    Mat own = nullptr, other = nullptr;
    PetscCall(matrix_parts(m, &own, &other, nullptr));
    PetscCall(part_values_read(m, own, &a.own, done));
    PetscCall(part_values_read(m, other, &a.other, done));
    PetscFunctionReturn(0);
}

// Where each block of the pattern lies in the two parts of the distributed
// matrix, found in the parts' own block rows (columns ascending in both,
// those of the second part numbered through its column map), and the
// positions of the entries moved from the pattern's layout to the parts'.
PetscErrorCode locate_parts(BlockMatrix& m) {
    PetscFunctionBeginUser;
    Mat own = nullptr, other = nullptr;
    const PetscInt* colmap = nullptr;
    PetscCall(matrix_parts(m, &own, &other, &colmap));
    PetscInt ncols = 0;
    PetscCall(MatGetSize(other, nullptr, &ncols));
    const PetscInt nother = ncols / m.bs;  // block columns of the second part
    const PetscInt *oi = nullptr, *oj = nullptr, *xi = nullptr, *xj = nullptr;
    PetscInt orows = 0, xrows = 0;
    PetscBool odone = PETSC_FALSE, xdone = PETSC_FALSE;
    PetscCall(MatGetRowIJ(own, 0, PETSC_FALSE, PETSC_TRUE, &orows, &oi, &oj, &odone));
    PetscCall(MatGetRowIJ(other, 0, PETSC_FALSE, PETSC_TRUE, &xrows, &xi, &xj, &xdone));
    bool same = odone && xdone && orows == m.nb && xrows == m.nb &&
                std::size_t(oi[m.nb]) + std::size_t(xi[m.nb]) == m.ja.size();
    m.slot.assign(m.ja.size(), 0);
    for (PetscInt i = 0; same && i < m.nb; ++i)
        for (PetscInt p = m.ia[std::size_t(i)]; same && p < m.ia[std::size_t(i) + 1]; ++p) {
            const PetscInt gj = m.ja[std::size_t(p)];
            const bool mine = gj >= m.first && gj < m.first + m.nb;
            PetscInt lc = gj - m.first;
            if (!mine) {
                lc = PetscInt(std::lower_bound(colmap, colmap + nother, gj) - colmap);
                same = lc < nother && colmap[lc] == gj;
            }
            const PetscInt* rj = mine ? oj : xj;
            const PetscInt* b = rj + (mine ? oi : xi)[i];
            const PetscInt* e = rj + (mine ? oi : xi)[i + 1];
            const PetscInt* q = std::lower_bound(b, e, lc);
            same = same && q != e && *q == lc;
            m.slot[std::size_t(p)] = mine ? std::int64_t(q - rj) : -std::int64_t(q - rj) - 1;
        }
    const std::int64_t bs2 = std::int64_t(m.bs) * m.bs;
    m.nown_values = odone ? std::int64_t(oi[orows]) * bs2 : 0;
    PetscCall(MatRestoreRowIJ(own, 0, PETSC_FALSE, PETSC_TRUE, &orows, &oi, &oj, &odone));
    PetscCall(MatRestoreRowIJ(other, 0, PETSC_FALSE, PETSC_TRUE, &xrows, &xi, &xj, &xdone));
    PetscCheck(same, PETSC_COMM_SELF, PETSC_ERR_PLIB, "block layout differs from the pattern");
    // (the parts hold as many values as the pattern: the positions stay 32-bit)
    for (std::int32_t& p : m.pos) {
        if (p < 0) continue;
        const std::int64_t s = m.slot[std::size_t(p / bs2)], w = p % bs2;
        p = std::int32_t(s >= 0 ? s * bs2 + w : m.nown_values + (-s - 1) * bs2 + w);
    }
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode block_build(BlockMatrix& m, PetscInt bs, PetscInt nb, i64 nz, const i32* irn, const i32* icn,
                           std::uint64_t key) {
    PetscFunctionBeginUser;
    block_destroy(m);
    m.bs = bs;
    m.distributed = false;
    m.first = 0;
    m.slot.clear();
    m.nown_values = 0;
    PetscCheck(entries_inside(i64(bs) * nb, nz, irn, icn), PETSC_COMM_SELF, PETSC_ERR_ARG_OUTOFRANGE,
               "entry outside the matrix");
    PetscCheck(block_pattern(m, nb, nz, irn, icn, nullptr), PETSC_COMM_SELF, PETSC_ERR_SUP,
               "more values than 32-bit positions reach");

    PetscCall(matrix_create(m, PETSC_COMM_SELF));
    // the layout of the values must be the one the positions assume
    const PetscInt* ia = nullptr;
    const PetscInt* ja = nullptr;
    PetscInt rows = 0;
    PetscBool done = PETSC_FALSE;
    PetscCall(MatGetRowIJ(m.A, 0, PETSC_FALSE, PETSC_TRUE, &rows, &ia, &ja, &done));
    PetscCheck(done && rows == nb, PETSC_COMM_SELF, PETSC_ERR_PLIB, "no block rows of the matrix");
    const bool same = std::equal(m.ia.begin(), m.ia.end(), ia) && std::equal(m.ja.begin(), m.ja.end(), ja);
    PetscCall(MatRestoreRowIJ(m.A, 0, PETSC_FALSE, PETSC_TRUE, &rows, &ia, &ja, &done));
    PetscCheck(same, PETSC_COMM_SELF, PETSC_ERR_PLIB, "block layout differs from the pattern");
    PetscCall(MatSetOption(m.A, MAT_NEW_NONZERO_LOCATIONS, PETSC_FALSE));
    m.nz = nz;
    m.key = key;
    PetscFunctionReturn(0);
}

PetscErrorCode block_build_owned(BlockMatrix& m, MPI_Comm comm, PetscInt bs, PetscInt nown, PetscInt nloc,
                                 const i64* gidx, i64 nz, const i32* irn, const i32* icn, std::uint64_t key) {
    PetscFunctionBeginUser;
    block_destroy(m);
    m.bs = bs;
    m.distributed = true;
    // the entries, and the numbering: owned rows contiguous from first,
    // the ranks in order, ghosts numbered outside the owned range
    int bad = entries_inside(i64(bs) * nloc, nz, irn, icn) ? 0 : 1;
    i64 before = 0, mine = nown;
    PetscCallMPI(MPI_Exscan(&mine, &before, 1, MPI_INT64_T, MPI_SUM, comm));
    PetscMPIInt rank = 0;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    if (rank == 0) before = 0;
    i64 total = 0;
    PetscCallMPI(MPI_Allreduce(&mine, &total, 1, MPI_INT64_T, MPI_SUM, comm));
    for (PetscInt n = 0; n < nown; ++n)
        if (gidx[n] != before + n) bad |= 2;
    for (PetscInt n = nown; n < nloc; ++n)
        if (gidx[n] < 0 || gidx[n] >= total || (gidx[n] >= before && gidx[n] < before + nown)) bad |= 2;
    int anywhere = bad;
    PetscCallMPI(MPI_Allreduce(&bad, &anywhere, 1, MPI_INT, MPI_BOR, comm));
    PetscCheck(!(bad & 1), PETSC_COMM_SELF, PETSC_ERR_ARG_OUTOFRANGE, "entry outside the matrix");
    PetscCheck(!(bad & 2), PETSC_COMM_SELF, PETSC_ERR_ARG_OUTOFRANGE, "element numbering not by rank");
    PetscCheck(!anywhere, PETSC_COMM_SELF, PETSC_ERR_ARG_OUTOFRANGE, "entry or numbering wrong on another rank");
    m.first = PetscInt(before);
    int wide = block_pattern(m, nown, nz, irn, icn, gidx) ? 0 : 1;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &wide, 1, MPI_INT, MPI_MAX, comm));
    PetscCheck(!wide, PETSC_COMM_SELF, PETSC_ERR_SUP, "more values than 32-bit positions reach on a rank");

    PetscCall(matrix_create(m, comm));
    PetscCall(MatSetOption(m.A, MAT_NEW_NONZERO_LOCATION_ERR, PETSC_TRUE));
    // a layout of the parts other than the pattern's is an error on every
    // rank (PETSc's checks stop at the first failing call)
    const PetscErrorCode located = locate_parts(m);
    int failed = located != 0 ? 1 : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, comm));
    PetscCall(located);
    PetscCheck(!failed, PETSC_COMM_SELF, PETSC_ERR_PLIB, "block layout differs from the pattern on another rank");
    m.nz = nz;
    m.key = key;
    PetscFunctionReturn(0);
}

PetscErrorCode block_values(const BlockMatrix& m, BlockValues& a) {
    PetscFunctionBeginUser;
    a = BlockValues{};
    PetscCall(rows_values_read(m, a, false));
    PetscFunctionReturn(0);
}

PetscErrorCode block_values_done(const BlockMatrix& m, BlockValues& a) {
    PetscFunctionBeginUser;
    PetscCall(rows_values_read(m, a, true));
    a = BlockValues{};
    PetscFunctionReturn(0);
}

PetscErrorCode block_fill(BlockMatrix& m, const double* co) {
    PetscFunctionBeginUser;
    // the values summed in place in the matrix (distributed, in its two
    // parts), in the order of the entry list
    const std::int64_t nv = std::int64_t(m.ja.size()) * m.bs * m.bs, nown = m.distributed ? m.nown_values : nv;
    Mat own = m.A, other = nullptr;
    if (m.distributed) PetscCall(matrix_parts(m, &own, &other, nullptr));
    PetscScalar *a = nullptr, *b = nullptr;
    PetscCall(part_values(m, own, &a, false));
    if (other) PetscCall(part_values(m, other, &b, false));
    std::fill(a, a + nown, 0.0);
    if (other) std::fill(b, b + (nv - nown), 0.0);
    if (!m.distributed) {
        for (std::size_t k = 0; k < m.pos.size(); ++k) a[m.pos[k]] += co[k];
    } else {
        for (std::size_t k = 0; k < m.pos.size(); ++k) {
            const std::int64_t p = m.pos[k];
            if (p < 0) continue;
            if (p < nown) a[p] += co[k];
            else b[p - nown] += co[k];
        }
    }
    PetscCall(part_values(m, own, &a, true));
    if (other) PetscCall(part_values(m, other, &b, true));
    // new values: the factorizations made from the matrix are out of date
    // (giving the values back does not say so by itself); collective when
    // distributed
    PetscCall(MatAssemblyBegin(m.A, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(m.A, MAT_FINAL_ASSEMBLY));
    PetscFunctionReturn(0);
}

}  // namespace qx
