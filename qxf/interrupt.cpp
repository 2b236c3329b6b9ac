#include "qxf/interrupt.h"

#include <string>

#include "qxf/ending.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void stop_before_cycle() {
    static const Layout L_MSG(
        "(/,' +++++++++ RUN INTERRUPTED BY SIGNAL',I3,' BEFORE THE FIRST TIME STEP --- NO FILE *SAVE* IS WRITTEN;',"
        "' STOP EXECUTION')");
    const i64 sig = cyc.SIGNAL;
    wr(U_OUT, L_MSG, sig);
    std::string text;
    {
        Writer w(text, L_MSG);
        w << sig;
    }
    // without the blank record before the message
    const std::size_t b = text.find_first_not_of('\n');
    echo_on_stderr(b == std::string::npos ? std::string_view() : std::string_view(text).substr(b));
    rend.HOW = Ending::interrupted;
    tell_ending();
    // the stop path removes the new versions of files not yet complete
    stop_run(int(128 + sig));
}

}  // namespace qx
