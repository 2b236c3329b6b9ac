// The restart file SAVE: its records and columns read back with the record
// reader, the step-count decrement, the cut of an older longer file, and
// the round trip through the loader when SAVE serves as INCON.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "qxf/rfile.h"
#include "qxf/wrifi.h"
#include "recordio/record.h"
#include "state/state.h"
#include "support/qxtest.h"

using namespace qx;
using qxtest::Session;
using namespace qxtest;

namespace {

// The value as the layout carries it: `digits` significant decimal digits.
double carried(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
    return std::strtod(buf, nullptr);
}

void sizes(i64 nk) {
    prm.NK = nk;
    prm.NEQ = nk + 1;
    prm.NK1 = nk + 1;
    prm.NEQ1 = prm.NEQ + 1;
    prm.NKIN = nk;
    prm.NKIN1 = nk + 1;
}

const char* const kNames[] = {"ELM 1", "ELM 2", "ELM 3"};

// Three elements whose porosities and primary variables carry more digits
// than the file holds; one value needs a three-digit exponent.
void save_state(i64 nk = 5) {
    sizes(nk);
    prm.NEL = prm.NELA = 3;
    prm.NM = 1;
    prm.KCYC = 11;  // ten completed steps
    prm.ITERC = 57;
    prm.TSTART = 100.0;
    prm.SUMTIM = 1234567.8901234;
    for (i64 n = 1; n <= 3; ++n) {
        const double d = double(n);
        elm.ELEM(n).set(kNames[n - 1]);
        elm.MATERIAL(n) = 1;
        elm.POROSITY(n) = 0.1234567891234 * d;
        const double x[6] = {1.0132501234567891e5 * d, 0.031234567890123456 * d, -1.2345678901234567e-7 * d,
                             2.5e-120 * d,           10.512345678901234 + d,     25.123456789012345 * d};
        for (i64 k = 1; k <= prm.NK1; ++k) elm.X(ix_prim(n, k)) = x[k == prm.NK1 ? 5 : k - 1];
    }
}

int wrifi(Session& s) { return s.call([] { WRIFI(); }); }

TEST(Wrifi, SaveHoldsTheInconLayoutAndTheRestartRecord) {
    Session s("wrifi-layout");
    open_new(U_SAVE, "SAVE");
    save_state();
    ASSERT_EQ(wrifi(s), -1) << s.report;
    EXPECT_EQ(prm.KCYC, 10);
    EXPECT_EQ(s.report, "\n WRITE FILE *SAVE* AFTER   10 TIME STEPS  ---  THE TIME IS 0.123457E+07 SECONDS\n\n");
    const std::string save = flushed_file("SAVE");
    expect_golden("wrifi_small.save", save);

    // 1 + 3 elements of 3 records + marker + restart record
    auto v = lines_of(save);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0], "INCON -- INITIAL CONDITIONS FOR    3 ELEMENTS AT TIME  0.123457E+07");
    EXPECT_EQ(v[1], "ELM 1           0.12345679E+00");
    EXPECT_EQ(v[2].size(), 80u);
    EXPECT_EQ(v[2].substr(0, 20), " 0.1013250123457E+06");
    EXPECT_EQ(v[2].substr(40, 20), "-0.1234567890123E-06");
    EXPECT_EQ(v[2].substr(60, 20), " 0.2500000000000-119");
    EXPECT_EQ(v[3], " 0.1151234567890E+02 0.2512345678901E+02");
    EXPECT_EQ(v[10], "+++  ");
    EXPECT_EQ(v[11], "   10   57    1 0.10000000E+03 0.12345679E+07");

    // read back as the loader does
    rewind_unit(U_SAVE);
    static const Layout L_HEAD("(A5)");
    static const Layout L_ELEM("(A5,10X,E15.8,5E10.4)");
    static const Layout L_VALUES("(4E20.13)");
    static const Layout L_RESTART("(3I5,2E15.8)");
    Text<5> word;
    rd(U_SAVE, L_HEAD, word);
    EXPECT_EQ(word, "INCON");
    for (i64 n = 1; n <= 3; ++n) {
        Text<5> name;
        double por = 0;
        double x[6] = {};
        rd(U_SAVE, L_ELEM, name, por);
        rd(U_SAVE, L_VALUES, x[0], x[1], x[2], x[3], x[4], x[5]);
        EXPECT_EQ(name, kNames[n - 1]);
        EXPECT_DOUBLE_EQ(por, carried(elm.POROSITY(n), 8)) << n;
        for (i64 k = 1; k <= 6; ++k) EXPECT_DOUBLE_EQ(x[k - 1], carried(elm.X((n - 1) * 6 + k), 13)) << n << " " << k;
    }
    rd(U_SAVE, L_HEAD, word);
    EXPECT_EQ(word, "+++  ");
    i64 kcyc = 0, iterc = 0, nm = 0;
    double tstart = 0, time = 0;
    rd(U_SAVE, L_RESTART, kcyc, iterc, nm, tstart, time);
    EXPECT_EQ(kcyc, 10);
    EXPECT_EQ(iterc, 57);
    EXPECT_EQ(nm, 1);
    EXPECT_EQ(tstart, 100.0);
    EXPECT_DOUBLE_EQ(time, carried(1234567.8901234, 8));
    EXPECT_TRUE(rd_eof(U_SAVE, L_HEAD, word));
}

TEST(Wrifi, ValueRecordsFollowTheNumberOfPrimaryVariables) {
    struct Case {
        i64 nk;
        std::size_t records;
        std::size_t last_value_record_length;
    };
    // four values per record: NK1 = 4 fills one record, 5 and 6 need two
    const Case cases[] = {{3, 1 + 3 * 2 + 2, 80}, {4, 1 + 3 * 3 + 2, 20}, {5, 1 + 3 * 3 + 2, 40}};
    for (const Case& c : cases) {
        Session s("wrifi-nk");
        open_new(U_SAVE, "SAVE");
        save_state(c.nk);
        ASSERT_EQ(wrifi(s), -1) << s.report;
        auto v = lines_of(flushed_file("SAVE"));
        ASSERT_EQ(v.size(), c.records) << c.nk;
        EXPECT_EQ(v[v.size() - 3].size(), c.last_value_record_length) << c.nk;
        EXPECT_EQ(v[v.size() - 2], "+++  ") << c.nk;
    }
}

TEST(Wrifi, AnOlderLongerSaveIsCutAfterTheRestartRecord) {
    Session s("wrifi-cut");
    std::string old = "INCON -- INITIAL CONDITIONS FOR   40 ELEMENTS AT TIME  0.100000E+01\n";
    for (int i = 0; i < 60; ++i) old += "OLD" + std::to_string(i) + std::string(70, 'x') + "\n";
    qxtest::write_file("SAVE", old);
    open_old(U_SAVE, "SAVE");
    // the unit is positioned at the end of what a run read or wrote
    static const Layout L_ANY("(A5)");
    Text<5> w;
    for (int i = 0; i < 20; ++i) rd(U_SAVE, L_ANY, w);
    save_state();
    ASSERT_EQ(wrifi(s), -1) << s.report;
    const std::string save = flushed_file("SAVE");
    auto v = lines_of(save);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[11], "   10   57    1 0.10000000E+03 0.12345679E+07");
    EXPECT_EQ(save.find("OLD"), std::string::npos);
    EXPECT_EQ(save.back(), '\n');
}

TEST(Wrifi, RegistersItsVersionRecord) {
    Session s("wrifi-vers");
    open_new(U_SAVE, "SAVE");
    save_state();
    ASSERT_EQ(wrifi(s), -1) << s.report;
    EXPECT_EQ(lines_of(flushed_file("VERS")).at(0),
              "      WRIFI    1.0      22 JANUARY   1990      AT THE COMPLETION OF A QUORAX RUN, WRITE PRIMARY VARIABLES ON FILE *SAVE*");
}

// The MESH records of the three elements of save_state, of one material
// named ROCK1, and one connection.
std::string mesh_file() {
    static const Layout L_ELEM("(A5,10X,A5,6E10.4)");
    static const Layout L_CONN("(2A5,15X,I5,5E10.4)");
    std::string m = "ELEME\n";
    for (i64 n = 1; n <= 3; ++n) m += wr_text(L_ELEM, kNames[n - 1], "ROCK1", 10.0 * double(n), 0.0, 0.0, 0.0, 0.0, -double(n)) + "\n";
    m += "     \nCONNE\n";
    m += wr_text(L_CONN, "ELM 1", "ELM 2", i64(3), 0.5, 0.5, 1.0, 1.0, 0.0) + "\n";
    m += "     \n";
    return m;
}

TEST(Wrifi, CountsBeyondFiveDigitsStayReadable) {
    Session s("wrifi-large-counts");
    open_new(U_SAVE, "SAVE");
    save_state();
    prm.KCYC = 100001;
    prm.ITERC = 1234567;
    ASSERT_EQ(wrifi(s), -1) << s.report;
    EXPECT_EQ(prm.ITERC, 1234567) << "the run's own count is unchanged";
    const auto v = lines_of(flushed_file("SAVE"));
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v.back().substr(0, 15), "9999999999    1");
    i64 kcyc = 0, iterc = 0, ndom = 0;
    rd_text(v.back(), Layout("(3I5)"), kcyc, iterc, ndom);
    EXPECT_EQ(kcyc, 99999);
    EXPECT_EQ(iterc, 99999);
}

TEST(Wrifi, SaveCopiedToInconRestoresTheRunThroughTheLoader) {
    Session s("wrifi-roundtrip");
    open_new(U_SAVE, "SAVE");
    save_state();
    mat.MAT(1).set("ROCK1");
    mat.POR(1) = 0.35;
    ASSERT_EQ(wrifi(s), -1) << s.report;
    const i64 kcyc = prm.KCYC, iterc = prm.ITERC;
    const double tstart = prm.TSTART, time = prm.SUMTIM;
    double por[3], x[3][6];
    for (i64 n = 1; n <= 3; ++n) {
        por[n - 1] = elm.POROSITY(n);
        for (i64 k = 1; k <= 6; ++k) x[n - 1][k - 1] = elm.X((n - 1) * 6 + k);
    }

    // the next run: SAVE copied to INCON, a fresh state from the deck
    qxtest::write_file("INCON", flushed_file("SAVE"));
    qxtest::write_file("MESH", mesh_file());
    qxtest::write_file("GENER", "");
    elm.ELEM.fill(Text<5>());
    elm.MATERIAL.fill(0);
    elm.POROSITY.fill(0.0);
    elm.X.fill(0.0);
    prm.NEL = prm.NELA = 0;
    prm.KCYC = prm.ITERC = 0;
    prm.TSTART = prm.TSTART0 = prm.SUMTIM = 0.0;
    prm.SCALE = 1.0;
    prm.STARTSET = 0;
    open_old(U_MESH, "MESH");
    open_old(U_GENER, "GENER");
    open_old(U_INCON, "INCON");
    ASSERT_EQ(s.call([] { RFILE(); }), -1) << s.report;

    EXPECT_EQ(prm.NOSIM, 0) << s.report;
    ASSERT_EQ(prm.NEL, 3);
    for (i64 n = 1; n <= 3; ++n) {
        EXPECT_EQ(elm.ELEM(n), kNames[n - 1]);
        EXPECT_DOUBLE_EQ(elm.POROSITY(n), carried(por[n - 1], 8)) << n;
        for (i64 k = 1; k <= 6; ++k)
            EXPECT_DOUBLE_EQ(elm.X((n - 1) * prm.NKIN1 + k), carried(x[n - 1][k - 1], 13)) << n << " " << k;
    }
    EXPECT_EQ(prm.KCYC, kcyc);
    EXPECT_EQ(prm.KCYC, 10);
    EXPECT_EQ(prm.ITERC, iterc);
    EXPECT_EQ(prm.TSTART, carried(tstart, 8));
    EXPECT_DOUBLE_EQ(prm.TSTART0, carried(time, 8));
    // same number of domains: no warning
    EXPECT_EQ(s.report.find("number of domains read from file *INCON*"), std::string::npos);
}

// Files of the working directory other than the standing ones of a test.
std::vector<std::string> stray_files(const std::string& dir) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n != "SAVE" && n != "VERS" && n != "INCON") v.push_back(n);
    }
    return v;
}

TEST(Wrifi, SaveIsReplacedWholeAndKeepsItsPermissions) {
    Session s("wrifi-replace");
    write_file("SAVE", "OLD CONTENT\n");
    ::chmod("SAVE", 0640);
    open_old(U_SAVE, "SAVE");
    save_state();
    ASSERT_EQ(wrifi(s), -1) << s.report;
    const std::string first = flushed_file("SAVE");
    EXPECT_EQ(first.find("OLD CONTENT"), std::string::npos);
    EXPECT_EQ(lines_of(first).size(), 12u);
    EXPECT_TRUE(stray_files(s.dir).empty()) << "no temporary file is left";
    struct stat st;
    ASSERT_EQ(::stat("SAVE", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // the unit goes on with the new file: a second end of run replaces it again
    prm.SUMTIM = 5.0;
    prm.KCYC = 3;
    ASSERT_EQ(wrifi(s), -1);
    const std::string second = flushed_file("SAVE");
    EXPECT_EQ(lines_of(second).size(), 12u);
    EXPECT_NE(second.find("ELEMENTS AT TIME  0.500000E+01"), std::string::npos);
    EXPECT_TRUE(stray_files(s.dir).empty());
}

TEST(Wrifi, ADirectoryThatTakesNoNewFileStopsTheRunBeforeTouchingSave) {
    Session s("wrifi-readonly-dir");
    write_file("SAVE", "OLD CONTENT\n");
    ::chmod("SAVE", 0666);
    open_old(U_SAVE, "SAVE");
    save_state();
    ::chmod(s.dir.c_str(), 0555);
    // A user who may create files anywhere (root, as CI runs) writes as an
    // unprivileged user in a child process; SAVE stays open from before.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (std::FILE* probe = std::fopen("PROBE", "w")) {
            std::fclose(probe);
            ::_exit(4);
        }
        const int status = wrifi(s);
        if (status != 1) ::_exit(5);
        // the diagnostic names the file and the system's reason
        ::_exit(s.report.find(" ***** CANNOT CREATE A NEW VERSION BESIDE FILE *SAVE*: Permission denied") != std::string::npos ? 0 : 6);
    }
    int child = 0;
    ::waitpid(pid, &child, 0);
    ::chmod(s.dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(child));
    ASSERT_EQ(WEXITSTATUS(child), 0)
        << "3: no unprivileged user, 4: the directory takes new files, 5: WRIFI did not stop, 6: no diagnostic";
    // never written in place: a crash or a full disk would have cut it off
    EXPECT_EQ(read_file("SAVE"), "OLD CONTENT\n");
}

TEST(Wrifi, AStopWhileWritingLeavesThePreviousSave) {
    Session s("wrifi-interrupted-write");
    open_new(U_SAVE, "SAVE");
    save_state();
    ASSERT_EQ(wrifi(s), -1);
    const std::string before = flushed_file("SAVE");
    // a write that ends the run half-way through the new content
    const int status = s.call([] {
        replace_unit_file(U_SAVE, [] {
            rewind_unit(U_SAVE);
            wr(U_SAVE, Layout("('INCON -- HALF WRITTEN')"));
            stop_run(1);
        });
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file("SAVE"), before);
}

}  // namespace
