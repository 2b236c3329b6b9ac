// Models beyond the default capacities run in the normal build: a block of
// 10 x 10 x 20 identical vertical columns, two-phase and non-isothermal,
// settling under gravity, against a run of one such column alone.  With
// no flow between identical columns, every column of the large model must
// end where the single column ends.  Also the run-sized arrays themselves:
// sizing keeps what both sizes hold, and storage that cannot be had stops
// the run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer an allocation that cannot be had returns nothing,
// as it does in the program, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

std::string rj(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

// A mesh-maker deck of nx * ny * nz blocks of 10 m x 10 m x 5 m, air and
// water at 80 C and 1 bar everywhere, three steps of 1e4 s.
std::string column_deck(int nx, int ny, int nz) {
    std::string d = "Columns settling under gravity\nMESHM\nXYZ\n        0.\n";
    d += "NX   " + rj(std::to_string(nx), 5) + rj("10.", 10) + "\n";
    d += "NY   " + rj(std::to_string(ny), 5) + rj("10.", 10) + "\n";
    d += "NZ   " + rj(std::to_string(nz), 5) + rj("5.", 10) + "\n\n\n";
    d += "MULTI\n    5    6    2    8\n";
    d += "ROCKS\nSAND     0     2600.       0.1    1.e-13    1.e-13    1.e-13       2.0     1000.\n\n";
    d += "SELEC\n    6\n\n\n\n                     2.13e-5\n    1.e10      100.\n    1.e10      100.\n";
    d += "PARAM\n 8 1   3   0   3000000000000000000000000\n";
    d += rj("0.", 10) + rj("0.", 10) + rj("1.e4", 10) + rj("0.", 10) + std::string(10, ' ') + rj("9.81", 10) + rj("4.", 10) +
         rj("1.", 10) + "\n\n";
    d += " 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n";
    d += " 1.0500000000000E+01 8.0000000000000E+01\nSTART\nENDCY\n";
    return d;
}

// The entries of SAVE by element name: porosity, then the primary variables.
std::map<std::string, std::vector<double>> save_entries(const std::string& text) {
    std::map<std::string, std::vector<double>> m;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    std::string name;
    while (std::getline(in, line)) {
        if (line.rfind("+++", 0) == 0 || line.find_first_not_of(' ') == std::string::npos) break;
        if (line.size() >= 5 && line[0] != ' ') {
            name = line.substr(0, 5);
            m[name].push_back(std::stod(line.substr(15)));
        } else {
            std::istringstream v(line);
            for (double x; v >> x;) m[name].push_back(x);
        }
    }
    return m;
}

// Name of block (i, j, k) of the mesh maker's rectilinear meshes.
std::string block(int i, int j, int k) {
    const char* na = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string("A") + na[k - 1] + na[j - 1] + rj(std::to_string(i), 2);
}

TEST(LargeModels, IdenticalColumnsEndWhereOneColumnEnds) {
    const int nx = 10, ny = 10, nz = 20;
    ASSERT_GT(nx * ny * nz, DEFAULT_CAP.MNEL);
    const qxtest::RunResult one = qxtest::run_deck(column_deck(1, 1, nz), qxtest::scratch_dir("one-column"));
    const qxtest::RunResult all = qxtest::run_deck(column_deck(nx, ny, nz), qxtest::scratch_dir("many-columns"));
    ASSERT_EQ(one.status, 0) << one.errors;
    ASSERT_EQ(all.status, 0) << all.errors;
    EXPECT_NE(all.report.find(" MESH HAS   2000 ELEMENTS (   2000 ACTIVE) AND   5500 CONNECTIONS (INTERFACES) BETWEEN THEM\n"
                              " GENER HAS     0 SINKS/SOURCES\n"
                              " ARRAYS SIZED FOR    2000 ELEMENTS,    5500 CONNECTIONS\n"),
              std::string::npos)
        << all.report.substr(0, 6000);
    EXPECT_EQ(one.report.find("ARRAYS SIZED FOR"), std::string::npos);
    EXPECT_EQ(all.report.find("SKIP FLOW SIMULATION"), std::string::npos);

    const auto a = save_entries(qxtest::read_file(all.dir + "/SAVE"));
    const auto b = save_entries(qxtest::read_file(one.dir + "/SAVE"));
    ASSERT_EQ(a.size(), std::size_t(nx * ny * nz));
    ASSERT_EQ(b.size(), std::size_t(nz));
    // the columns have settled: the pressure grows downwards
    const double top = b.at(block(1, 1, 1))[1], bottom = b.at(block(1, 1, nz))[1];
    EXPECT_GT(std::fabs(bottom - top), 0.01 * top) << top << " " << bottom;
    for (int i : {1, 4, nx})
        for (int j : {1, 7, ny})
            for (int k = 1; k <= nz; ++k) {
                const std::vector<double>& x = a.at(block(i, j, k));
                const std::vector<double>& y = b.at(block(1, 1, k));
                ASSERT_EQ(x.size(), y.size());
                for (std::size_t q = 0; q < x.size(); ++q)
                    EXPECT_NEAR(x[q], y[q], 1e-6 * std::fabs(y[q]) + 1e-12) << block(i, j, k) << " value " << q;
            }
}

TEST(RunSizedArrays, SizingKeepsTheCommonEntriesAndChecksIndices) {
    Arr1<double> a;
    EXPECT_EQ(a.capacity(), 0);
    a.size(3);
    EXPECT_EQ(a.capacity(), 3);
    EXPECT_EQ(a(3), 0.0);
    a(1) = 1.5;
    a(3) = 3.5;
    a.size(5);
    EXPECT_EQ(a(1), 1.5);
    EXPECT_EQ(a(3), 3.5);
    EXPECT_EQ(a(5), 0.0);
    a.size(2);
    EXPECT_EQ(a(1), 1.5);
    EXPECT_EQ(a.at(2), a.at(1) + 1);
    a.fill(7.0);
    EXPECT_EQ(a(2), 7.0);

    Arr1<Text<5>> names;
    names.size(2);
    EXPECT_TRUE(names(2).is_blank());

    // the run-time extent of a two- and a three-dimensional array
    Arr2<double, MNPH> f;
    f.size(4);
    EXPECT_EQ(f.capacity(), 2 * 4);
    f(2, 4) = 9.0;
    EXPECT_EQ(f.at(2, 4), f.at(1, 1) + 7);
    Arr3<i64, RUN, MNEQ, MNEQ> slots;
    slots.size(10);
    slots(10, 6, 6) = 4;
    EXPECT_EQ(slots.capacity(), 10 * 36);
    slots.fill(1);
    EXPECT_EQ(slots(10, 6, 6), 1);
    EXPECT_EXIT(a(3), testing::ExitedWithCode(1), "ARRAY INDEX 3 OUTSIDE CAPACITY 1..2");
}

TEST(RunSizedArrays, StorageThatCannotBeHadStopsTheRun) {
    for (i64 n : {i64(1) << 50, i64(1) << 61}) {
        EXPECT_EXIT(
            {
                Arr1<double> a;
                a.size(n);
            },
            testing::ExitedWithCode(1), "CANNOT OBTAIN STORAGE FOR AN ARRAY OF " + std::to_string(n) + " ENTRIES OF 8 BYTES")
            << n;
    }
}

// The entry list numbers the unknowns of a process in 32 bits: one element
// more than NEQ * NEL <= 2^31 - 1 allows stops the run where the state is
// sized, before any storage is sought (on several processes for a rank's
// own mesh).
TEST(RunSizedArrays, UnknownsBeyondThirtyOneBitsStopTheRun) {
    struct Case {
        i64 neq;
        int nproc;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{5, 1}, Case{6, 1}, Case{3, 4}}) {
        const i64 nel = i64(INT32_MAX) / c.neq + 1;
        EXPECT_EXIT(
            {
                reset_state();
                prm.NEQ = c.neq;
                dom.NPROC = c.nproc;
                if (c.nproc > 1) dom.NELG = 4 * nel;
                size_state(nel, 3 * nel, 1, 1);
            },
            testing::ExitedWithCode(1),
            std::to_string(nel) + " ELEMENTS OF " + std::to_string(c.neq) + " EQUATIONS GIVE " +
                std::to_string(nel * c.neq) + " UNKNOWNS ON THIS PROCESS, MORE THAN THE 2147483647 THAT THE ROWS")
            << c.neq;
    }
}

TEST(RunSizedArrays, ResetReturnsTheDefaultCapacities) {
    reset_state();
    ASSERT_TRUE(size_state(20000, 60000, 400, 3000));
    EXPECT_EQ(MNEL, 20000);
    EXPECT_EQ(MNCON, 60001);
    EXPECT_EQ(elm.SECPAR.capacity(), MSECPAR);
    EXPECT_EQ(lin.ISUMPP.capacity(), 60001 * 36);
    EXPECT_EQ(gen.GTIME.capacity(), 3000);
    // the iterative solvers' map: entries MNZ, column pointers MPRIM + 2
    EXPECT_EQ(ipat.from.capacity(), MNZ);
    EXPECT_EQ(ipat.ja.capacity(), MPRIM + 2);
    elm.VOLUME(20000) = 1.0;
    ipat.n = 9;
    ipat.nz = 27;
    ipat.builds = 1;
    ipat.from(MNZ) = 5;
    reset_state();
    EXPECT_EQ(MNEL, DEFAULT_CAP.MNEL);
    EXPECT_EQ(elm.VOLUME.capacity(), DEFAULT_CAP.MNEL);
    EXPECT_EQ(lin.CO.capacity(), DEFAULT_CAP.MNZ + 1);
    EXPECT_EQ(ipat.from.capacity(), DEFAULT_CAP.MNZ);
    EXPECT_EQ(ipat.n + ipat.nz + ipat.builds + ipat.from(DEFAULT_CAP.MNZ), 0) << "no map after a reset";
    EXPECT_FALSE(size_state(10, 20, 1, 1));
    EXPECT_EQ(MNEL, DEFAULT_CAP.MNEL);
}

}  // namespace
