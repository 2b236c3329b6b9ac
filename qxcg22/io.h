#pragma once

namespace qx {
// Opens the standing disk files of the run and reports whether they existed.
void IO();
}
