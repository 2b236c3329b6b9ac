#include "qxf/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

struct ProgressLine {
    bool on = false;
    bool shown = false;
    Clock::time_point last{};
    std::string text;
};
ProgressLine g_progress;

constexpr auto kInterval = std::chrono::milliseconds(250);

void show() {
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
    p.text.append("\x1b[K");  // clear what an earlier, longer line left
    std::fwrite(p.text.data(), 1, p.text.size(), stderr);
    std::fflush(stderr);
    p.shown = true;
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
    if (!force && p.shown && now - p.last < kInterval) return;
    p.last = now;
    show();
}

void progress_end() {
    ProgressLine& p = g_progress;
    if (!p.on) return;
    show();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    p.on = false;
}

}  // namespace qx
