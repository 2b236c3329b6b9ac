// Pieces shared by the mesh makers: the 35-character name sequence, the
// read-back of the element names just written to MESH, and the common
// reads of the mesh-maker sub-deck.
#pragma once

#include "state/array.h"

namespace qx {

// Number of characters in the name sequence "123456789ABC...XYZ".
inline constexpr i64 NNA = 35;

// NA(k), the k-th character of the name sequence, k = 1..35.  The callers
// keep their indices in range (the meshes whose names cannot be formed are
// rejected before any name is made); an index outside stops the run.
char NA(i64 k);

// Rewinds MESH, skips its header record and reads the names (first five
// columns) of the next n element records into the name list, which is
// first given room for them.  Returns true (the names are read).
bool read_back_names(i64 n);

// Prints the warning for a mesh too large for the printed name table.
void name_table_skipped(i64 n);

}  // namespace qx
