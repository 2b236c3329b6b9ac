// Coverage-guided fuzzing of a whole run on an arbitrary deck: the title,
// the deck reader, the blocks copied to the disk files and whatever the
// deck reaches after them.  A fatal stop is a normal outcome; a crash, a
// sanitizer report or a hang is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qxcg22/quorax.h"
#include "recordio/units.h"
#include "state/state.h"

namespace {

struct Stopped {
    int status;
};
void throw_stop(int status) { throw Stopped{status}; }

std::string g_report;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto dir = std::filesystem::temp_directory_path() / ("quorax-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* files[] = {"VERS", "MESH", "INCON", "GENER", "SAVE", "LINEQ", "TABLE", "MINC", "FOFT", "GOFT", "COFT"};
    qx::reset_state();
    for (const char* f : files) ::unlink(f);
    g_report.clear();
    qx::attach_memory_input(qx::U_IN, std::string(reinterpret_cast<const char*>(data), size));
    qx::attach_memory_output(qx::U_OUT, &g_report);
    qx::set_stop_hook(throw_stop);
    try {
        qx::QUORAX();
    } catch (const Stopped&) {
    }
    qx::reset_state();
    return 0;
}
