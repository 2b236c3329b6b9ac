#include "petscsolv/blockmatrix.h"

#include <algorithm>

namespace qx {

std::uint64_t pattern_key(i64 nz, const i64* irn, const i64* icn) {
    // FNV-1a over the pairs
    std::uint64_t h = 1469598103934665603ull ^ std::uint64_t(nz);
    for (i64 k = 0; k < nz; ++k) {
        h = (h ^ std::uint64_t(irn[k])) * 1099511628211ull;
        h = (h ^ std::uint64_t(icn[k])) * 1099511628211ull;
    }
    return h;
}

void block_destroy(BlockMatrix& m) {
    if (m.A) MatDestroy(&m.A);
    m.A = nullptr;
    m.nz = 0;
    m.key = 0;
}

PetscErrorCode block_build(BlockMatrix& m, PetscInt bs, PetscInt nb, i64 nz, const i64* irn, const i64* icn,
                           std::uint64_t key) {
    PetscFunctionBeginUser;
    block_destroy(m);
    m.bs = bs;
    m.nb = nb;
    // block pattern: the distinct block columns of each block row, the
    // diagonal always among them
    m.ia.assign(std::size_t(nb) + 1, 0);
    std::vector<PetscInt> count(std::size_t(nb), 0);
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs, bj = (icn[k] - 1) / bs;
        PetscCheck(bi >= 0 && bi < nb && bj >= 0 && bj < nb, PETSC_COMM_SELF, PETSC_ERR_ARG_OUTOFRANGE,
                   "entry outside the matrix");
        ++count[std::size_t(bi)];
    }
    // candidate columns by row, then sorted and made unique
    std::vector<PetscInt> start(std::size_t(nb) + 1, 0);
    for (PetscInt i = 0; i < nb; ++i) start[std::size_t(i) + 1] = start[std::size_t(i)] + count[std::size_t(i)] + 1;
    std::vector<PetscInt> cand(std::size_t(start[std::size_t(nb)]));
    std::vector<PetscInt> fill(start.begin(), start.end() - 1);
    for (PetscInt i = 0; i < nb; ++i) cand[std::size_t(fill[std::size_t(i)]++)] = i;
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs, bj = (icn[k] - 1) / bs;
        cand[std::size_t(fill[std::size_t(bi)]++)] = PetscInt(bj);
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
        m.diag[std::size_t(i)] = PetscInt(std::lower_bound(b, e, i) - m.ja.begin());
    }
    // the position of every entry among the block values
    m.pos.assign(std::size_t(nz), 0);
    for (i64 k = 0; k < nz; ++k) {
        const i64 bi = (irn[k] - 1) / bs, bj = (icn[k] - 1) / bs;
        const auto b = m.ja.begin() + m.ia[std::size_t(bi)], e = m.ja.begin() + m.ia[std::size_t(bi) + 1];
        const std::int64_t p = std::lower_bound(b, e, PetscInt(bj)) - m.ja.begin();
        m.pos[std::size_t(k)] = block_at(m, p, PetscInt((irn[k] - 1) % bs), PetscInt((icn[k] - 1) % bs));
    }

    const PetscInt n = bs * nb;
    PetscCall(MatCreate(PETSC_COMM_SELF, &m.A));
    PetscCall(MatSetSizes(m.A, n, n, n, n));
    if (bs == 1) {
        PetscCall(MatSetType(m.A, MATSEQAIJ));
        PetscCall(MatSeqAIJSetPreallocationCSR(m.A, m.ia.data(), m.ja.data(), nullptr));
    } else {
        PetscCall(MatSetType(m.A, MATSEQBAIJ));
        PetscCall(MatSeqBAIJSetPreallocationCSR(m.A, bs, m.ia.data(), m.ja.data(), nullptr));
    }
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

PetscErrorCode block_fill(BlockMatrix& m, const double* co) {
    PetscFunctionBeginUser;
    PetscScalar* a = nullptr;
    const std::int64_t nv = std::int64_t(m.ja.size()) * m.bs * m.bs;
    if (m.bs == 1) PetscCall(MatSeqAIJGetArray(m.A, &a));
    else PetscCall(MatSeqBAIJGetArray(m.A, &a));
    std::fill(a, a + nv, 0.0);
    for (std::size_t k = 0; k < m.pos.size(); ++k) a[m.pos[k]] += co[k];
    if (m.bs == 1) PetscCall(MatSeqAIJRestoreArray(m.A, &a));
    else PetscCall(MatSeqBAIJRestoreArray(m.A, &a));
    // new values: the factorizations made from the matrix are out of date
    // (giving the block values back does not say so by itself)
    PetscCall(MatAssemblyBegin(m.A, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(m.A, MAT_FINAL_ASSEMBLY));
    PetscFunctionReturn(0);
}

}  // namespace qx
