// The loader's name indices: elements by name for the connections,
// sources and time-series selections, connections and sources by name for
// their time series.
#include <string_view>
#include <utility>

#include "qxf/ending.h"
#include "qxf/rfile_parts.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

// Numbers run from 1, so 0 stays free as the answer for a name that is not found. The index is
// sealed once all NEL names are in, and lookups come after that.
void build_element_index(ElementIndex& ix) {
    ix.reserve(std::size_t(prm.NEL));
    for (i64 n = 1; n <= prm.NEL; ++n) ix.add(key5(elm.ELEM(n)), n);
    ix.seal();
}

void resolve_element_names(const ElementIndex& ix) {
    static const Layout L_FOFT(
        "(' have encountered unknown element *',A5,'* in data block',' \"FOFT\" - will ignore unknown element')");
    prm.ELSTN = prm.ELST.is_blank() ? 0 : element_of(ix, prm.ELST);
    // The valid count starts at the full count and loses one per unknown name, while that
    // selection stays in its slot with element 0. Five selections with two unknown names give
    // FOFTVALID = 3, but the known ones may sit anywhere in 1..5.
    prm.FOFTVALID = prm.FOFTCOUNT;
    for (i64 i = 1; i <= prm.FOFTCOUNT; ++i) {
        prm.FOFTELEM(i) = element_of(ix, prm.FOFTNAME(i));
        if (prm.FOFTELEM(i) == 0) {
            prm.FOFTVALID -= 1;
            wr(U_OUT, L_FOFT, prm.FOFTNAME(i));
            warn(Warning::series, "FOFT names the unknown element \"" + printable(prm.FOFTNAME(i).view()) + "\": no time series");
        }
    }
}

void resolve_connection_names() {
    static const Layout L_COFT(
        "(' have encountered unknown connection (',A5,')-(',A5,')',' in data block \"COFT\" - will ignore unknown connection')");
    prm.COFTVALID = prm.COFTCOUNT;
    // Without selections the index over all connections is not built.
    if (prm.COFTCOUNT <= 0) return;
    FirstIndex<std::pair<u64, u64>> ix;
    ix.reserve(std::size_t(prm.NCON));
    // The pair is ordered: a selection that names the two elements the other way round does not
    // match this connection.
    for (i64 c = 1; c <= prm.NCON; ++c) ix.add({key5(con.CNAME1(c)), key5(con.CNAME2(c))}, c);
    ix.seal();
    for (i64 i = 1; i <= prm.COFTCOUNT; ++i) {
        // A selection holds both element names in one string, characters 1 to 5 and 6 to 10.
        const std::string_view name = prm.COFTNAME(i).view();
        const Text<5> a(name.substr(0, 5)), b(name.substr(5, 5));
        prm.COFTCONN(i) = ix.find({key5(a), key5(b)});
        if (prm.COFTCONN(i) == 0) {
            prm.COFTVALID -= 1;
            wr(U_OUT, L_COFT, a, b);
            warn(Warning::series, "COFT names the unknown connection \"" + printable(a.view()) + "\"-\"" + printable(b.view()) +
                                      "\": no time series");
        }
    }
}

void resolve_generation_names() {
    static const Layout L_GOFT(
        "(' element *',A5,'* in data block \"GOFT\" does not',' have a valid \"GENER\" item - ignore this and proceed')");
    if (prm.GOFTCOUNT <= 0) return;
    prm.GOFTVALID = prm.GOFTCOUNT;
    ElementIndex ix;  // first item of an element name among the items with a known element
    ix.reserve(std::size_t(prm.NOGN));
    // Items with GELEM 0 stay out so that they cannot hide a later usable item: if items 2 and 5
    // share a name and item 2 has element 0, the selection gets item 5.
    for (i64 g = 1; g <= prm.NOGN; ++g)
        if (gen.GELEM(g) != 0) ix.add(key5(gen.GNAME(g)), g);
    ix.seal();
    for (i64 i = 1; i <= prm.GOFTCOUNT; ++i) {
        prm.GOFTITEM(i) = ix.find(key5(prm.GOFTNAME(i)));
        if (prm.GOFTITEM(i) == 0) {
            prm.GOFTVALID -= 1;
            wr(U_OUT, L_GOFT, prm.GOFTNAME(i));
            warn(Warning::series, "GOFT names the element \"" + printable(prm.GOFTNAME(i).view()) +
                                      "\", which has no valid sink/source: no time series");
        }
    }
}

}  // namespace qx
