#include "state/stop.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "state/domain.h"

namespace qx {

namespace {

// Written by the main flow, read by the signal handler: lock-free atomics.
std::atomic<const char*> g_uninterruptible{nullptr};
std::atomic<bool> g_open_line{false};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read by a signal handler");

void put(const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, s, n);
        if (w <= 0) return;
        s += w;
        n -= std::size_t(w);
    }
}

}  // namespace

void note_stop_signal(int sig) {
    const bool first = cyc.SIGNAL == 0;
    cyc.SIGNAL = sig;
    const char* what = g_uninterruptible.load(std::memory_order_relaxed);
    // told once: a second signal during the same call adds nothing; on
    // several processes rank 0 tells it
    if (what == nullptr || !first || dom.RANK != 0) return;
    if (g_open_line.load(std::memory_order_relaxed)) put("\n");
    put(" +++++++++ STOP REQUESTED DURING ");
    put(what);
    put(", WHICH CANNOT BE INTERRUPTED --- THE RUN STOPS WHEN IT ENDS\n");
}

UninterruptibleCall::UninterruptibleCall(const char* what)
    : previous_(g_uninterruptible.exchange(what, std::memory_order_relaxed)) {}

UninterruptibleCall::~UninterruptibleCall() { g_uninterruptible.store(previous_, std::memory_order_relaxed); }

void note_open_stderr_line(bool open) { g_open_line.store(open, std::memory_order_relaxed); }

}  // namespace qx
