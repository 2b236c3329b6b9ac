/*
 * Runs the simulator for tests in two ways. Whole runs start the program in a directory of their
 * own, through a shell in run_deck or through fork and exec_program otherwise, and leave the
 * report in a file there. In-process runs go through Session, which moves to a scratch directory,
 * resets the global state and installs a hook that throws Stopped; Session::call turns that back
 * into a status. State, hook and working directory belong to the whole process, so two Sessions
 * must not overlap.
 */
#include "support/qxtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "qxcg22/flop.h"
#include "qxcg22/io.h"
#include "qxcg22/sinsub.h"
#include "qxf/input.h"
#include "qxf/rfile.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace fs = std::filesystem;

namespace qxtest {

std::string scratch_dir(const std::string& name) {
    // The process id keeps test programs running at the same time apart. Within one process a
    // repeated name wipes the earlier directory, so its results must be read before the name is
    // used again.
    fs::path base = fs::temp_directory_path() / ("quorax-tests-" + std::to_string(::getpid()));
    fs::path p = base / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string flushed_file(const std::string& path) {
    qx::flush_all();
    return read_file(path);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) v.push_back(l);
    return v;
}

void expect_golden(const std::string& name, const std::string& text) {
    const std::string path = std::string(QX_SOURCE_DIR) + "/tests/golden/" + name;
    // Being set is enough, whatever the value; nothing is compared then.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        write_file(path, text);
        return;
    }
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(file_exists(path)) << path;
    EXPECT_EQ(text, read_file(path));
}

// The size test also keeps w - s.size() from wrapping around, as it is unsigned. rj("20", 4) gives
// two blanks and "20".
std::string rj(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string lj(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

RunResult run_deck(const std::string& deck, const std::string& dir) {
    RunResult r;
    r.dir = dir;
    fs::create_directories(dir);
    write_file(dir + "/deck.in", deck);
    std::string cmd = "cd '" + dir + "' && '" QX_BINARY "' < deck.in > report.out 2> errors.out";
    int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.report = read_file(dir + "/report.out");
    r.errors = read_file(dir + "/errors.out");
    return r;
}

namespace {

// In a forked child: the program (the built one when null) in directory
// dir, standard input from in_fd (the file deck.in when -1), the report
// into report.out, standard error into the file err opened with err_flags;
// user other than -1 runs it as that user.
[[noreturn]] void exec_program(const std::string& dir, int in_fd, const char* err_path, int err_flags, int user,
                               const char* arg, const char* program) {
    // The exit codes tell the failed step: 120 directory, 121 files, 122 exec, 123 change of user.
    // _exit is used because exit would flush stdio buffers and run exit handlers inherited from
    // the test process.
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int in = in_fd >= 0 ? in_fd : ::open("deck.in", O_RDONLY);
    const int out = ::open("report.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path, err_flags, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(121);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The group goes first, since after setuid the process may no longer have the right to change
    // it. The files are already open by now, so the new user needs no permission to create them.
    if (user != -1 && (::setgid(gid_t(user)) != 0 || ::setuid(uid_t(user)) != 0)) ::_exit(123);
    // A null arg ends the argument list early, and the program then gets no argument.
    if (program == nullptr) program = QX_BINARY;
    ::execl(program, program, arg, static_cast<char*>(nullptr));
    ::_exit(122);
}

}  // namespace

int start_program(const std::string& dir, int in_fd, int user, const char* arg, const char* program) {
    // The caller has to wait for the child; a failed fork comes back as -1.
    const pid_t pid = ::fork();
    if (pid == 0) exec_program(dir, in_fd, "errors.out", O_WRONLY | O_CREAT | O_TRUNC, user, arg, program);
    return pid;
}

std::string stale_list_warning(const std::string& file, const std::string& why) {
    return " WWWWW WARNING WWWWW: THE INDEX LIST ON FILE *" + file +
           "* DOES NOT FIT THE NAMES OF THIS RUN (A FILE LEFT BY AN EARLIER RUN?):\n                      " + why +
           "\n                      --- BUILD THE LIST AGAIN FROM THE ELEMENT NAMES\n";
}

std::string with_steps(std::string deck, int steps) {
    // The leading newline finds PARAM only at the start of a line, so the deck needs such a line
    // after its title. rec1 is the start of the next record, and offset 4 is column 5. Steps must
    // fit in four digits, or the later columns shift.
    const auto at = deck.find("\nPARAM");
    const auto rec1 = deck.find('\n', at + 1) + 1;
    deck.replace(rec1 + 4, 4, rj(std::to_string(steps), 4));
    return deck;
}

std::string two_step_deck() {
    std::string deck = with_steps(read_file(std::string(QX_SOURCE_DIR "/tests/fixtures/hotgas_heated.in")), 2);
    const std::string incon =
        "INCON\nA1  1    1             0.3\n"
        " 9.0000000000000E+04 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00\n"
        " 0.0000000000000E+00 3.0000000000000E+02\n\n";
    deck.insert(deck.find("ENDCY"), incon);
    return deck;
}

namespace {
void throw_stop(int status) { throw Stopped{status}; }
}  // namespace

Session::Session(const std::string& name) {
    // The old directory is noted before the move, and the move comes before open_new, whose
    // relative name VERS then lands in the scratch directory.
    old_cwd_ = fs::current_path().string();
    dir = scratch_dir(name);
    fs::current_path(dir);
    qx::reset_state();
    qx::attach_memory_output(qx::U_OUT, &report);
    qx::set_stop_hook(throw_stop);
    // the registry writes version records from the first call of a routine
    qx::open_new(qx::U_VERS, "VERS");
}

Session::~Session() {
    qx::set_stop_hook(nullptr);
    qx::reset_state();
    fs::current_path(old_cwd_);
}

void Session::deck(const std::string& text) { qx::attach_memory_input(qx::U_IN, text); }

// Only Stopped is caught; any other exception passes on to the test.
int Session::call(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stopped& s) {
        return s.status;
    }
    return -1;
}

TerminalRun run_on_terminal(const std::string& dir, const std::function<void(int pid, const std::string& tty)>& watch) {
    TerminalRun r;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // A terminal that cannot be set up gives status -1 and no output.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
    const std::string slave = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) exec_program(dir, -1, slave.c_str(), O_WRONLY | O_NOCTTY, -1, nullptr, nullptr);
    // the terminal's output, until the program has ended and it is drained
    bool done = false;
    for (;;) {
        char buf[4096];
        struct pollfd pf {master, POLLIN, 0};
        // The 20 ms limit lets the loop look at the child even when it prints nothing.
        if (::poll(&pf, 1, 20) > 0 && (pf.revents & POLLIN)) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                r.tty.append(buf, std::size_t(n));
                if (watch && !done) watch(int(pid), r.tty);
                continue;
            }
        }
        // The loop ends only on a pass that finds no output after the child has been reaped, so
        // text written just before its end is still collected.
        if (done) break;
        // WNOHANG keeps the reading going; with a blocking wait, a child that fills the terminal's
        // buffer would never end. Once done is set the process id may be reused, so watch is no
        // longer called.
        done = ::waitpid(pid, &r.status, WNOHANG) == pid;
        // watch is also called on idle passes, with the text unchanged, so it must cope with
        // repeated calls.
        if (watch && !done) watch(int(pid), r.tty);
    }
    ::close(master);
    return r;
}

void load_to_cycle() {
    static const qx::Layout L_TITLE("(A80)");
    qx::IO();
    // The title is the deck's first record and is taken here, so INPUT starts at the record after
    // it.
    qx::rd(qx::U_IN, L_TITLE, qx::prm.TITLE);
    qx::INPUT();
    qx::FLOP();
    qx::RFILE();
    qx::SINSUB();
}

LineqSession::LineqSession(const std::string& name) : s(name) {
    // The Session constructor has already opened this unit as a file; from here on its records go
    // to vers.
    qx::attach_memory_output(qx::U_VERS, &vers);
    qx::open_new(qx::U_LINEQ, "LINEQ");
}

std::string LineqSession::lineq_file() { return flushed_file(s.dir + "/LINEQ"); }

}  // namespace qxtest
