#pragma once

namespace qx {
// runs the time-step cycle.
void CYCIT();
}
