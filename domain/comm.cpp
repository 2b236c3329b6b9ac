#include "domain/comm.h"

#include <mpi.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "petscsolv/session.h"
#include "state/dispositions.h"
#include "state/domain.h"

namespace qx {

namespace {

bool g_started = false;    // this program started MPI
bool g_released = false;   // rank 0 has told the other ranks what follows
bool g_all_stop = false;   // the coming stop is taken by every rank

bool running() { return g_started && dom.NPROC > 1; }

}  // namespace

bool under_launcher() {
    // what Open MPI's launcher (and a PMIx one) gives its processes
    return std::getenv("OMPI_COMM_WORLD_SIZE") != nullptr || std::getenv("PMIX_RANK") != nullptr;
}

int processes_start() {
    if (g_started || !under_launcher()) return 0;
    KeptDispositions keep;
    int provided = 0;
    const int rc = MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    if (rc != MPI_SUCCESS) return rc;
    g_started = true;
    // errors of MPI calls come back as codes; a broken run ends on the stop path
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    dom.RANK = rank;
    dom.NPROC = size;
    return 0;
}

void processes_release(bool cycle) {
    if (!running() || g_released || dom.RANK != 0) return;
    g_released = true;
    int go = cycle ? 1 : 0;
    MPI_Bcast(&go, 1, MPI_INT, 0, MPI_COMM_WORLD);
}

bool processes_await() {
    int go = 0;
    MPI_Bcast(&go, 1, MPI_INT, 0, MPI_COMM_WORLD);
    g_released = true;
    return go != 0;
}

void processes_all_stop() { g_all_stop = true; }

void processes_stop(int status) {
    if (!running()) return;
    // before the mesh was shared out the other ranks wait for rank 0's
    // word, and take it as the end of the run
    if (dom.RANK == 0 && !g_released) {
        processes_release(false);
        g_all_stop = true;
    }
    if (g_all_stop) {
        petsc_end();
        MPI_Finalize();
        g_started = false;
        std::exit(status);
    }
    MPI_Abort(MPI_COMM_WORLD, status == 0 ? 1 : status);
    std::_Exit(status == 0 ? 1 : status);
}

void processes_end() {
    if (!g_started) return;
    if (dom.RANK == 0) processes_release(false);
    petsc_end();
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized) MPI_Finalize();
    g_started = false;
}

i64 max_over_ranks(i64 v) {
    if (!running()) return v;
    long long x = v, y = 0;
    MPI_Allreduce(&x, &y, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
    return i64(y);
}

i64 sum_over_ranks(i64 v) {
    if (!running()) return v;
    long long x = v, y = 0;
    MPI_Allreduce(&x, &y, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
    return i64(y);
}

void max_over_ranks(i64* v, int n) {
    if (!running() || n <= 0) return;
    static_assert(sizeof(i64) == sizeof(long long));
    MPI_Allreduce(MPI_IN_PLACE, v, n, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
}

void sum_over_ranks(i64* v, int n) {
    if (!running() || n <= 0) return;
    static_assert(sizeof(i64) == sizeof(long long));
    MPI_Allreduce(MPI_IN_PLACE, v, n, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
}

double max_over_ranks(double v) {
    if (!running()) return v;
    double y = 0;
    MPI_Allreduce(&v, &y, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return y;
}

i64 from_rank0(i64 v) {
    if (!running()) return v;
    long long x = v;
    MPI_Bcast(&x, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    return i64(x);
}

double from_rank0(double v) {
    if (!running()) return v;
    MPI_Bcast(&v, 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    return v;
}

void bytes_from_rank0(void* p, std::size_t n) {
    if (!running()) return;
    char* c = static_cast<char*>(p);
    // in pieces that an int count holds
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    for (std::size_t at = 0; at < n; at += kPiece) {
        const std::size_t m = n - at < kPiece ? n - at : kPiece;
        MPI_Bcast(c + at, int(m), MPI_BYTE, 0, MPI_COMM_WORLD);
    }
}

double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + 1.0e-9 * double(ts.tv_nsec);
}

}  // namespace qx
