// The solve on PETSc over P processes on a real Jacobian, written before by
// one process (run_deck DECK DIR --jacobian=FILE):
//
//   mpiexec -n P lineq7p_ranks FILE [REPEATS] [TOL] [VARIANT]
//
// VARIANT: the program's method (default), or "pressure" (stage 1 on the
// pressure alone), "bicgstab" (BiCGStab for FGMRES), "ilu" (block ILU(0)
// alone, block Jacobi over the ranks).
//
// Each rank reads the rows of its elements from FILE: the active elements
// in the order of the mesh split into P runs of (nearly) equal length, the
// slabs of a block mesh, each with the elements its rows reach as ghosts.
// The first call builds the pattern; the next REPEATS calls (default 3)
// are measured.  Rank 0 prints one line:
//
//   LINEQ7P P N NZ BUILD FILL SETUP SOLVE WALL ITERATIONS ERR CODE MAXRSS_MB
//
// BUILD the wall seconds of the first call (pattern, matrix, vectors and a
// solve); FILL, SETUP (fill included), SOLVE the CPU seconds of the
// slowest rank in the last call (block values, decoupling, AMG and ILU set
// up; the iterations); WALL the median wall seconds of a measured call;
// ITERATIONS and ERR those of the last call; MAXRSS_MB the largest peak
// resident set of a rank.
#include <mpi.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jacobian_file.h"
#include "petscsolv/lineq7p.h"
#include "petscsolv/session.h"
#include "recordio/record.h"

using namespace qx;

namespace {

// This rank's part of the system.
struct Part {
    i64 nown = 0, nghost = 0;
    std::vector<i64> gidx;
    std::vector<i32> irn, icn;
    std::vector<double> co, b;
};

// Reads the rows of elements lo..hi-1 (0-based), in pieces, so that no rank
// holds the whole entry list.
bool read_part(const char* path, i64 lo, i64 hi, qxjac::Counts& c, Part& p) {
    std::FILE* fr = std::fopen(path, "rb");
    std::FILE* fc = std::fopen(path, "rb");
    std::FILE* fv = std::fopen(path, "rb");
    bool ok = fr && fc && fv && qxjac::read_counts(fr, c);
    if (ok) {
        const i64 neq = c.neq;
        ok = std::fseek(fr, qxjac::rows_at(), SEEK_SET) == 0 && std::fseek(fc, qxjac::columns_at(c), SEEK_SET) == 0 &&
             std::fseek(fv, qxjac::values_at(c), SEEK_SET) == 0;
        std::vector<i32> rows, cols;
        std::vector<double> vals;
        const i64 piece = 1 << 22;
        for (i64 k = 0; ok && k < c.nz; k += piece) {
            const std::size_t m = std::size_t(std::min(piece, c.nz - k));
            rows.resize(m);
            cols.resize(m);
            vals.resize(m);
            ok = std::fread(rows.data(), 4, m, fr) == m && std::fread(cols.data(), 4, m, fc) == m &&
                 std::fread(vals.data(), 8, m, fv) == m;
            for (std::size_t q = 0; ok && q < m; ++q) {
                const i64 e = (rows[q] - 1) / neq;
                if (e < lo || e >= hi) continue;
                p.irn.push_back(rows[q]);
                p.icn.push_back(cols[q]);
                p.co.push_back(vals[q]);
            }
        }
        // local numbers: the owned elements, then the ghosts in mesh order
        p.nown = hi - lo;
        std::vector<i64> ghosts;
        for (i64 col : p.icn) {
            const i64 e = (col - 1) / neq;
            if (e < lo || e >= hi) ghosts.push_back(e);
        }
        std::sort(ghosts.begin(), ghosts.end());
        ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());
        p.nghost = i64(ghosts.size());
        for (i64 e = lo; e < hi; ++e) p.gidx.push_back(e);
        p.gidx.insert(p.gidx.end(), ghosts.begin(), ghosts.end());
        const auto local = [&](i64 unknown) -> i32 {
            const i64 e = (unknown - 1) / neq, k = (unknown - 1) % neq;
            const i64 l = (e >= lo && e < hi) ? e - lo
                                              : p.nown + (std::lower_bound(ghosts.begin(), ghosts.end(), e) - ghosts.begin());
            return i32(l * neq + k + 1);
        };
        for (std::size_t q = 0; q < p.irn.size(); ++q) {
            p.irn[q] = local(p.irn[q]);
            p.icn[q] = local(p.icn[q]);
        }
        ok = ok && qxjac::read_part(fv, qxjac::rhs_at(c) + long(lo * neq * 8), p.nown * neq, p.b);
    }
    for (std::FILE* f : {fr, fc, fv})
        if (f) std::fclose(f);
    return ok;
}

double max_over_ranks(double v) {
    MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (argc < 2) {
        if (rank == 0) std::fputs("usage: mpiexec -n P lineq7p_ranks FILE [REPEATS] [TOL] [VARIANT]\n", stderr);
        MPI_Finalize();
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double tol = argc > 3 ? std::atof(argv[3]) : 1e-6;
    P7Choice choice;
    const std::string variant = argc > 4 ? argv[4] : "";
    if (variant == "pressure") choice.cpr.temperature = false;
    else if (variant == "bicgstab") choice.krylov = P7Krylov::bicgstab;
    else if (variant == "ilu") choice.precond = P7Precond::ilu;
    lineq7_choose(choice);
    qxjac::Counts c;
    {
        std::FILE* f = std::fopen(argv[1], "rb");
        // every rank stops, or none: a rank that alone could not read the
        // counts would leave the others waiting in the reads' reduction
        int bad = f && qxjac::read_counts(f, c) ? 0 : 1;
        if (f) std::fclose(f);
        MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
        if (bad) {
            if (rank == 0) std::fputs("lineq7p_ranks: cannot read the Jacobian\n", stderr);
            MPI_Finalize();
            return 2;
        }
    }
    const i64 lo = c.nela * rank / size, hi = c.nela * (rank + 1) / size;
    Part p;
    int bad = read_part(argv[1], lo, hi, c, p) ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (bad) {
        if (rank == 0) std::fputs("lineq7p_ranks: cannot read the Jacobian\n", stderr);
        MPI_Finalize();
        return 2;
    }
    std::vector<double> x(std::size_t((p.nown + p.nghost) * c.neq));
    i64 it = 0, code = 0;
    double err = 0;
    const auto call = [&] {
        MPI_Barrier(MPI_COMM_WORLD);
        const double t0 = MPI_Wtime();
        code = LINEQ7P(p.nown, p.nghost, p.gidx.data(), c.neq, c.nmass, i64(p.co.size()), p.irn.data(), p.icn.data(),
                       p.co.data(), p.b.data(), x.data(), tol, 1000, it, err);
        return max_over_ranks(MPI_Wtime() - t0);
    };
    const double build = call();
    std::vector<double> wall;
    for (int r = 0; r < repeats; ++r) wall.push_back(call());
    std::sort(wall.begin(), wall.end());
    const P7Stats& st = lineq7p_stats();
    const double fill = max_over_ranks(st.fill_s), setup = max_over_ranks(st.setup_s),
                 solve = max_over_ranks(st.solve_s);
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    const double rss_mb = max_over_ranks(double(ru.ru_maxrss) / 1024.0);
    if (rank == 0) {
        static const Layout L_LINE("('LINEQ7P',1X,I3,1X,I9,1X,I10,5(1X,F9.3),1X,I5,1X,1P,E10.3,0P,1X,I2,1X,F8.0)");
        const std::string line = wr_text(L_LINE, i64(size), c.n(), c.nz, build, fill, setup, solve,
                                         wall[wall.size() / 2], it, err, code, rss_mb);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    petsc_end();
    MPI_Finalize();
    return 0;
}
