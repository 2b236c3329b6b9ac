/*
 * Two-stage preconditioner for the block system. A reduced matrix S couples one or two unknowns
 * per element; an AMG cycle on it gives a first correction, and ILU(0) on the full matrix supplies
 * the second. cpr_create fixes the pattern of S and allocates, cpr_setup computes the row weights
 * and the values of S and sets up both solvers, and cpr_apply uses these for one residual. The
 * weights are zero until cpr_setup has run, and it must run again whenever the values of the block
 * matrix change.
 */
#include "petscsolv/cpr.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace qx {

namespace {

// Bounds the fixed-size work array of transposed_solve; cpr_create refuses larger blocks.
constexpr PetscInt kMaxBlock = 8;

// Solves D^T w = e_f for the element block D (column by column in a, size
// bs) by Gaussian elimination with partial pivoting; false when D is
// singular or not finite.
bool transposed_solve(const PetscScalar* a, PetscInt bs, PetscInt f, double* w) {
    double m[kMaxBlock][kMaxBlock + 1];
    // row r of D^T is column r of D
    for (PetscInt r = 0; r < bs; ++r) {
        // With bs = 3, r = 1, c = 2 this reads a[5], which is row 2 of column 1 of D.
        for (PetscInt c = 0; c < bs; ++c) m[r][c] = a[r * bs + c];
        m[r][bs] = r == f ? 1.0 : 0.0;
    }
    for (PetscInt k = 0; k < bs; ++k) {
        PetscInt p = k;
        for (PetscInt r = k + 1; r < bs; ++r)
            if (std::fabs(m[r][k]) > std::fabs(m[p][k])) p = r;
        // The negated comparison rejects a NaN pivot as well as a zero one.
        if (!(std::fabs(m[p][k]) > 0.0) || !std::isfinite(m[p][k])) return false;
        if (p != k)
            for (PetscInt c = k; c <= bs; ++c) std::swap(m[k][c], m[p][c]);
        for (PetscInt r = k + 1; r < bs; ++r) {
            const double l = m[r][k] / m[k][k];
            if (l == 0.0) continue;
            for (PetscInt c = k; c <= bs; ++c) m[r][c] -= l * m[k][c];
        }
    }
    for (PetscInt k = bs - 1; k >= 0; --k) {
        double s = m[k][bs];
        for (PetscInt c = k + 1; c < bs; ++c) s -= m[k][c] * w[c];
        w[k] = s / m[k][k];
        // A tiny pivot can still overflow here. On false, w may be partly written, so the caller
        // has to replace it.
        if (!std::isfinite(w[k])) return false;
    }
    return true;
}

// The weights without decoupling: the sum of the mass balances for
// pressure, the heat balance for temperature.
void plain_weights(const Cpr& c, PetscInt a, double* w) {
    for (PetscInt r = 0; r < c.bs; ++r) w[r] = 0.0;
    // Without a row beyond the mass balances, the second field also falls back on their sum. With
    // bs = 3 and nmass = 2, field 0 gets (1, 1, 0) and another field (0, 0, 1).
    if (c.field[a] == 0 || c.nmass == c.bs) {
        for (PetscInt r = 0; r < c.nmass; ++r) w[r] = 1.0;
    } else {
        w[c.bs - 1] = 1.0;
    }
}

}  // namespace

double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// On several ranks the couplings to other ranks' columns are left out of the factorization. Level
// 0 allows no fill beyond the block pattern.
PetscErrorCode block_ilu(PC pc, const BlockMatrix& m) {
    PetscFunctionBeginUser;
    if (m.distributed) {
        // one block per rank (the default), each factorized by ILU(0)
        PetscCall(PCSetType(pc, PCBJACOBI));
    } else {
        PetscCall(PCSetType(pc, PCILU));
        PetscCall(PCFactorSetLevels(pc, 0));
    }
    PetscCall(PCSetOperators(pc, m.A, m.A));
    PetscFunctionReturn(0);
}

// Keeps the address of m, and S copies its pattern, so m must outlive c, and a rebuilt block
// matrix needs a new cpr_create. The entries of field are 0-based positions within an element
// block.
PetscErrorCode cpr_create(Cpr& c, const BlockMatrix& m, PetscInt nf, const PetscInt* field, PetscInt nmass,
                          PetscOptions options) {
    PetscFunctionBeginUser;
    PetscCheck(m.bs <= kMaxBlock && nf >= 1 && nf <= 2, PETSC_COMM_SELF, PETSC_ERR_SUP, "block size");
    cpr_destroy(c);
    c.m = &m;
    c.bs = m.bs;
    c.nb = m.nb;
    c.nf = nf;
    for (PetscInt a = 0; a < nf; ++a) c.field[a] = field[a];
    c.nmass = nmass;
    // Weight vector f of element i starts at (i * nf + f) * bs: with bs = 3 and nf = 2, vector 1
    // of element 4 starts at 27.
    c.w.assign(std::size_t(c.nb) * std::size_t(nf * c.bs), 0.0);
    // stage-1 pattern: the block pattern with nf x nf blocks
    c.sia.assign(std::size_t(c.nb * nf) + 1, 0);
    c.sja.clear();
    c.sja.reserve(m.ja.size() * std::size_t(nf * nf));
    for (PetscInt i = 0; i < c.nb; ++i)
        for (PetscInt a = 0; a < nf; ++a) {
            // With nf = 2, block columns 1 and 4 become 2, 3, 8, 9 in both rows of the element.
            // The columns stay ascending, as cpr_setup relies on when it writes values by
            // position.
            for (PetscInt p = m.ia[std::size_t(i)]; p < m.ia[std::size_t(i) + 1]; ++p)
                for (PetscInt q = 0; q < nf; ++q) c.sja.push_back(m.ja[std::size_t(p)] * nf + q);
            c.sia[std::size_t(i * nf + a) + 1] = PetscInt(c.sja.size());
        }
    const PetscInt ns = c.nb * nf;
    MPI_Comm comm = PETSC_COMM_SELF;
    PetscCall(PetscObjectGetComm((PetscObject)m.A, &comm));
    // distributed: the stage-1 rows of the owned elements, columns in
    // global numbers
    const bool dist = m.distributed;
    const PetscInt nall = dist ? PETSC_DETERMINE : ns;
    PetscCall(MatCreate(comm, &c.S));
    PetscCall(MatSetSizes(c.S, ns, ns, nall, nall));
    PetscCall(MatSetBlockSize(c.S, nf));
    PetscCall(MatSetType(c.S, dist ? MATMPIAIJ : MATSEQAIJ));
    PetscCall(dist ? MatMPIAIJSetPreallocationCSR(c.S, c.sia.data(), c.sja.data(), nullptr)
                   : MatSeqAIJSetPreallocationCSR(c.S, c.sia.data(), c.sja.data(), nullptr));
    // A distributed matrix keeps its values in two parts, so they are gathered in sv first; a
    // sequential S is written in place.
    if (dist) {
        PetscCall(MatSetOption(c.S, MAT_NEW_NONZERO_LOCATION_ERR, PETSC_TRUE));
        c.sv.assign(c.sja.size(), 0.0);
    }
    PetscCall(MatCreateVecs(c.S, &c.rs, &c.ys));
    PetscCall(MatCreateVecs(m.A, &c.t, &c.z));

    PetscCall(PCCreate(comm, &c.amg));
    PetscCall(PetscObjectSetOptions((PetscObject)c.amg, options));
    PetscCall(PCSetType(c.amg, PCHYPRE));
    PetscCall(PCHYPRESetType(c.amg, "boomeramg"));
    // Reads the options object attached above, so that and the type have to be set first.
    PetscCall(PCSetFromOptions(c.amg));
    PetscCall(PCSetOperators(c.amg, c.S, c.S));

    PetscCall(PCCreate(comm, &c.ilu));
    PetscCall(PetscObjectSetOptions((PetscObject)c.ilu, options));
    PetscCall(block_ilu(c.ilu, m));
    PetscFunctionReturn(0);
}

PetscErrorCode cpr_setup(Cpr& c) {
    PetscFunctionBeginUser;
    const BlockMatrix& m = *c.m;
    const PetscInt bs = c.bs, nf = c.nf;
    BlockValues a;
    PetscCall(block_values(m, a));
    // Either target has the same layout: the rows of S in order, with the columns as in sja.
    PetscScalar* s = c.sv.data();
    if (!m.distributed) PetscCall(MatSeqAIJGetArray(c.S, &s));
    c.decoupled = 0;
    for (PetscInt i = 0; i < c.nb; ++i) {
        double* w = &c.w[std::size_t(i * nf * bs)];
        bool ok = c.choice.decouple;
        const PetscScalar* d = block_of(m, a, m.diag[std::size_t(i)]);
        // As w solves D^T w = e_f, w^T D is the unit row f, so the diagonal block of S becomes the
        // identity up to rounding. If one field fails, all fields of the element take plain
        // weights.
        for (PetscInt f = 0; ok && f < nf; ++f) ok = transposed_solve(d, bs, c.field[f], w + f * bs);
        if (ok) ++c.decoupled;
        else
            for (PetscInt f = 0; f < nf; ++f) plain_weights(c, f, w + f * bs);
        // S(i, j)(f, q) = sum over r of w(f, r) A(i, j)(r, field q)
        const PetscInt p0 = m.ia[std::size_t(i)], len = m.ia[std::size_t(i) + 1] - p0;
        const std::int64_t base = std::int64_t(nf) * nf * p0;
        for (PetscInt p = p0; p < p0 + len; ++p) {
            const PetscScalar* blk = block_of(m, a, p);
            for (PetscInt f = 0; f < nf; ++f)
                for (PetscInt q = 0; q < nf; ++q) {
                    const PetscScalar* col = blk + c.field[q] * bs;
                    double v = 0.0;
                    for (PetscInt r = 0; r < bs; ++r) v += w[f * bs + r] * col[r];
                    // Skips the earlier elements, then f rows of nf * len values, then the earlier
                    // blocks of this row. With nf = 2, p0 = 3, len = 4, f = 1, p = 5, q = 0 the
                    // index is 12 + 8 + 4 = 24.
                    s[base + std::int64_t(f) * nf * len + std::int64_t(nf) * (p - p0) + q] = v;
                }
        }
    }
    if (m.distributed) {
        PetscInt first = 0;
        PetscCall(MatGetOwnershipRange(c.S, &first, nullptr));
        // Both row and column numbers are global here; INSERT_VALUES replaces the values of an
        // earlier setup.
        for (PetscInt row = 0; row < c.nb * nf; ++row) {
            const PetscInt grow = first + row, p0 = c.sia[std::size_t(row)];
            PetscCall(MatSetValues(c.S, 1, &grow, c.sia[std::size_t(row) + 1] - p0, &c.sja[std::size_t(p0)],
                                   &s[p0], INSERT_VALUES));
        }
    } else {
        PetscCall(MatSeqAIJRestoreArray(c.S, &s));
    }
    PetscCall(MatAssemblyBegin(c.S, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(c.S, MAT_FINAL_ASSEMBLY));
    PetscCall(block_values_done(m, a));
    const double t0 = cpu_seconds();
    PetscCall(PCSetOperators(c.amg, c.S, c.S));
    PetscCall(PCSetUp(c.amg));
    const double t1 = cpu_seconds();
    PetscCall(PCSetOperators(c.ilu, m.A, m.A));
    PetscCall(PCSetUp(c.ilu));
    // Block Jacobi factorizes its local block here; otherwise that work would fall into the first
    // application and escape ilu_s.
    PetscCall(PCSetUpOnBlocks(c.ilu));
    c.amg_s = t1 - t0;
    c.ilu_s = cpu_seconds() - t1;
    PetscFunctionReturn(0);
}

// Callback of a shell preconditioner whose context must be the Cpr. It overwrites x and leaves r
// unchanged; both stages add up in x.
PetscErrorCode cpr_apply(PC pc, Vec r, Vec x) {
    PetscFunctionBeginUser;
    Cpr* cp = nullptr;
    PetscCall(PCShellGetContext(pc, &cp));
    Cpr& c = *cp;
    const PetscInt bs = c.bs, nf = c.nf;
    // stage 1: the combined residual of each element, one AMG cycle, the
    // correction of its pressure (and temperature)
    {
        const PetscScalar* pr = nullptr;
        PetscScalar* ps = nullptr;
        PetscCall(VecGetArrayRead(r, &pr));
        PetscCall(VecGetArrayWrite(c.rs, &ps));
        for (PetscInt i = 0; i < c.nb; ++i) {
            const double* w = &c.w[std::size_t(i * nf * bs)];
            const PetscScalar* ri = pr + std::int64_t(i) * bs;
            for (PetscInt f = 0; f < nf; ++f) {
                double v = 0.0;
                for (PetscInt k = 0; k < bs; ++k) v += w[f * bs + k] * ri[k];
                // The weights must be those that formed S, or the reduced right-hand side would
                // not match its rows. Weights (1, 1, 0) turn the residual (2, 3, 7) into 5.
                ps[i * nf + f] = v;
            }
        }
        PetscCall(VecRestoreArrayWrite(c.rs, &ps));
        PetscCall(VecRestoreArrayRead(r, &pr));
    }
    PetscCall(PCApply(c.amg, c.rs, c.ys));
    {
        const PetscScalar* py = nullptr;
        PetscScalar* px = nullptr;
        PetscCall(VecGetArrayRead(c.ys, &py));
        PetscCall(VecGetArrayWrite(x, &px));
        // Write-only access leaves the old contents undefined, so the unknowns outside the chosen
        // fields have to be zeroed.
        for (PetscInt i = 0; i < c.nb * bs; ++i) px[i] = 0.0;
        for (PetscInt i = 0; i < c.nb; ++i)
            for (PetscInt f = 0; f < nf; ++f) px[std::int64_t(i) * bs + c.field[f]] = py[i * nf + f];
        PetscCall(VecRestoreArrayWrite(x, &px));
        PetscCall(VecRestoreArrayRead(c.ys, &py));
    }
    // stage 2: block ILU(0) of the whole system
    if (c.choice.multiplicative) {
        // Stage 2 then sees only the residual left by stage 1, at the cost of one more matrix
        // product.
        PetscCall(MatMult(c.m->A, x, c.t));
        PetscCall(VecAYPX(c.t, -1.0, r));  // t = r - A x
        PetscCall(PCApply(c.ilu, c.t, c.z));
    } else {
        PetscCall(PCApply(c.ilu, r, c.z));
    }
    PetscCall(VecAXPY(x, 1.0, c.z));
    PetscFunctionReturn(0);
}

// Can be called repeatedly, since the handles are null afterwards. The block matrix is only let
// go, not destroyed.
void cpr_destroy(Cpr& c) {
    if (c.amg) PCDestroy(&c.amg);
    if (c.ilu) PCDestroy(&c.ilu);
    if (c.S) MatDestroy(&c.S);
    for (Vec* v : {&c.rs, &c.ys, &c.t, &c.z})
        if (*v) VecDestroy(v);
    c.amg = c.ilu = nullptr;
    c.S = nullptr;
    c.m = nullptr;
}

}  // namespace qx
