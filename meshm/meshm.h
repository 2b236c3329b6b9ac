#pragma once

namespace qx {
// reads the mesh-maker sub-deck and generates the mesh.
void MESHM();
}
