#pragma once

namespace qx {
// prints the input data.
void INDATA();
}
