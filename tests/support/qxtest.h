// Test support: scratch directories, whole runs of the program on a deck,
// and in-process calls of routines with the deck and report in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qxtest {

// A fresh, empty directory for one test (under the build's temp area).
std::string scratch_dir(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// A file of the run as it stands once every unit is flushed.
std::string flushed_file(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
// Compares text with tests/golden/<name>; QX_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const std::string& text);

// Deck fields: s right- or left-justified in w columns (longer s stays whole).
std::string rj(const std::string& s, std::size_t w);
std::string lj(const std::string& s, std::size_t w);

struct RunResult {
    int status = -1;      // exit status of the program
    std::string report;   // standard output
    std::string errors;   // standard error
    std::string dir;      // working directory of the run
};

// Runs the built program on `deck` in directory `dir` (created if needed).
RunResult run_deck(const std::string& deck, const std::string& dir);

// Starts the built program in directory `dir` as a child process, with
// standard input from `in_fd` (the file deck.in of `dir` when -1), the
// report into report.out and standard error into errors.out there;
// `user` other than -1 runs it as that user, `arg` is its one argument,
// `program` a copy of the program to run instead.  Returns the child's
// process id.
int start_program(const std::string& dir, int in_fd = -1, int user = -1, const char* arg = nullptr,
                  const char* program = nullptr);

// The report's warning that the index list on `file` (MESH, GENER) does
// not fit the names of the run, with the reason `why`, and is built again.
std::string stale_list_warning(const std::string& file, const std::string& why);

// The deck with the number of time steps (PARAM record 1, columns 5-8) set.
std::string with_steps(std::string deck, int steps);

// Two elements heated for two time steps: the deck writes MESH, GENER and
// INCON, the run VERS, the report and SAVE at its end.
std::string two_step_deck();

// Runs the built program in `dir` on its file deck.in, the report to
// report.out and standard error on a terminal (a pseudo-terminal whose
// output is collected).  After every piece of output, `watch` (when given)
// sees the process and all the terminal has received so far, and may act
// on the run (send it a signal).  Returns when the program has ended and
// the terminal is drained; status is that of waitpid.
struct TerminalRun {
    int status = -1;
    std::string tty;
};
TerminalRun run_on_terminal(const std::string& dir,
                            const std::function<void(int pid, const std::string& tty)>& watch = {});

// Thrown by the stop path while a Session is active.
struct Stopped {
    int status;
};

// An in-process run: the state is reset, the working directory is a
// scratch directory, the deck comes from memory and the report goes to
// `report`; a stop of the run comes back as its status.  The VERS file is
// open (version records of first calls); other files are the test's own.
class Session {
public:
    explicit Session(const std::string& name);
    ~Session();
    void deck(const std::string& text);
    // Runs f; returns -1 when it returned normally, else the stop status.
    int call(const std::function<void()>& f);
    std::string report;
    std::string dir;

private:
    std::string old_cwd_;
};

// The main sequence up to the time-step cycle, in this process: files,
// title, deck, loading and the solver parameters (in a Session with its
// deck).
void load_to_cycle();

// A Session for the linear-solver driver: the version records kept in
// `vers`, the LINEQ file open in the scratch directory.
struct LineqSession {
    Session s;
    std::string vers;
    explicit LineqSession(const std::string& name);
    std::string lineq_file();  // the LINEQ file as written so far
};

}  // namespace qxtest
