#pragma once

namespace qx {
// CPU time (user time of the process) in seconds; negative when unavailable.
void SECOND(double& t);
}
