#include "petscsolv/session.h"

#include <petscsys.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace qx {

namespace {

bool g_running = false;
bool g_began_mpi = false;    // this program started MPI (and ends it at exit)
bool g_exit_hook = false;
// the callbacks before the end: one per solver on PETSc
constexpr int kReleases = 4;
void (*g_release[kReleases])() = {};

std::string g_error;

// Keeps the routine and text of the first report of an error and gives
// its code back to the caller.
PetscErrorCode keep_error(MPI_Comm, int, const char* func, const char*, PetscErrorCode n, PetscErrorType p,
                          const char* mess, void*) {
    if (p == PETSC_ERROR_INITIAL) {
        g_error = std::string(func ? func : "?") + ": " + (mess ? mess : "");
        // one line, printable characters only
        for (char& c : g_error)
            if (c < ' ' || c > '~') c = ' ';
    }
    return n;
}

void at_exit() {
    petsc_end();
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (g_began_mpi && !finalized) MPI_Finalize();
}

// The dispositions of every ordinary signal, so that what the MPI and
// PETSc start-ups install (crash handlers) is taken back and the program's
// own handlers of SIGINT and SIGTERM stay in charge.
struct Dispositions {
    struct sigaction old[NSIG];
    bool saved[NSIG] = {};
    Dispositions() {
        for (int s = 1; s < NSIG; ++s) saved[s] = sigaction(s, nullptr, &old[s]) == 0;
    }
    ~Dispositions() {
        for (int s = 1; s < NSIG; ++s)
            if (saved[s] && s != SIGKILL && s != SIGSTOP) sigaction(s, &old[s], nullptr);
    }
};

// An environment variable taken out of the environment for a while.
struct HiddenVariable {
    const char* name;
    bool was_set = false;
    std::string value;
    explicit HiddenVariable(const char* n) : name(n) {
        if (const char* v = std::getenv(n)) {
            was_set = true;
            value = v;
            unsetenv(n);
        }
    }
    ~HiddenVariable() {
        if (was_set) setenv(name, value.c_str(), 1);
    }
};

}  // namespace

int petsc_start() {
    if (g_running) return 0;
    Dispositions keep;
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) {
        int finalized = 0;
        MPI_Finalized(&finalized);
        if (finalized) return MPI_ERR_OTHER;  // MPI cannot start twice in one process
        int provided = 0;
        const int rc = MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
        if (rc != MPI_SUCCESS) return rc;
        g_began_mpi = true;
    }
    if (!g_exit_hook) {
        std::atexit(at_exit);
        g_exit_hook = true;
    }
    // before the start-up reads them: no signal handler, no options files
    PetscOptionsSetValue(nullptr, "-no_signal_handler", nullptr);
    PetscOptionsSetValue(nullptr, "-skip_petscrc", nullptr);
    // nor options from the environment, which the start-up reads
    PetscErrorCode ierr = 0;
    {
        HiddenVariable options("PETSC_OPTIONS"), yaml("PETSC_OPTIONS_YAML");
        ierr = PetscInitializeNoArguments();
    }
    if (ierr != 0) return int(ierr);
    g_running = true;
    g_error.clear();
    // errors come back as codes to the caller
    ierr = PetscPushErrorHandler(keep_error, nullptr);
    // options taken from the environment (PETSC_OPTIONS) have no say in
    // the solves or in the end of the session
    if (ierr == 0) ierr = PetscOptionsClear(nullptr);
    if (ierr != 0) {
        petsc_end();
        return int(ierr);
    }
    return 0;
}

const char* petsc_last_error() { return g_error.c_str(); }

bool petsc_running() { return g_running; }

void petsc_on_end(void (*release)()) {
    for (auto& r : g_release) {
        if (r == release) return;
        if (!r) {
            r = release;
            return;
        }
    }
}

void petsc_end() {
    if (!g_running) return;
    for (auto r : g_release)
        if (r) r();
    PetscPopErrorHandler();
    PetscFinalize();
    g_running = false;
}

}  // namespace qx
