// One-, two- and three-dimensional Cartesian meshes.
#pragma once

#include "state/array.h"

namespace qx {

// Reads the rotation angle and the grid increments, writes the elements and
// connections to MESH and prints the name table.
void GXYZ();
// Prints the table of block names of an NX*NY*NZ Cartesian mesh from the
// name list, in slices over the smallest dimension.
void PCAR(i64 nx, i64 ny, i64 nz);

}  // namespace qx
