// Loading a mesh: elements, connections with their element names resolved
// (the first run, which writes the index list back into MESH) or read from
// the index list (a later run).  Rectilinear grids of 1500 and 15000
// elements (the loader sizes the state for the larger one).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "qxcg22/io.h"
#include "qxf/rfile.h"
#include "recordio/record.h"
#include "state/state.h"

using namespace qx;

namespace {

struct Grid {
    i64 nx, ny, nz;
    i64 elements() const { return nx * ny * nz; }
    i64 connections() const { return (nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1); }
};

Grid grid_of(i64 nel) { return nel <= 1500 ? Grid{15, 10, 10} : Grid{30, 25, 20}; }

// A distinct five-character name for element i.
std::string name(i64 i) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = "B0000";
    for (int p = 4; p >= 1; --p, i /= 36) s[std::size_t(p)] = digits[i % 36];
    return s;
}

std::string mesh_text(const Grid& g) {
    static const Layout L_ELEM("(A5,10X,A5,2E10.4,4E10.4)");
    static const Layout L_CONN("(2A5,15X,I5,5E10.4)");
    auto id = [&](i64 i, i64 j, i64 k) { return 1 + i + g.nx * (j + g.ny * k); };
    std::string s = "ELEME\n";
    for (i64 k = 0; k < g.nz; ++k)
        for (i64 j = 0; j < g.ny; ++j)
            for (i64 i = 0; i < g.nx; ++i)
                s += wr_text(L_ELEM, name(id(i, j, k)), "    1", 1.0, 0.0, 0.0, double(i), double(j), double(-k)) + "\n";
    s += "     \nCONNE\n";
    for (i64 k = 0; k < g.nz; ++k)
        for (i64 j = 0; j < g.ny; ++j)
            for (i64 i = 0; i < g.nx; ++i) {
                const std::string a = name(id(i, j, k));
                if (i + 1 < g.nx) s += wr_text(L_CONN, a, name(id(i + 1, j, k)), 1, 0.5, 0.5, 1.0, 0.0, 0.0) + "\n";
                if (j + 1 < g.ny) s += wr_text(L_CONN, a, name(id(i, j + 1, k)), 2, 0.5, 0.5, 1.0, 0.0, 0.0) + "\n";
                if (k + 1 < g.nz) s += wr_text(L_CONN, a, name(id(i, j, k + 1)), 3, 0.5, 0.5, 1.0, 1.0, 0.0) + "\n";
            }
    return s + "     \n";
}

void write_file(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string g_report;

// A fresh working directory with the standing files, one rock domain,
// initial conditions by domain defaults and no sinks or sources.
void start_run() {
    namespace fs = std::filesystem;
    static const fs::path dir = fs::temp_directory_path() / "quorax-bench-loader";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    reset_state();
    attach_memory_output(U_OUT, &g_report);
    IO();
    prm.NM = 1;
    mat.MAT(1) = Text<5>("SAND ");
    mat.POR(1) = 0.1;
    prm.SCALE = 1.0;
    prm.STARTSET = 1;
}

// range(0): elements; range(1): 0 = names resolved and the list written,
// 1 = the list of an earlier run read.
void BM_LoadMesh(benchmark::State& st) {
    const Grid g = grid_of(st.range(0));
    start_run();
    std::string mesh = mesh_text(g);
    if (st.range(1) == 1) {
        // let a first load write the index list
        write_file("MESH", mesh);
        open_old(U_MESH, "MESH");
        RFILE();
        flush_all();
        std::FILE* f = std::fopen("MESH", "rb");
        mesh.clear();
        char buf[1 << 16];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) mesh.append(buf, n);
        std::fclose(f);
    }
    for (auto _ : st) {
        st.PauseTiming();
        write_file("MESH", mesh);
        open_old(U_MESH, "MESH");
        g_report.clear();
        st.ResumeTiming();
        RFILE();
        benchmark::DoNotOptimize(con.CONEL2(prm.NCON));
    }
    if (prm.NEL != g.elements() || prm.NCON != g.connections() || prm.NOSIM != 0) st.SkipWithError("mesh not loaded");
    st.counters["elements"] = double(prm.NEL);
    st.counters["connections"] = double(prm.NCON);
    st.SetItemsProcessed(st.iterations() * prm.NEL);  // elements per second
    reset_state();
}

BENCHMARK(BM_LoadMesh)->ArgsProduct({{1500, 15000}, {0, 1}})->ArgNames({"nel", "listed"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
