#include "qxf/ending.h"

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "domain/comm.h"
#include "recordio/record.h"
#include "recordio/units.h"
#include "state/state.h"

namespace qx {

namespace {

// A time or a share as the closing line shows it.
std::string seconds(double t) {
    static const Layout L_T("(1P,E12.6)");
    std::string s = wr_text(L_T, t);
    return s.substr(s.find_first_not_of(' '));
}
std::string percent(double share) {
    static const Layout L_P("(F7.2)");
    std::string s = wr_text(L_P, share);
    return s.substr(s.find_first_not_of(' '));
}

// "at t = ... s after time step N" and, with an end time, the share of
// TIMAX reached.
std::string where(bool share = true) {
    std::string s = "at t = " + seconds(prm.SUMTIM) + " s after time step " + std::to_string(prm.KCYC);
    if (share && prm.TIMAX > 0)
        s += " (" + percent(100.0 * prm.SUMTIM / prm.TIMAX) + " % of TIMAX = " + seconds(prm.TIMAX) + " s)";
    return s;
}

std::string signal_name(int sig) {
    if (sig == SIGINT) return "signal " + std::to_string(sig) + " (SIGINT)";
    if (sig == SIGTERM) return "signal " + std::to_string(sig) + " (SIGTERM)";
    return "signal " + std::to_string(sig);
}

std::string trimmed(std::string_view s) {
    const auto e = s.find_last_not_of(' ');
    return std::string(e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1));
}

// Seconds that a rank stopped at a copy of another rank's element waits
// for that rank's stop to end the run.
constexpr double kCopyStopWait = 30.0;

// Warnings of each kind told one by one before they are only counted.
constexpr i64 kToldOneByOne = 5;

const char* warning_name(Warning kind) {
    switch (kind) {
        case Warning::keyword: return "records that look like misspelled keywords";
        case Warning::connection: return "connections ignored for unknown elements";
        case Warning::source: return "sinks/sources ignored for unknown elements";
        case Warning::gentype: return "generation items ignored for unknown types";
        case Warning::incon: return "initial conditions ignored for unknown elements";
        case Warning::series: return "time-series names ignored";
        case Warning::material: return "elements ignored for unknown materials";
    }
    return "warnings";
}

// The closing line of the run, as rend.HOW says it ended.
std::string ending_line() {
    std::string line = "quorax: ";
    switch (rend.HOW) {
        case Ending::timax:
            line += "reached TIMAX " + where(false) + "; SAVE written";
            break;
        case Ending::mcyc:
            line += "MCYC = " + std::to_string(prm.MCYC) + " steps done " + where() + "; SAVE written";
            break;
        case Ending::cpu:
            line += "CPU limit MSEC = " + std::to_string(prm.MSEC) + " s reached " + where() + "; SAVE written";
            break;
        case Ending::steady:
            line += "ten steps in a row converged on their first iteration (steady state assumed) " + where() +
                    (prm.TIMAX > 0 ? "" : " (no TIMAX)") + "; SAVE written";
            break;
        case Ending::failure:
            line += "failed: convergence failure after two steps that converged on their first iteration, stopped "
                    "after the next step " + where() + "; SAVE written";
            break;
        case Ending::reductions:
            line += "failed: stopped after 25 reductions of one time step " + where() +
                    "; SAVE holds the last converged state";
            break;
        case Ending::interrupted:
            if (cyc.RUNNING != 0)
                line += "interrupted by " + signal_name(int(cyc.SIGNAL)) + " " + where() +
                        "; SAVE holds the last converged state";
            else
                line += "interrupted by " + signal_name(int(cyc.SIGNAL)) + " before the first time step; no SAVE written";
            break;
        case Ending::bypassed:
            line += "flow simulation bypassed (ENDFI)";
            break;
        case Ending::skipped:
            line += "skipped: " + (rend.SKIPWHY.is_blank() ? std::string("the flow simulation was not run (see the report)")
                                                            : trimmed(rend.SKIPWHY.view())) +
                    "; no time step run, SAVE not written";
            break;
        case Ending::fatal:
            line += "stopped by the error above ";
            line += cyc.RUNNING != 0 ? "at t = " + seconds(prm.SUMTIM) + " s during time step " + std::to_string(prm.KCYC)
                                     : std::string("before the first time step");
            break;
        case Ending::none:
            line += "ended before its time stepping";
            break;
    }
    return line;
}

}  // namespace

void tell_range_failure() {
    static const Layout L_RANGE("(' TEMPERATURE = ',E12.6,'  OUT OF RANGE IN COWAT')");
    if (rend.RANGEKCYC == prm.KCYC && dom.RANK == 0) echo_on_stderr(wr_text(L_RANGE, rend.RANGET));
}

void skip_reason(std::string_view why) {
    if (rend.SKIPWHY.is_blank()) rend.SKIPWHY = Text<120>(std::string(why));
}

int ending_status() {
    switch (rend.HOW) {
        case Ending::timax:
        case Ending::mcyc:
        case Ending::cpu:
        case Ending::steady:
        case Ending::bypassed:
            return 0;
        case Ending::interrupted:
            return 128 + int(cyc.SIGNAL);
        case Ending::none:
        case Ending::fatal:
        case Ending::failure:
        case Ending::reductions:
        case Ending::skipped:
            break;
    }
    return 1;
}

void tell_fatal_ending(int status) {
    if (rend.TOLD != 0 || status == 0) return;
    rend.HOW = Ending::fatal;
    // a stop at a copy of another rank's element: that rank evaluates the
    // original the same way, takes the same stop and tells it, and its
    // MPI_Abort ends this rank too (this rank's abort could end it before
    // it has told it).  Should that not come, this rank tells it itself.
    if (!deferred_diagnostic().empty()) {
        if (stops_alone()) await_abort(kCopyStopWait);
        echo_on_stderr(deferred_diagnostic());
        mute_report(false);
        write_records(unit(U_OUT), deferred_diagnostic());
        if (dom.RANK == 0) flush_all();
    }
    // a rank other than rank 0 that stops on its own: rank 0 never learns
    // of it, so this rank puts into the report what rank 0 would have put
    // there for it (what it wrote in the loop in progress, then the
    // diagnostic) and tells the ending itself, after the diagnostic that
    // is already on standard error
    if (dom.RANK != 0 && stops_alone()) {
        rend.TOLD = 1;
        // mpiexec passes on the output of each process as it comes, in
        // pieces: a moment first for what the others wrote before this
        // stop (rank 0's report up to the step in progress) to pass, so
        // that the lines of two processes do not cross
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        report_kept_on_stdout();
        echo_on_stderr(ending_line());
        return;
    }
    tell_ending();
}

void tell_ending() {
    if (rend.TOLD != 0) return;
    rend.TOLD = 1;
    // on several processes rank 0 tells it
    if (dom.RANK != 0) return;
    warnings_done();
    echo_on_stderr(ending_line());
}

void warn(Warning kind, std::string_view text) {
    i64& n = rend.NWARN(int(kind));
    n += 1;
    if (n <= kToldOneByOne) echo_on_stderr("quorax: warning: " + std::string(text));
}

void warnings_done() {
    for (int k = int(Warning::keyword); k <= int(Warning::material); ++k) {
        const i64 n = rend.NWARN(k);
        if (n > kToldOneByOne)
            echo_on_stderr("quorax: warning: " + std::to_string(n) + " " + warning_name(Warning(k)) + " in all (" +
                           std::to_string(kToldOneByOne) + " shown)");
    }
}

}  // namespace qx
