// The dispositions of every ordinary signal, kept for a while: what a
// library start-up installs meanwhile (crash handlers of MPI and PETSc) is
// taken back when the object goes, so that the program's own handlers of
// SIGINT and SIGTERM stay in charge.
#pragma once

#include <csignal>

namespace qx {

class KeptDispositions {
public:
    KeptDispositions() {
        for (int s = 1; s < NSIG; ++s) saved_[s] = sigaction(s, nullptr, &old_[s]) == 0;
    }
    ~KeptDispositions() {
        for (int s = 1; s < NSIG; ++s)
            if (saved_[s] && s != SIGKILL && s != SIGSTOP) sigaction(s, &old_[s], nullptr);
    }
    KeptDispositions(const KeptDispositions&) = delete;
    KeptDispositions& operator=(const KeptDispositions&) = delete;

private:
    struct sigaction old_[NSIG];
    bool saved_[NSIG] = {};
};

}  // namespace qx
