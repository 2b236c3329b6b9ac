#pragma once

namespace qx {
// Solves the Jacobian system of the current Newton iteration with the solver
// MATSLV selects (with Z- and O-preprocessing as selected): R receives the
// increments and DX grows by WNR times them.
void LINEQ();

// The end of a run for the solvers: the PETSc session (MATSLV = 7) ends.
void LINEQ_END();
}
