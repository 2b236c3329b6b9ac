/*
 * Keeps each record layout in one function-local static, so that writing and reading a record go
 * by the same columns. The functions that write real values check them all before they begin the
 * record, so a refused value leaves no part of a record behind. The functions that read fill the
 * caller's struct in column order and leave a field that they pass over at its earlier value.
 */
#include "qxf/formats.h"

#include <cmath>
#include <string>

namespace qx {

std::string number_text(double v) {
    static const Layout L_VALUE("(1PE12.5)");
    std::string s = wr_text(L_VALUE, v);
    // The E12.5 field is right-justified, so the blanks to drop are in front; a text of blanks
    // alone would be emptied.
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

void refuse_non_finite(int n, const char* record, std::string_view name, double value) {
    static const Layout L_REFUSED(
        "(' ***** THE ',A,' RECORD OF *',A,'* FOR FILE *',A,'* WOULD HOLD THE VALUE ',A,', WHICH CANNOT BE READ BACK',"
        "' --- STOP EXECUTION *****')");
    fatal_report(L_REFUSED, record, name, unit(n).name, number_text(value));
}

namespace {

void check_reals(int unit, const char* record, const Text<5>& name, std::initializer_list<RealField> reals) {
    // Blank and text fields are passed over, since their value member is only the default 0.
    for (const RealField& f : reals)
        if (f.is_value) check_finite(unit, record, name.view(), f.value);
}

// Writes the real fields of a record, as many as given.
void put_reals(Writer& w, std::initializer_list<RealField> reals) {
    for (const RealField& f : reals) {
        // A blank or text field still uses up its own columns, which keeps the values after it in
        // theirs.
        if (f.is_value)
            w << f.value;
        else
            w << f.text;
    }
}

}  // namespace

Text<5> element_name(std::string_view prefix, i64 number) {
    // I2 pads with a blank, not a zero: prefix "AB1" and number 7 give "AB1 7". Numbers outside
    // 0..99 are for the caller to refuse.
    static const Layout L_NAME("(A3,I2)");
    return Text<5>(wr_text(L_NAME, prefix, number));
}

const Layout& L_MESH_ELEMENT() {
    static const Layout L("(A5,10X,A3,A2,2E10.4,4E10.4)");
    return L;
}

const Layout& L_MESH_CONNECTION() {
    static const Layout L("(2A5,15X,I5,5E10.4)");
    return L;
}

Text<5> material_field(i64 number) {
    // 12 becomes three blanks and "12". The blank head is what marks a number rather than a
    // material name, and numbers up to 99 keep it blank.
    static const Layout L_NUMBER("(I5)");
    return Text<5>(wr_text(L_NUMBER, number));
}

void write_mesh_element(int unit, const Text<5>& name, const Text<5>& material, std::initializer_list<RealField> reals) {
    check_reals(unit, "ELEMENT", name, reals);
    Writer w(unit, L_MESH_ELEMENT());
    w << name << material_head(material) << material_tail(material);
    put_reals(w, reals);
}

void read_mesh_element(int unit, MeshElement& e, bool with_pmod) {
    Text<3> head;
    Text<2> tail;
    Reader r(unit, L_MESH_ELEMENT());
    r >> e.name >> head >> tail >> e.volume >> e.hxarea;
    // Both branches use up one E10.4 field, so x, y and z come from columns 51-80 either way.
    if (with_pmod)
        r >> e.pmod;
    else
        r >> InField{};
    r >> e.x >> e.y >> e.z;
    e.material.set(std::string(head.view()) + std::string(tail.view()));
}

void write_mesh_connection(int unit, const Text<5>& name1, const Text<5>& name2, i64 isot,
                           std::initializer_list<RealField> reals) {
    // The diagnostic names a connection by both elements, ten characters in a row.
    const std::string pair = std::string(name1.view()) + std::string(name2.view());
    for (const RealField& f : reals)
        if (f.is_value) check_finite(unit, "CONNECTION", pair, f.value);
    Writer w(unit, L_MESH_CONNECTION());
    w << name1 << name2 << isot;
    put_reals(w, reals);
}

void read_mesh_connection(int unit, MeshConnection& c, int nreal) {
    Reader r(unit, L_MESH_CONNECTION());
    r >> c.name1 >> c.name2 >> c.isot;
    double* v[5] = {&c.del1, &c.del2, &c.area, &c.beta, &c.sigx};
    // Reals are taken from the front of the record: nreal = 3 reads del1, del2 and area and leaves
    // beta and sigx as they were. A count above 5 is held to 5.
    for (int i = 0; i < nreal && i < 5; ++i) r >> *v[i];
}

const Layout& L_SECTION_WORD() {
    static const Layout L("(A5)");
    return L;
}

void write_section_end(int unit) {
    static const Layout L_BLANK5("('     ')");
    wr(unit, L_BLANK5);
}

void write_list_marker(int unit) {
    static const Layout L_TEXT("(A)");
    wr(unit, L_TEXT, kListMarker.view());
}

const Layout& L_INDEX_LIST() {
    static const Layout L("(16I5)");
    return L;
}

const Layout& L_INDEX_LIST_TEXT() {
    static const Layout L("(16A5)");
    return L;
}

// The largest index that five columns hold is 99999.
bool fits_index_field(i64 v) { return fits_int_field(v, 5); }

const Layout& L_GENER_TABLE() {
    static const Layout L("(4E14.7)");
    return L;
}

namespace {
const Layout& L_GENER_ITEM() {
    static const Layout L("(2A5,15X,I5,5X,A5,3G10.4)");
    return L;
}
}  // namespace

void write_gener_item(int unit, const GenerItem& g) {
    const std::string names = std::string(g.element.view()) + std::string(g.source.view());
    // All three values are checked before the record is written, also those that the item's type
    // may not use.
    for (double v : {g.v1, g.v2, g.v3}) check_finite(unit, "GENERATION", names, v);
    wr(unit, L_GENER_ITEM(), g.element, g.source, g.gtabn, g.type, g.v1, g.v2, g.v3);
}

void read_gener_item(int unit, GenerItem& g) { rd(unit, L_GENER_ITEM(), g.element, g.source, g.gtabn, g.type, g.v1, g.v2, g.v3); }

const Layout& L_INCON_ENTRY() {
    static const Layout L("(A5,10X,E15.8,5E10.4)");
    return L;
}

const Layout& L_INCON_VALUES() {
    static const Layout L("(4E20.13)");
    return L;
}

bool read_incon_entry(int unit, Text<5>& name, double& porosity) { return rd_eof(unit, L_INCON_ENTRY(), name, porosity); }

namespace {
const Layout& L_RESTART() {
    static const Layout L("(3I5,2E15.8)");
    return L;
}
}  // namespace

void write_restart(int unit, const RestartRecord& r) {
    // A restart record belongs to no element, so the marker stands in for the name in the
    // diagnostic.
    check_finite(unit, "RESTART", "+++", r.tstart);
    check_finite(unit, "RESTART", "+++", r.time);
    wr(unit, L_RESTART(), r.kcyc, r.iterc, r.ndom, r.tstart, r.time);
}

bool read_restart(int unit, RestartRecord& r, bool eof_notice) {
    Reader rd(unit, L_RESTART(), eof_notice);
    rd >> r.kcyc >> r.iterc >> r.ndom >> r.tstart >> r.time;
    // After a true result r holds no restart record and must not be used as one.
    return rd.eof();
}

}  // namespace qx
