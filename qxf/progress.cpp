#include "qxf/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

struct ProgressLine {
    bool on = false;
    bool shown = false;
    Clock::time_point last{};
    std::string text;
    // the linear solve in progress: when it began, its last iteration, and
    // whether the line shows it
    Clock::time_point solve_start{};
    i64 solve_iter = 0;
    bool solve_shown = false;
};
ProgressLine g_progress;

constexpr auto kInterval = std::chrono::milliseconds(250);
// a linear solve is shown once it has run this long
constexpr auto kLongSolve = std::chrono::milliseconds(500);

// The line; with `solve` also the iteration and error estimate of the
// linear solve in progress.
void show(bool solve = false, i64 iter = 0, double err = 0.0) {
    static const Layout L_SOLVE("('  linear solve: iteration',I7,'  residual ',1P,E10.3)");
    static const Layout L_WITH_END(
        "(' QUORAX  step',I7,'  time ',1P,E11.4,' s (',0P,F6.2,' % of TIMAX)  iterations',I3,' (',I8,' in all)',"
        "'  reductions',I3)");
    static const Layout L_OPEN_END(
        "(' QUORAX  step',I7,'  time ',1P,E11.4,' s  iterations',I3,' (',I8,' in all)  reductions',I3)");
    ProgressLine& p = g_progress;
    p.text.clear();
    p.text.push_back('\r');
    if (prm.TIMAX > 0) {
        const double share = 100.0 * prm.SUMTIM / prm.TIMAX;
        Writer(p.text, L_WITH_END) << prm.KCYC << prm.SUMTIM << share << prm.ITER << prm.ITERC << cyc.NRED;
    } else {
        Writer(p.text, L_OPEN_END) << prm.KCYC << prm.SUMTIM << prm.ITER << prm.ITERC << cyc.NRED;
    }
    if (solve) Writer(p.text, L_SOLVE) << iter << err;
    p.solve_shown = solve;
    p.text.append("\x1b[K");  // clear what an earlier, longer line left
    std::fwrite(p.text.data(), 1, p.text.size(), stderr);
    std::fflush(stderr);
    p.shown = true;
    note_open_stderr_line(true);
}

}  // namespace

void progress_start() {
    g_progress = ProgressLine{};
    // a report on the same terminal would be overwritten by the progress line
    g_progress.on = ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1;
}

void progress_update(bool force) {
    ProgressLine& p = g_progress;
    if (!p.on) return;
    const auto now = Clock::now();
    // a solve shown on the line has ended: the line drops it at once
    if (!force && !p.solve_shown && p.shown && now - p.last < kInterval) return;
    p.last = now;
    show();
}

void progress_solve(i64 iter, double err) {
    ProgressLine& p = g_progress;
    if (!p.on) return;
    const auto now = Clock::now();
    // every solver reports its first iteration as 1
    if (iter <= 1 || iter < p.solve_iter) p.solve_start = now;
    p.solve_iter = iter;
    if (now - p.solve_start < kLongSolve) return;
    if (p.shown && now - p.last < kInterval) return;
    p.last = now;
    show(true, iter, err);
}

void progress_end() {
    ProgressLine& p = g_progress;
    if (!p.on) return;
    show();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    note_open_stderr_line(false);
    p.on = false;
}

}  // namespace qx
