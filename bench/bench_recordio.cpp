// Writing and reading back a MESH file of 1500 elements and 4999
// connections with the layouts of the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "recordio/record.h"
#include "state/state.h"

using namespace qx;

namespace {

// Writes a synthetic mesh through the record layouts and reads it back, timing each direction
// alone and both together. write_mesh and read_mesh share one unit and rewind it first, so a pass
// starts at the beginning of the file. Each benchmark needs its Dir before the first access, since
// that opens the unit, and BM_ReadMesh also writes the mesh once before its loop.
constexpr int kElements = 1500;
constexpr int kConnections = 4999;

const Layout L_HEAD("(A5)");
const Layout L_ELEM_W("(A3,I2,10X,I5,2E10.4,4E10.4)");
// Reads the same columns as L_ELEM_W but divides them differently: A3 and I2 of the name come back
// as one A5, and the I5 field as A3 and A2.
const Layout L_ELEM_R("(A5,10X,A3,A2,2E10.4,4E10.4)");
const Layout L_CONN_W("(A3,I2,A3,I2,15X,I5,5E10.4)");
const Layout L_CONN_R("(2A5,15X,I5,5E10.4)");
// The blank record closes a section: the loops in read_mesh have no count and stop only at a blank
// name.
const Layout L_BLANK("('     ')");

const char* kPrefix = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void write_mesh() {
    rewind_unit(U_MESH);
    wr(U_MESH, L_HEAD, "ELEME");
    char pre[4] = "A11";
    for (int n = 0; n < kElements; ++n) {
        // The letter changes every 100 elements and I2 supplies the rest: n = 1234 gives letter M
        // and 34, hence M1134.
        pre[0] = kPrefix[n / 100 % 26];
        wr(U_MESH, L_ELEM_W, std::string_view(pre, 3), n % 100, 1, 10.0 + n, 0.0, 1.0, 0.5 * n, 0.25 * n, -1.5 * n);
    }
    wr(U_MESH, L_BLANK);
    wr(U_MESH, L_HEAD, "CONNE");
    for (int c = 0; c < kConnections; ++c) {
        // Connections run round a ring of elements: c = 1499 joins element 1499 to element 0. With
        // 4999 connections on 1500 elements, the same pairs come up three or four times.
        int a = c % kElements, b = (c + 1) % kElements;
        char p1[4] = "A11", p2[4] = "A11";
        p1[0] = kPrefix[a / 100 % 26];
        p2[0] = kPrefix[b / 100 % 26];
        wr(U_MESH, L_CONN_W, std::string_view(p1, 3), a % 100, std::string_view(p2, 3), b % 100, 1 + c % 3, 0.5, 0.5, 1.0e2, -1.0, 0.0);
    }
    wr(U_MESH, L_BLANK);
    endfile_unit(U_MESH);
}

double read_mesh() {
    rewind_unit(U_MESH);
    Text<5> name, name2;
    Text<3> mh;
    Text<2> mt;
    double sum = 0, v[6];
    rd(U_MESH, L_HEAD, name);
    for (;;) {
        rd(U_MESH, L_ELEM_R, name, mh, mt, v[0], v[1], v[2], v[3], v[4], v[5]);
        if (name.is_blank()) break;
        sum += v[0];
    }
    rd(U_MESH, L_HEAD, name);
    i64 isot;
    for (;;) {
        rd(U_MESH, L_CONN_R, name, name2, isot, v[0], v[1], v[2], v[3], v[4]);
        if (name.is_blank()) break;
        sum += v[2];
    }
    // The sum makes the parsed values count as used. For this mesh it is 1139250 from the elements
    // plus 499900 from the connections.
    return sum;
}

struct Dir {
    Dir() {
        auto d = std::filesystem::temp_directory_path() / ("quorax-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::filesystem::current_path(d);
        open_new(U_MESH, "MESH");
    }
};

void BM_WriteMesh(benchmark::State& st) {
    // Being static, it is built only on the first entry, though the library may call the function
    // several times while it settles the iteration count.
    static Dir dir;
    for (auto _ : st) write_mesh();
    st.SetItemsProcessed(st.iterations() * (kElements + kConnections));
}
BENCHMARK(BM_WriteMesh)->Unit(benchmark::kMillisecond);

void BM_ReadMesh(benchmark::State& st) {
    static Dir dir;
    write_mesh();
    for (auto _ : st) benchmark::DoNotOptimize(read_mesh());
    st.SetItemsProcessed(st.iterations() * (kElements + kConnections));
}
BENCHMARK(BM_ReadMesh)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadMesh(benchmark::State& st) {
    static Dir dir;
    for (auto _ : st) {
        write_mesh();
        benchmark::DoNotOptimize(read_mesh());
    }
    // A mesh record counts once per pass although it is both written and read, so this rate is per
    // round trip.
    st.SetItemsProcessed(st.iterations() * (kElements + kConnections));
}
BENCHMARK(BM_WriteAndReadMesh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
