#pragma once

namespace qx {
// Writes the restart file SAVE at the end of a run: porosity and primary
// variables of every element in the INCON layout, then the restart record.
void WRIFI();
}  // namespace qx
