// What the direct sparse solver keeps from one call to the next: the
// compressed-column pattern of the Jacobian built at its analysis, the map
// from the entry list to that pattern, the assembled values kept for the
// retries, the sparse LU library's analysis and factors and the workspace
// of its solves and pivot checks.  Everything is sized at an analysis and
// reused untouched until the next one.
#pragma once

#include <vector>

#include "state/array.h"

namespace qx {

struct SparseLU {
    // The library's analysis (ordering) and numerical factors; opaque here.
    void* symbolic = nullptr;
    void* numeric = nullptr;
    // Frees both; set by the solver with the first analysis, so that
    // resetting the state (or ending the program) releases them.
    void (*release)(SparseLU&) = nullptr;

    i64 n = 0;     // order of the analysed matrix
    i64 nz = 0;    // entries of the analysed entry list
    i64 nnz = 0;   // distinct (row, column) pairs: the compressed entries
    // Compressed columns, 0-based as the library takes them: column j holds
    // the slots ap[j] .. ap[j+1]-1, rows ai[slot] in increasing order,
    // values ax[slot].
    std::vector<i64> ap, ai;
    // The rows and columns of the analysed entry list, in its order.
    std::vector<i32> rows, cols;
    std::vector<double> ax;
    // slot[k - 1]: the compressed slot of entry k of the entry list (two
    // entries of one (row, column) pair share a slot and are summed).
    std::vector<i64> slot;
    // The entry values as assembled (before any scaling), for the retries.
    std::vector<double> co;
    // Workspace of n entries each: the factors' row permutation, the
    // largest multiplier in each column of L, the right-hand side of a
    // solve (the library does not solve in place) and the library's solve
    // workspace (n integers, 5n reals).
    std::vector<i64> prow, wi;
    std::vector<double> colmax, rhs, w;
    // L by rows, for the pivot ratios: sized when first needed, grown only.
    std::vector<i64> lp, lj;
    std::vector<double> lx;

    // Statistics of the last factorisation and solve.
    double rmin = 0;    // smallest |pivot| / largest |entry| of its reduced column
    double resid = 0;   // largest residual of the last solve (when asked for)
    i64 irank = 0;      // rank: n, or the position of the first zero pivot
    i64 minicn = 0;     // entries of the factors (L and U, the diagonal once)
    i64 estimate = 0;   // the analysis' upper bound on those entries
    i64 offdiagonal = 0;  // pivots taken off the diagonal of the analysis' ordering
    i64 compressions = 0;  // compressions (garbage collections) of the factor storage
    // Counts over the run.
    i64 analyses = 0;   // fresh analyses and factorisations
    i64 refactors = 0;  // factorisations with the stored analysis
    i64 scalings = 0;   // computations of scaling factors
    // Set when a scaled solve was found inaccurate: scaling stays off for
    // the rest of the run.
    bool scaling_off = false;

    SparseLU() = default;
    SparseLU(const SparseLU&) = delete;
    SparseLU& operator=(const SparseLU&) = delete;
    ~SparseLU() {
        if (release) release(*this);
    }
};

extern SparseLU slu;

}  // namespace qx
