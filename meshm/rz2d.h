// Two-dimensional radial (R-Z) meshes.
#pragma once

#include "state/array.h"

namespace qx {

// Reads the RADII, EQUID, LOGAR and LAYER sub-blocks, computes the annulus
// geometry into the mesh-maker state, prints it and starts MESH with its
// header record.
void RZ2D();
// Writes the elements and connections of the R-Z mesh to MESH: kind 1
// orders the blocks column by column, kind 2 layer by layer.  Then prints
// the name table.
void WRZ2D(i64 kind);
// Prints the table of block names of an R-Z mesh from the name list
// (entry `first` holds the first name in file order).
void PRZ2D(i64 kind, i64 first, i64 nr, i64 nlay);

}  // namespace qx
