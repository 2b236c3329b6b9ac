#pragma once

namespace qx {
// loads the mesh, generation items and initial conditions.
void RFILE();
}
