#pragma once

namespace qx {
// Chooses the block-by-block permeability modification (domain "SEED ")
// and fills PMOD.
void PMIN();
// Replaces S by the next pseudo-random number in (0, 1).
void RAND(double& S);
}  // namespace qx
