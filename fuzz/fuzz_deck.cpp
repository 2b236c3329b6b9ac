// Coverage-guided fuzzing of a whole run on an arbitrary deck: the title,
// the deck reader, the blocks copied to the disk files and whatever the
// deck reaches after them.  A fatal stop is a normal outcome; a crash, a
// sanitizer report or a hang is a fault.
//
// One execution is kept short by the deck itself: a deck whose PARAM block
// asks for more than kMaxSteps time steps is not run (it is no fault of the
// program that many steps take long).  The program is never changed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "qxcg22/quorax.h"
#include "recordio/numfmt.h"
#include "recordio/units.h"
#include "state/state.h"

namespace {

struct Stopped {
    int status;
};
void throw_stop(int status) { throw Stopped{status}; }

std::string g_report;

constexpr std::int64_t kMaxSteps = 30;

// True when some PARAM keyword record (any record after the title that
// starts with PARAM) is followed by a record whose MCYC field, columns 5-8,
// reads as more than kMaxSteps under the rules of the deck reader.
bool asks_for_many_steps(std::string_view deck) {
    std::size_t pos = deck.find('\n');
    bool after_param = false;
    while (pos != std::string_view::npos) {
        ++pos;
        std::size_t end = deck.find('\n', pos);
        std::string_view rec = deck.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
        if (after_param && rec.size() > 4) {
            std::int64_t mcyc = 0;
            if (qx::numfmt::get_i(rec.substr(4, 4), mcyc) == qx::numfmt::ReadStatus::ok && mcyc > kMaxSteps) return true;
        }
        after_param = rec.substr(0, 5) == "PARAM";
        pos = end;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto dir = std::filesystem::temp_directory_path() / ("quorax-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string deck(reinterpret_cast<const char*>(data), size);
    if (asks_for_many_steps(deck)) return -1;
    static const char* files[] = {"VERS", "MESH", "INCON", "GENER", "SAVE", "LINEQ", "TABLE", "MINC", "FOFT", "GOFT", "COFT"};
    qx::reset_state();
    for (const char* f : files) ::unlink(f);
    g_report.clear();
    qx::attach_memory_input(qx::U_IN, deck);
    qx::attach_memory_output(qx::U_OUT, &g_report);
    qx::set_stop_hook(throw_stop);
    try {
        qx::QUORAX();
    } catch (const Stopped&) {
    }
    qx::reset_state();
    return 0;
}
