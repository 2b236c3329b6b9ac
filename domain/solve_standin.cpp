/*
 * Solves a linear system spread over the MPI ranks by gathering it on rank 0, running the
 * one-process LINEQ7 there and broadcasting the answer. Local matrix entries are renumbered to
 * global rows and columns before they are sent with the right-hand side. The MPI calls are
 * collective, so all ranks must enter LINEQ7P together.
 */
#include "domain/solve_standin.h"

#include <mpi.h>

#include <vector>

namespace qx {

namespace {
std::vector<long long> g_rows, g_cols, g_allrows, g_allcols;
std::vector<double> g_vals, g_allvals, g_b, g_x;
}  // namespace

const P7Stats& lineq7p_stats() { return lineq7_stats(); }

i64 LINEQ7P(i64 nown, i64 nghost, const i64* gidx, i64 neq, i64 nmass, i64 nz, const i64* irn, const i64* icn,
            const double* co, const double* b, double* x, double tol, i64 maxit, i64& it, double& err) {
    int rank = 0, P = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &P);
    // Local unknown j, from 1, becomes a global unknown, from 1; gidx counts elements from 0. With
    // neq = 3 and gidx[1] = 7, j = 5 gives e = 1, k = 1 and 7 * 3 + 1 + 1 = 23.
    auto global = [&](i64 j) {
        const i64 e = (j - 1) / neq, k = (j - 1) % neq;
        return (long long)(gidx[e] * neq + k + 1);
    };
    g_rows.clear();
    g_cols.clear();
    g_vals.clear();
    for (i64 k = 0; k < nz; ++k) {
        // Ghost rows are left to the rank that owns them; kept here, they would enter the system
        // twice.
        if (irn[k] > nown * neq) continue;
        g_rows.push_back(global(irn[k]));
        g_cols.push_back(global(icn[k]));
        g_vals.push_back(co[k]);
    }
    int n = int(g_rows.size()), m = int(nown * neq);
    const std::size_t np = std::size_t(P);
    std::vector<int> cnt(np), dsp(np), bcnt(np), bdsp(np);
    MPI_Gather(&n, 1, MPI_INT, cnt.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Gather(&m, 1, MPI_INT, bcnt.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    long long total = 0, N = 0;
    // Right-hand sides are joined in rank order while matrix rows follow gidx, so gidx must number
    // the owned elements consecutively, rank after rank, in local order.
    if (rank == 0)
        for (int r = 0; r < P; ++r) {
            dsp[std::size_t(r)] = int(total);
            total += cnt[std::size_t(r)];
            bdsp[std::size_t(r)] = int(N);
            N += bcnt[std::size_t(r)];
        }
    // total stays 0 off rank 0, but N must be known everywhere to size g_x.
    MPI_Bcast(&N, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    g_allrows.resize(std::size_t(total));
    g_allcols.resize(std::size_t(total));
    g_allvals.resize(std::size_t(total));
    g_b.resize(std::size_t(N));
    g_x.assign(std::size_t(N), 0.0);
    MPI_Gatherv(g_rows.data(), n, MPI_LONG_LONG, g_allrows.data(), cnt.data(), dsp.data(), MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    MPI_Gatherv(g_cols.data(), n, MPI_LONG_LONG, g_allcols.data(), cnt.data(), dsp.data(), MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    MPI_Gatherv(g_vals.data(), n, MPI_DOUBLE, g_allvals.data(), cnt.data(), dsp.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    MPI_Gatherv(b, m, MPI_DOUBLE, g_b.data(), bcnt.data(), bdsp.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    long long code = 0, its = 0;
    double e = 0;
    if (rank == 0) {
        std::vector<i64> ir(g_allrows.begin(), g_allrows.end()), ic(g_allcols.begin(), g_allcols.end());
        i64 it0 = 0;
        code = LINEQ7(N, neq, nmass, i64(total), ir.data(), ic.data(), g_allvals.data(), g_b.data(), g_x.data(), tol,
                      maxit, it0, e);
        its = it0;
    }
    MPI_Bcast(&code, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    MPI_Bcast(&its, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    MPI_Bcast(&e, 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    MPI_Bcast(g_x.data(), int(N), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    // Ghost values are filled from the same global vector, so they agree with their owners' values
    // without a further exchange.
    for (i64 l = 0; l < nown + nghost; ++l)
        for (i64 k = 0; k < neq; ++k) x[l * neq + k] = g_x[std::size_t(gidx[l] * neq + k)];
    it = its;
    err = e;
    return code;
}

}  // namespace qx
