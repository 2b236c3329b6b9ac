// A rerun that stops on a deck error leaves the files of the earlier run as
// they were: MESH, GENER and INCON written from the deck, the mesh maker's
// MESH and MINC take the place of the earlier files only once they are
// complete, and the run that completes reads back the files it wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

const std::string kHead =
    "RERUN\nROCKS\nSAND     0     2600.      0.35    1.e-12    1.e-12    1.e-12       2.5      900.\n\n"
    "MULTI\n    5    6    2    8\n";
// ELEME: A11 1 and A11 2 of SAND, then the boundary block B11 1 of
// material 1 and volume 0.
const std::string kEleme = "ELEME\nA11 1    1    1SAND       10.\n" + lj("B11 1", 15) + "    1" + rj("0.", 10) + "\n\n";
const std::string kConne =
    "CONNE\nA11 1A11 2                   1       0.5       0.5        1.\n"
    "A11 2B11 1                   1       0.5       0.5        1.\n\n";
const std::string kGener =
    "GENER\nA11 1SRC 1                         MASS        1.\n"
    "A11 2SRC 2                         HEAT       10.\n\n";
const std::string kIncon =
    "INCON\nA11 1    1            0.3\n"
    " 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
    " 0.0000000000000E+00 2.0000000000000E+01\n\n";
const std::string kGood = kHead + kEleme + kConne + kGener + kIncon + "ENDFI\n";

// The deck with the first occurrence of `from` replaced by `to`.
std::string with(std::string deck, const std::string& from, const std::string& to) {
    const auto at = deck.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) deck.replace(at, from.size(), to);
    return deck;
}

// No new version of a file is left beside the files of the run.
void expect_no_leftovers(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        // the lock file of the working directory stays for later runs
        if (n == "deck.in" || n == "report.out" || n == "errors.out" || n == ".quorax.lock") continue;
        EXPECT_EQ(n.find('.'), std::string::npos) << "left over: " << n;
    }
}

TEST(RerunFiles, ADeckErrorLeavesTheFilesOfTheEarlierRun) {
    struct Case {
        const char* what;
        std::string deck;
    };
    const Case cases[] = {
        {"typo in the second ELEME record", with(kGood, "B11 1     ", "B11 1    X")},
        {"typo in the second CONNE record", with(kGood, "A11 2B11 1                   1", "A11 2B11 1           X       1")},
        {"typo in the second GENER record", with(kGood, "HEAT       10.", "HEAT       1X.")},
        {"typo in the INCON values", with(kGood, " 0.0000000000000E+00 2.0000000000000E+01", " 0.0000000000000E+00 2.000000000000XE+01")},
        {"deck cut after its blocks", kHead + kEleme + kConne + kGener + kIncon},
        {"error in a later block", with(kGood, "ENDFI\n", "TIMES\n    X\nENDFI\n")},
        {"mesh maker error after the deck's mesh", kHead + kEleme + kConne + "MESHM\nRZ2D\nRADII\n    1\n        1.\nLAYER\n"
                                                   "    1\n        1.\n\nENDFI\n"},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch_dir("rerun-keeps");
        const RunResult first = run_deck(kGood, dir);
        ASSERT_EQ(first.status, 0) << first.errors;
        const std::string mesh = read_file(dir + "/MESH"), gener = read_file(dir + "/GENER"), incon = read_file(dir + "/INCON");
        ASSERT_NE(mesh.find("A11 2"), std::string::npos);
        ASSERT_NE(gener.find("SRC 2"), std::string::npos);
        ASSERT_NE(incon.find("0.2000000000000E+02"), std::string::npos);

        const RunResult second = run_deck(c.deck, dir);
        EXPECT_EQ(second.status, 1) << c.what << "\n" << second.errors;
        EXPECT_EQ(read_file(dir + "/MESH"), mesh) << c.what;
        EXPECT_EQ(read_file(dir + "/GENER"), gener) << c.what;
        EXPECT_EQ(read_file(dir + "/INCON"), incon) << c.what;
        expect_no_leftovers(dir);
    }
}

TEST(RerunFiles, TheFilesWrittenFromTheDeckReplaceTheEarlierOnesAndAreReadBack) {
    const std::string dir = scratch_dir("rerun-replaces");
    // an earlier run with a larger mesh and other sources
    const std::string earlier = with(with(kGood, "B11 1     ", "A11 3    2    1SAND       10.\nB11 1     "),
                                     "MASS        1.", "MASS        5.");
    ASSERT_EQ(run_deck(earlier, dir).status, 0);
    ASSERT_NE(read_file(dir + "/MESH").find("A11 5"), std::string::npos);
    ::chmod((dir + "/MESH").c_str(), 0640);

    // the run goes through the loader: it must read the files this run wrote
    const RunResult r = run_deck(with(kGood, "ENDFI", "ENDCY"), dir);
    EXPECT_NE(r.report.find(" MESH HAS      3 ELEMENTS (      2 ACTIVE) AND      2 CONNECTIONS"), std::string::npos)
        << r.report.substr(0, 3000) << r.errors;
    EXPECT_NE(r.report.find(" GENER HAS     2 SINKS/SOURCES"), std::string::npos);
    const std::string mesh = read_file(dir + "/MESH");
    EXPECT_EQ(mesh.find("A11 5"), std::string::npos);
    // the loader's index list went into the new file
    EXPECT_NE(mesh.find("+++  \n    1    2    2    3\n"), std::string::npos) << mesh;
    EXPECT_NE(read_file(dir + "/GENER").find("+++  \n    1    2\n"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/GENER").find("0.5000E+01"), std::string::npos);
    // the file keeps its permissions
    struct stat st;
    ASSERT_EQ(::stat((dir + "/MESH").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    expect_no_leftovers(dir);
}

TEST(RerunFiles, AFileThatIsALinkGetsItsNewContentThroughTheLink) {
    const std::string dir = scratch_dir("rerun-link");
    const std::string store = scratch_dir("rerun-link-store");
    write_file(store + "/mesh.kept", "OLD MESH\n");
    ASSERT_EQ(::symlink((store + "/mesh.kept").c_str(), (dir + "/MESH").c_str()), 0);
    ASSERT_EQ(run_deck(kGood, dir).status, 0);
    char target[512] = {};
    ASSERT_GT(::readlink((dir + "/MESH").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), store + "/mesh.kept");
    EXPECT_NE(read_file(store + "/mesh.kept").find("A11 2"), std::string::npos);
}

TEST(RerunFiles, TheMeshMakersFilesAreReplacedOnlyWhenComplete) {
    const std::string dir = scratch_dir("rerun-minc");
    const std::string minc = "MESHM\nMINC\nPART ONE-D\n  2  1OUT       10.\n      0.01\n\n";
    ASSERT_EQ(run_deck(kHead + kEleme + kConne + minc + "ENDFI\n", dir).status, 0);
    const std::string mesh = read_file(dir + "/MESH"), mincfile = read_file(dir + "/MINC");
    ASSERT_NE(mincfile.find("211 2              30.9900E+01"), std::string::npos) << mincfile;

    // a primary mesh without connections: the partitioning stops at the
    // end of MESH after it has started the new MINC
    const RunResult r = run_deck(kHead + "ELEME\nC11 1    1    1SAND       10.\n\n" + minc + "ENDFI\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("UNEXPECTED END OF FILE ON UNIT 4 (MESH)"), std::string::npos) << r.errors;
    EXPECT_EQ(read_file(dir + "/MINC"), mincfile);
    EXPECT_EQ(read_file(dir + "/MESH"), mesh);
    expect_no_leftovers(dir);

    // a complete radial mesh replaces MESH only once the whole deck has
    // been read: a bad record after the mesh maker leaves the earlier MESH
    const std::string radial = kHead + "MESHM\nRZ2D\nRADII\n    3\n        0.        1.        2.\nLAYER\n    1\n        1.\n\n";
    const RunResult rz = run_deck(radial + "TIMES\n    X\nENDFI\n", dir);
    EXPECT_EQ(rz.status, 1);
    EXPECT_EQ(read_file(dir + "/MESH"), mesh);
    expect_no_leftovers(dir);
    // and so does a MINC partitioning followed by a bad record
    const RunResult mz = run_deck(kHead + kEleme + kConne + minc + "TIMES\n    X\nENDFI\n", dir);
    EXPECT_EQ(mz.status, 1);
    EXPECT_EQ(read_file(dir + "/MINC"), mincfile);
    EXPECT_EQ(read_file(dir + "/MESH"), mesh);
    expect_no_leftovers(dir);
    // read to its end, the deck's radial mesh takes the place of MESH
    const RunResult ok = run_deck(radial + "ENDFI\n", dir);
    EXPECT_EQ(ok.status, 0) << ok.errors;
    EXPECT_NE(read_file(dir + "/MESH").find("ELEME ---     2"), std::string::npos) << read_file(dir + "/MESH");
    expect_no_leftovers(dir);
}

}  // namespace
