// The parts of the loader RFILE, one file each: elements and connections
// (rfile_mesh.cpp), generation items with their wellbore tables
// (rfile_gener.cpp), initial conditions in both modes (rfile_incon.cpp) and
// the name indices and time-series selections (rfile_names.cpp).
#pragma once

#include "qxf/nameindex.h"

namespace qx {

// Reads the element section of unit mu (the state is sized for it).
void load_elements(int mu);
void build_element_index(ElementIndex& ix);
// The short-printout element and the FOFT selections by name.
void resolve_element_names(const ElementIndex& ix);

// Reads the connection section and resolves its element names (or reads
// their index list).
void load_connections(int mu, const ElementIndex& ix);
// The COFT selections by name.
void resolve_connection_names();

// Reads the generation items and their tables (gen.NGTAB is the number of
// table points loaded); false when a wellbore-table capacity is exceeded.
bool load_generation(const ElementIndex& ix);
// The GOFT selections by name.
void resolve_generation_names();

// Initial conditions: every element in element order, names not compared
// (the default), or defaults from the materials and the entries of the
// file by name (START).
void load_incon_in_order();
void load_incon_by_name(const ElementIndex& ix);

// An entry read from an index list of unit `unit`: an element number or 0;
// anything else is an input error.
void check_index(int unit, i64 value, const char* list);

}  // namespace qx
