// The parts of the loader RFILE, one file each: elements and connections
// (rfile_mesh.cpp), generation items with their wellbore tables
// (rfile_gener.cpp), initial conditions in both modes (rfile_incon.cpp) and
// the name indices and time-series selections (rfile_names.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// Initial conditions: every element in element order (the default; a file
// whose entries do not name the elements in order is read by name
// instead), or defaults from the materials and the entries of the file by
// name (START).
void load_incon_in_order(const ElementIndex& ix);
void load_incon_by_name(const ElementIndex& ix);

// An entry read from an index list of unit `unit`: an element number or 0;
// anything else is an input error.
void check_index(int unit, i64 value, const char* list);

// An index list written by an earlier run, read after its marker: `count`
// entries, each 0 or an element number.  `fits` is false when the list
// holds fewer or more entries, or an entry beyond the elements of this
// mesh (a negative entry is an input error); `why` then says what is
// wrong.  `records` counts the records read after the marker, so that the
// caller can step back to it.
struct IndexList {
    std::vector<i64> v;  // entries 1..count at v[0..count-1]
    bool fits = true;
    i64 records = 0;
    std::string why;
};
IndexList read_index_list(int unit, i64 count, const char* list);

// Whether the entry e of an index list is not the element named `name`:
// an element number for another name, or 0 for a name of the mesh.
bool names_differ(const ElementIndex& ix, i64 e, const Text<5>& name);

// Steps unit back over a list read by read_index_list and its marker, so
// that a new list can be written in their place.
void back_to_marker(int unit, const IndexList& l);

// Writes the marker and the list that `entries` writes in place of the
// blank terminator that ends unit (listed false) or of a list that does not
// fit, the unit stepped back to its marker (listed true).  A list that
// cannot be written (writable false: an entry too wide for its field)
// leaves a terminated file as it is, and has a list of an earlier run give
// way to the blank terminator.
void put_index_list(int unit, bool listed, bool writable, const std::function<void()>& entries);

// The warning that an index list does not fit the names of this run and is
// built again from the element names.
void stale_list_warning(int unit, const std::string& why);

}  // namespace qx
