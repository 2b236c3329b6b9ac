// Record layouts of the MESH (and MINC), GENER and INCON (and SAVE) files,
// each defined once, with the small functions that write and read them.
// Every writer of these files (the deck blocks, the mesh makers, the
// restart writer) and every reader (the loader, the MINC partitioning)
// goes through them.
//
// Element and source names are five characters: a three-character prefix
// and a two-digit number (A3,I2).
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "recordio/record.h"
#include "state/array.h"

namespace qx {

// The name of a prefix (three characters) and a number 0..99 (A3,I2).
Text<5> element_name(std::string_view prefix, i64 number);

// A real field of a record to write: a value, a blank field, or a text in
// the field's columns (left-justified).
struct RealField {
    double value = 0;
    InField text{};
    bool is_value = false;
    RealField(double v) : value(v), is_value(true) {}  // implicit: a value is the usual field
    explicit RealField(InField t) : text(t) {}
};
inline RealField blank_field() { return RealField(InField{}); }
inline RealField text_field(std::string_view t) { return RealField(InField{t}); }

// The files of this header are read back: a value that is not a finite
// number cannot be, and is never written.  Every writer below refuses one
// with a fatal diagnostic naming the record, its name (element, source,
// connection), the file and the value.
// A value as a diagnostic shows it: 1PE12.5 without leading blanks
// ("1.23450E+02", "Infinity", "NaN").
std::string number_text(double v);
[[noreturn]] void refuse_non_finite(int unit, const char* record, std::string_view name, double value);
inline void check_finite(int unit, const char* record, std::string_view name, double value) {
    if (!std::isfinite(value)) refuse_non_finite(unit, record, name, value);
}
template <class T>
void check_finite(int unit, const char* record, std::string_view name, Run<T> values) {
    for (i64 i = 0; i < values.n; ++i) check_finite(unit, record, name, values.p[i]);
}

// ------------------------------------------------------- MESH and MINC

// Element record (A5,10X,A3,A2,2E10.4,4E10.4): 1-5 name; 16-20 material, a
// material name when columns 16-18 are not blank, else a material number
// right-justified (in 19-20 as read by the loader); 21-30 volume; 31-40
// heat-exchange area; 41-50 permeability modifier; 51-80 x, y, z.
const Layout& L_MESH_ELEMENT();
// Connection record (2A5,15X,I5,5E10.4): 1-5 and 6-10 the element names;
// 26-30 ISOT; 31-40 DEL1; 41-50 DEL2; 51-60 AREA; 61-70 BETA; 71-80 SIGX.
const Layout& L_MESH_CONNECTION();

// Writes an element record; `reals` are volume, heat-exchange area,
// permeability modifier, x, y, z, as many as given (the record ends after
// the last).
void write_mesh_element(int unit, const Text<5>& name, const Text<5>& material, std::initializer_list<RealField> reals);
// The material field of a material number, right-justified in five columns.
Text<5> material_field(i64 number);

// The fields of an element record as read.
struct MeshElement {
    Text<5> name;
    Text<5> material;  // columns 16-20
    double volume = 0, hxarea = 0, pmod = 0, x = 0, y = 0, z = 0;
};
// Reads an element record; with_pmod false passes over the permeability
// modifier's columns without reading them.
void read_mesh_element(int unit, MeshElement& e, bool with_pmod = true);
// Columns 16-18 and 19-20 of the material field.
inline std::string_view material_head(const Text<5>& m) { return m.view().substr(0, 3); }
inline std::string_view material_tail(const Text<5>& m) { return m.view().substr(3, 2); }

// Writes a connection record; `reals` are DEL1, DEL2, AREA, BETA, SIGX,
// as many as given (the record ends after the last).
void write_mesh_connection(int unit, const Text<5>& name1, const Text<5>& name2, i64 isot,
                           std::initializer_list<RealField> reals);

struct MeshConnection {
    Text<5> name1, name2;
    i64 isot = 0;
    double del1 = 0, del2 = 0, area = 0, beta = 0, sigx = 0;
};
// Reads a connection record; the last nreal of the five reals (DEL1, DEL2,
// AREA, BETA, SIGX) are read, the others keep their value.
void read_mesh_connection(int unit, MeshConnection& c, int nreal = 5);

// ------------------------------------------------ shared by the files

// The word that opens a section ("ELEME", "CONNE", "GENER", "INCON"), read
// as (A5); the terminator record of a section (five blanks), the marker
// before an index list, and the index list itself (16I5).
const Layout& L_SECTION_WORD();
void write_section_end(int unit);
void write_list_marker(int unit);
const Layout& L_INDEX_LIST();
// The same records read as text, a field of five columns per entry.
const Layout& L_INDEX_LIST_TEXT();
// Whether an element index can be written in a field of an index list: a
// list with an entry that cannot is not written at all.
bool fits_index_field(i64 v);
inline const Text<5> kListMarker("+++  ");

// ------------------------------------------------------------- GENER

// Sink/source record (2A5,15X,I5,5X,A5,3G10.4): 1-5 element name; 6-10
// source name; 26-30 GTABN; 36-39 type word; 40 table flag; 41-70 the
// three values.
struct GenerItem {
    Text<5> element, source;
    i64 gtabn = 0;
    Text<5> type;  // type word and table flag
    double v1 = 0, v2 = 0, v3 = 0;
};
void write_gener_item(int unit, const GenerItem& g);
void read_gener_item(int unit, GenerItem& g);
// A time table list (4E14.7): each list starts on a new record.
const Layout& L_GENER_TABLE();
template <class T>
void write_gener_table(int unit, const GenerItem& g, Run<T> values) {
    check_finite(unit, "GENERATION TABLE", std::string(g.element.view()) + std::string(g.source.view()), values);
    wr(unit, L_GENER_TABLE(), values);
}


// ------------------------------------------------------ INCON and SAVE

// Element entry: first record (A5,10X,E15.8,5E10.4) with the name and the
// porosity (the five trailing fields stay empty), then the values
// (4E20.13), four per record.
const Layout& L_INCON_ENTRY();
const Layout& L_INCON_VALUES();
template <class T>
void write_incon_entry(int unit, const Text<5>& name, double porosity, Run<T> values) {
    check_finite(unit, "INITIAL CONDITION", name.view(), porosity);
    check_finite(unit, "INITIAL CONDITION", name.view(), values);
    wr(unit, L_INCON_ENTRY(), name, porosity);
    wr(unit, L_INCON_VALUES(), values);
}
// The first record of an entry; true at end of file.
bool read_incon_entry(int unit, Text<5>& name, double& porosity);

// Restart record after the marker (3I5,2E15.8): KCYC, ITERC, number of
// domains, TSTART, the time the file was written.
struct RestartRecord {
    i64 kcyc = 0, iterc = 0, ndom = 0;
    double tstart = 0, time = 0;
};
void write_restart(int unit, const RestartRecord& r);
// With eof_notice, true at end of file; else the end of file stops the run.
bool read_restart(int unit, RestartRecord& r, bool eof_notice = true);

}  // namespace qx
