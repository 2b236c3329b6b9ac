// Whole runs whose ending is the point: a run that fails never looks like
// success and never destroys the files of an earlier run.  A liquid-water
// failure leaves SAVE alone; a directory that takes no new file stops the
// run before any file is touched; a second run in a folder stops at once;
// signals before the time stepping (also while the deck is awaited on a
// terminal) stop the run cleanly; the command line; warnings that the
// report buries, also told on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/qxtest.h"

using namespace qxtest;

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Every file of a folder but the test's own (deck, report, error stream).
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n == "deck.in" || n == "report.out" || n == "errors.out") continue;
        m[n] = read_file(e.path().string());
    }
    return m;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
    std::vector<std::string> v;
    for (const auto& [n, text] : files) v.push_back(n);
    return v;
}

int wait_status(pid_t pid) {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st);
}

// ---------------------------------------------------------------- SAVE

TEST(RunEndings, ALiquidWaterFailureLeavesTheEarlierSave) {
    const std::string dir = scratch_dir("ending-cowat");
    const RunResult good = run_deck(two_step_deck(), dir);
    ASSERT_EQ(good.status, 0) << good.errors;
    const std::string save = read_file(dir + "/SAVE");
    ASSERT_TRUE(has(save, "+++  ")) << save;

    // brine reference conditions where liquid water has no properties:
    // the equation of state stops the run at its first call
    std::string deck = two_step_deck();
    const std::string selec = "    6\n\n";
    deck.replace(deck.find(selec), selec.size(), "    6\n     1.0E5      400.     1200.\n");
    const RunResult r = run_deck(deck, dir);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_TRUE(has(r.report, " TEMPERATURE = 0.400000E+03  OUT OF RANGE IN COWAT\n")) << r.report;
    EXPECT_TRUE(has(r.errors, " TEMPERATURE = 0.400000E+03  OUT OF RANGE IN COWAT\n")) << r.errors;
    EXPECT_TRUE(has(r.errors, "THE BRINE REFERENCE CONDITIONS")) << r.errors;
    EXPECT_EQ(read_file(dir + "/SAVE"), save) << "SAVE only ever receives a complete restart file";
}

TEST(RunEndings, AFolderThatTakesNoNewFileStopsTheRunBeforeAnyFileIsTouched) {
    if (::geteuid() != 0 && ::access("/", W_OK) == 0) GTEST_SKIP() << "needs a user that directory permissions bind";
    const std::string dir = scratch_dir("ending-readonly-dir");
    ASSERT_EQ(run_deck(two_step_deck(), dir).status, 0);
    // the files stay writable, the folder takes no new file
    const auto before = files_of(dir);
    for (const auto& [n, text] : before) ::chmod((dir + "/" + n).c_str(), 0666);
    for (const char* n : {"report.out", "errors.out"}) ::chmod((dir + "/" + n).c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    // as root, the run goes on as an unprivileged user, from a copy of the
    // program that this user can reach
    const int user = ::geteuid() == 0 ? 65534 : -1;
    const std::string program = scratch_dir("ending-readonly-program") + "/quorax";
    std::filesystem::copy_file(QX_BINARY, program);
    ::chmod(program.c_str(), 0755);
    const int in = ::open((dir + "/deck.in").c_str(), O_RDONLY);
    const int status = wait_status(start_program(dir, in, user, nullptr, program.c_str()));
    ::close(in);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(status, 1);
    const std::string errors = read_file(dir + "/errors.out");
    EXPECT_TRUE(has(errors, " ***** CANNOT CREATE A NEW VERSION BESIDE FILE *MESH*: Permission denied --- STOP EXECUTION"))
        << errors;
    EXPECT_TRUE(has(read_file(dir + "/report.out"), "CANNOT CREATE A NEW VERSION BESIDE FILE *MESH*"));
    EXPECT_EQ(files_of(dir), before) << "nothing was rewritten in place";
}

// --------------------------------------------------------- one at a time

TEST(RunEndings, ASecondRunInTheSameFolderStopsAtOnce) {
    const std::string dir = scratch_dir("ending-locked");
    write_file(dir + "/deck.in", two_step_deck());
    // another run holds the folder
    const int lock = ::open((dir + "/.quorax.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const RunResult r = run_deck(two_step_deck(), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.errors, " ***** THE WORKING DIRECTORY " + std::filesystem::canonical(dir).string() +
                                  " IS IN USE BY ANOTHER RUN"))
        << r.errors;
    EXPECT_EQ(names_of(files_of(dir)), std::vector<std::string>{".quorax.lock"}) << "no file of the run was made";
    EXPECT_FALSE(has(r.report, "SUMMARY OF DISK FILES"));
    ::close(lock);
    // once the folder is free, the deck runs
    const RunResult again = run_deck(two_step_deck(), dir);
    EXPECT_EQ(again.status, 0) << again.errors;
}

TEST(RunEndings, ALockFileThatIsALinkIsNotFollowed) {
    const std::string dir = scratch_dir("ending-lock-link");
    const std::string target = dir + "-target";
    std::filesystem::remove(target);
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/.quorax.lock").c_str()), 0);
    const RunResult r = run_deck(two_step_deck(), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.errors, " ***** CANNOT LOCK THE WORKING DIRECTORY ")) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// ---------------------------------------------------------------- signals

// Waits until a file whose name starts with `prefix` shows in `dir`, or
// the process has ended; true when it shows.
bool await_file(const std::string& dir, const std::string& prefix, pid_t pid) {
    for (int i = 0; i < 20000; ++i) {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) return false;
        ::usleep(500);
    }
    return false;
}

TEST(RunEndings, ASignalWhileTheDeckIsReadStopsCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string dir = scratch_dir("ending-signal-input-" + std::to_string(sig));
        ASSERT_EQ(run_deck(two_step_deck(), dir).status, 0);
        const auto before = files_of(dir);
        // the deck arrives up to the middle of its ELEME block, then waits
        const std::string deck = two_step_deck();
        const std::string part = deck.substr(0, deck.find("\n", deck.find("A1  1    1    1ROCK1")) + 1);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = start_program(dir, fds[0]);
        ::close(fds[0]);
        ASSERT_EQ(::write(fds[1], part.data(), part.size()), ssize_t(part.size()));
        // the new version of MESH has been started beside the old one
        ASSERT_TRUE(await_file(dir, "MESH.", pid)) << read_file(dir + "/report.out");
        ::kill(pid, sig);
        const int status = wait_status(pid);
        ::close(fds[1]);
        EXPECT_EQ(status, 128 + sig);
        const std::string errors = read_file(dir + "/errors.out");
        EXPECT_TRUE(has(errors, "+++++++++ RUN INTERRUPTED BY SIGNAL" + rj(std::to_string(sig), 3) +
                                    " BEFORE THE FIRST TIME STEP --- NO FILE *SAVE* IS WRITTEN; STOP EXECUTION\n"))
            << errors;
        EXPECT_TRUE(has(errors, "\nquorax: interrupted by signal " + std::to_string(sig))) << errors;
        EXPECT_TRUE(has(errors, " before the first time step; no SAVE written\n")) << errors;
        // the temporary file is gone, MESH, GENER, INCON and SAVE as they were
        auto after = files_of(dir);
        after.erase("VERS");
        auto kept = before;
        kept.erase("VERS");
        EXPECT_EQ(names_of(after), names_of(kept));
        EXPECT_EQ(after, kept);
    }
}

TEST(RunEndings, ADeckAwaitedOnATerminalGetsAHintAndStopsOnCtrlC) {
    const std::string dir = scratch_dir("ending-terminal");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const pid_t pid = start_program(dir, slave);
    ::close(slave);
    // the run has opened its files and waits for the title
    ASSERT_TRUE(await_file(dir, "VERS", pid));
    ::usleep(100000);
    ::kill(pid, SIGINT);
    EXPECT_EQ(wait_status(pid), 130);
    ::close(master);
    const std::string errors = read_file(dir + "/errors.out");
    EXPECT_EQ(errors.rfind("quorax: reading the deck from the terminal (end it with Ctrl-D); usually: quorax < deck > report\n", 0),
              0u)
        << errors;
    EXPECT_TRUE(has(errors, "\nquorax: interrupted by signal 2 (SIGINT) before the first time step")) << errors;
}

// ---------------------------------------------------------------- warnings

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(RunEndings, WarningsTheReportBuriesAreAlsoToldOnStandardError) {
    std::string deck = two_step_deck();
    auto after = [&](const std::string& line, const std::string& more) {
        const auto at = deck.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        deck.insert(deck.find('\n', at) + 1, more);
    };
    after("A1  1A1  2                   1", "A1  2B1  9                   1      0.05      0.05       10.        0.\n");
    after("A1  1HTR 1                         HEAT",
          "B1  9HTR 2                         HEAT      3600.\nA1  2HTR 3                         XXXX      3600.\n");
    std::string unknown;
    for (int i = 1; i <= 7; ++i)
        unknown += "Q1  " + std::to_string(i) + "               0.3\n"
                   " 9.0000000000000E+04 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
                   " 0.0000000000000E+00 3.0000000000000E+02\n";
    after(" 0.0000000000000E+00 3.0000000000000E+02\n\nENDCY", "");
    deck.insert(deck.rfind("\n\nENDCY") + 1, unknown);
    // a misspelled keyword: its block is taken as comments
    deck.insert(deck.find("ENDCY"), "FOFT \nZ1  1\n\nTIMSE\n");
    const RunResult r = run_deck(deck, scratch_dir("ending-warnings"));
    ASSERT_EQ(r.status, 0) << r.errors << r.report;
    // each as the report has it, and on the error stream
    EXPECT_TRUE(has(r.report, " IGNORE UNKNOWN GENERATION OPTION *XXXX * AT ELEMENT *A1  2* SOURCE *HTR 3*"));
    const char* told[] = {
        "quorax: warning: connection \"A1  2\"-\"B1  9\" of file MESH names an element that is not in the mesh and is ignored\n",
        "quorax: warning: sink/source \"HTR 3\" at element \"A1  2\" has the unknown generation type \"XXXX \" and is ignored\n",
        "quorax: warning: sink/source \"HTR 2\" at the unknown element \"B1  9\" is ignored\n",
        "quorax: warning: FOFT names the unknown element \"Z1  1\": no time series\n",
        "quorax: warning: initial conditions of file INCON for the unknown element \"Q1  5\" are ignored\n",
        "quorax: warning: 7 initial conditions ignored for unknown elements in all (5 shown)\n",
        "which is no keyword (TIMES?): taken as a comment\n",
    };
    for (const char* t : told) EXPECT_EQ(count(r.errors, t), 1u) << t << "\n" << r.errors;
    EXPECT_FALSE(has(r.errors, "\"Q1  6\"")) << "the rest only counted";
    EXPECT_EQ(r.errors.rfind("\nquorax: MCYC = 2 steps done"), r.errors.rfind('\n', r.errors.size() - 2)) << "the closing line is last";
}

// ------------------------------------------------------------ command line

TEST(RunEndings, ArgumentsGetTheUsageLineHelpOrVersion) {
    struct Case {
        const char* arg;
        int status;
        const char* out;  // start of standard output
        const char* err;  // standard error
    };
    const Case cases[] = {
        {"deck.in", 2, "", "quorax: reads the deck on standard input: quorax < deck > report\n"},
        {"-h", 2, "", "quorax: reads the deck on standard input: quorax < deck > report\n"},
        {"--help", 0, "usage: quorax < deck > report\n", ""},
        {"--version", 0, "QUORAX 2.00", ""},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch_dir("ending-args");
        write_file(dir + "/deck.in", two_step_deck());
        EXPECT_EQ(wait_status(start_program(dir, -1, -1, c.arg)), c.status) << c.arg;
        EXPECT_EQ(read_file(dir + "/report.out").rfind(c.out, 0), 0u) << c.arg;
        EXPECT_EQ(read_file(dir + "/errors.out"), c.err) << c.arg;
        EXPECT_TRUE(files_of(dir).empty()) << c.arg << ": no file of a run is made";
    }
    // more than one argument
    const std::string dir = scratch_dir("ending-args-two");
    const std::string cmd = "cd '" + dir + "' && '" QX_BINARY "' --help extra < /dev/null > report.out 2> errors.out";
    const int st = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 2);
    EXPECT_EQ(read_file(dir + "/errors.out"), "quorax: reads the deck on standard input: quorax < deck > report\n");
}

}  // namespace
