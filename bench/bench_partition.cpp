// The partition of the element graph and the local-mesh lists of every
// part, on rectilinear grids of 150000 (60 x 50 x 50) and 10^6 (100 x 100
// x 100) elements set into the state, for 2, 4, 8 and 14 parts.
#include <benchmark/benchmark.h>

#include "domain/partition.h"
#include "state/state.h"

using namespace qx;

namespace {

// Builds a rectilinear grid directly in the global state and measures how it is split. grid_for
// chooses the grid from the first argument, and the second gives the number of parts. BM_Partition
// times partition_elements, while BM_LocalListsOfEveryPart partitions once beforehand and times
// local_lists over all parts. Both report a measure of the split's quality, cut connections or
// ghosts, next to the time.
void set_grid(i64 nx, i64 ny, i64 nz) {
    reset_state();
    const i64 nel = nx * ny * nz;
    const i64 ncon = (nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1);
    prm.NEL = prm.NELA = nel;
    prm.NCON = ncon;
    prm.NOGN = 0;
    // The arrays are sized before the loops write to them, so ncon must equal the number of
    // connections made below. For 60 x 50 x 50 it is 147500 + 147000 + 147000 = 441500.
    size_state(nel, ncon, 0, 0);
    auto id = [&](i64 i, i64 j, i64 k) { return 1 + i + nx * (j + ny * k); };
    i64 c = 0;
    for (i64 k = 0; k < nz; ++k)
        for (i64 j = 0; j < ny; ++j)
            for (i64 i = 0; i < nx; ++i) {
                const i64 n = id(i, j, k);
                // Only the next element in each direction is considered, so a pair is connected
                // once. Element numbers start at 1, which leaves 0 free to mean that the grid ends
                // here.
                const i64 next[3] = {i + 1 < nx ? id(i + 1, j, k) : 0, j + 1 < ny ? id(i, j + 1, k) : 0,
                                     k + 1 < nz ? id(i, j, k + 1) : 0};
                for (i64 m : next)
                    if (m != 0) {
                        ++c;
                        con.CONEL1(c) = n;
                        con.CONEL2(c) = m;
                    }
            }
}

void grid_for(const benchmark::State& st) {
    if (st.range(0) == 150000)
        set_grid(60, 50, 50);
    else
        set_grid(100, 100, 100);
}

void BM_Partition(benchmark::State& st) {
    grid_for(st);
    const int nparts = int(st.range(1));
    Arr1<int> part;
    for (auto _ : st) {
        partition_elements(nparts, part);
        benchmark::DoNotOptimize(part.at(1));
    }
    i64 cut = 0;
    // The comparison adds 1 for a connection whose two elements lie in different parts and 0
    // otherwise.
    for (i64 c = 1; c <= prm.NCON; ++c) cut += part(con.CONEL1(c)) != part(con.CONEL2(c));
    st.counters["cut"] = double(cut);
}

void BM_LocalListsOfEveryPart(benchmark::State& st) {
    grid_for(st);
    const int nparts = int(st.range(1));
    Arr1<int> part;
    partition_elements(nparts, part);
    LocalLists l;
    i64 ghosts = 0;
    for (auto _ : st) {
        // Reset in each pass, so the counter holds the total of one pass over the parts however
        // many passes run.
        ghosts = 0;
        for (int r = 0; r < nparts; ++r) {
            local_lists(part, r, l);
            ghosts += l.nghosts;
        }
    }
    st.counters["ghosts"] = double(ghosts);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (i64 nel : {150000, 1000000})
        for (i64 p : {2, 4, 8, 14}) b->Args({nel, p});
}

BENCHMARK(BM_Partition)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocalListsOfEveryPart)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
