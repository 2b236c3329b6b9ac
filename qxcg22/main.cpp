#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "domain/comm.h"
#include "qxcg22/quorax.h"
#include "qxf/cycit.h"
#include "recordio/units.h"
#include "state/domain.h"

namespace {

const char kUsage[] = "quorax: reads the deck on standard input: quorax < deck > report\n";

const char kHelp[] =
    "usage: quorax < deck > report\n"
    "\n"
    "QUORAX simulates non-isothermal multiphase, multicomponent flow in porous and\n"
    "fractured media.  It reads the title and the input deck on standard input,\n"
    "writes the report on standard output and its files (MESH, MINC, INCON, GENER,\n"
    "SAVE, LINEQ, TABLE, VERS, FOFT, COFT, GOFT) in the working directory; one run\n"
    "at a time per directory.  The last line on standard error says how the run\n"
    "ended.\n"
    "\n"
    "exit status: 0 at a normal end and after ENDFI; 1 when the run failed or its\n"
    "flow simulation was skipped; 128 + the signal number after SIGINT or SIGTERM;\n"
    "2 for a wrong command line.\n"
    "\n"
    "options: --help (this text), --version\n";

const char kVersion[] = "QUORAX 2.00 with equation-of-state module RADEQ\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::fputs(kVersion, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::fputs(kUsage, stderr);
        return 2;
    }
    // SIGINT and SIGTERM stay the program's until it exits: one that comes
    // after the run has told how it ended changes neither the files nor
    // the exit status (with the default action it would kill the process
    // and turn a complete run into one killed by the signal)
    qx::hold_stop_signals();
    // started by mpiexec: a run on the processes it started
    if (qx::processes_start() != 0) {
        std::fputs("quorax: MPI cannot be started for the processes of the run\n", stderr);
        return 1;
    }
    if (qx::dom.NPROC > 1) qx::set_stop_hook(qx::processes_stop);
    int status = 0;
    if (qx::dom.RANK == 0) {
        // a deck typed at the terminal is rarely what was meant
        if (::isatty(STDIN_FILENO) == 1)
            std::fputs(
                "quorax: reading the deck from the terminal (end it with Ctrl-D); usually: quorax < deck > report\n",
                stderr);
        status = qx::QUORAX();
    } else {
        status = qx::FOLLOW();
    }
    qx::processes_end();
    return status;
}
