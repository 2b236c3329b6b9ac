// The loader's generation part: the items of GENER with their time tables,
// the flowing-wellbore-pressure tables read from their own files, and the
// index list of the items.
#include <string>
#include <string_view>

#include "qxf/ending.h"
#include "qxf/formats.h"
#include "qxf/rfile_parts.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

// ---------------------------------------------------- generation items

namespace {

// Running offsets into the generation tables and the wellbore tables.
struct TableOffsets {
    i64 gtab = 0;
    i64 ftval = 0;
};

// The kind of a type word (wellbore tables excluded), 0 when unknown.
i64 kind_of(const Text<5>& type) {
    std::string_view w = type.view().substr(0, 4);
    if (w == "WATR") w = "COM2";
    if (w == "NACL") w = "COM1";
    if (w == "COM1" || w == "MASS" || w == "WATE") return 1;
    if (w == "COM2" || w == "AIR ") return 2;
    if (w.substr(0, 3) == "COM" && w[3] >= '3' && w[3] <= '6') {
        // component words name an equation: beyond the heat equation
        // they would take the code of a well
        const i64 k = w[3] - '0';
        return k <= prm.NK1 ? k : 0;
    }
    if (w == "HEAT") return gk_heat();
    if (w == "DELV") return gk_deliverability();
    if (w == "VOL.") return gk_volume();
    return 0;
}

enum class TableLoad { ok, unavailable, overflow };

// The wellbore table named by the type word and flag of item g: read once
// per file name, shared by every item that names it.
TableLoad load_wellbore_table(i64 g, TableOffsets& off) {
    static const Layout L_NOFILE("(' Invalid F-type GENER item;  file *',A5,'* is not available')");
    static const Layout L_TITLE("(A80)");
    static const Layout L_SIZES("(2I5)");
    static const Layout L_VALUES("(8E10.4)");
    static const Layout L_TOO_MANY_FILES(
        "(' NUMBER OF FLOWING WELLBORE PRESSURE TABLES NAMED IN DATA BLOCK \"GENER\" EXCEEDS ALLOWABLE MAXIMUM OF ',I5,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
    static const Layout L_TOO_MANY_VALUES(
        "(' FLOWING WELLBORE PRESSURE TABLE *',A5,'* (NG =',I6,', NH =',I6,') NEEDS',I12,' VALUES;',"
        "' TOGETHER WITH THE TABLES READ BEFORE',/,' THIS EXCEEDS THE ALLOWABLE MAXIMUM OF ',I7,"
        "' TABULAR WELLBORE PRESSURE DATA',/,/,' ----------------- SKIP FLOW SIMULATION -----------------')");

    // the file name: the type word and flag up to the first blank
    Text<5> name;
    const Text<5>& type = gen.GTYPE(g);
    for (int i = 0; i < 5 && type.c[i] != ' '; ++i) name.c[i] = type.c[i];

    i64 t = 0;
    for (i64 j = 1; j <= gen.NFTAB; ++j)
        if (gen.FTNAME(j) == name) {
            t = j;
            break;
        }
    if (t == 0) {
        // a plain file of the working directory, nothing else
        std::string file(name.view().substr(0, name.view().find(' ')));
        if (file.find('/') != std::string::npos || !open_readonly(U_WFTAB, file.c_str())) {
            wr(U_OUT, L_NOFILE, name);
            return TableLoad::unavailable;
        }
        if (gen.NFTAB >= MAXFTAB) {
            wr(U_OUT, L_TOO_MANY_FILES, MAXFTAB);
            prm.NOSIM += 1;
            skip_reason("more flowing-wellbore tables than this build can hold");
            return TableLoad::overflow;
        }
        Text<80> title;
        i64 ng = 0, nh = 0;
        rd(U_WFTAB, L_TITLE, title);
        rd(U_WFTAB, L_SIZES, ng, nh);
        if (ng < 1 || nh < 1)
            fatal_input(U_WFTAB, "A FLOWING WELLBORE PRESSURE TABLE NEEDS AT LEAST ONE RATE AND ONE ENTHALPY (NG, NH >= 1)");
        const i64 need = ng + nh + ng * nh;
        if (off.ftval + need > MAXFTVAL) {
            wr(U_OUT, L_TOO_MANY_VALUES, name, ng, nh, need, MAXFTVAL);
            prm.NOSIM += 1;
            skip_reason("more flowing-wellbore table values than this build can hold");
            return TableLoad::overflow;
        }
        t = ++gen.NFTAB;
        gen.FTNAME(t) = name;
        gen.NG(t) = ng;
        gen.NH(t) = nh;
        gen.FTOFF(t) = off.ftval;
        rd(U_WFTAB, L_VALUES, run(gen.FTVAL, off.ftval + 1, ng));
        rd(U_WFTAB, L_VALUES, run(gen.FTVAL, off.ftval + ng + 1, nh));
        for (i64 i = 1; i <= ng; ++i) rd(U_WFTAB, L_VALUES, run(gen.FTVAL, off.ftval + ng + nh + (i - 1) * nh + 1, nh));
        off.ftval += need;
    }
    gen.WFTAB(g) = t;
    return TableLoad::ok;
}

// Passes over the time table of an item that is not kept.
void skip_time_table(i64 g) {
    const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
    if (L <= 1 || gen.GTYPE(g).view().substr(0, 4) == "DELV") return;
    const int lists = gen.GTYPE(g).c[4] != ' ' ? 3 : 2;
    for (int k = 0; k < lists; ++k) {
        Reader r(U_GENER, L_GENER_TABLE());
        double v = 0;
        for (i64 i = 0; i < L; ++i) r >> v;
    }
}

}  // namespace

bool load_generation(const ElementIndex& ix) {
    const Layout& L_TABLE = L_GENER_TABLE();
    static const Layout L_UNKNOWN_ELEM(
        "(' REFERENCE TO UNKNOWN ELEMENT *',A5,'* AT SOURCE #',I5,' --- WILL IGNORE SOURCE')");
    static const Layout L_UNKNOWN_KIND(
        "(' IGNORE UNKNOWN GENERATION OPTION *',A5,'* AT ELEMENT *',A5,'* SOURCE *',A5,'*')");

    rewind_unit(U_GENER);
    prm.NOGN = 0;
    gen.NFTAB = 0;
    gen.NGTAB = 0;
    {
        Text<5> header;
        if (rd_eof(U_GENER, L_SECTION_WORD(), header)) return true;
    }
    TableOffsets off;
    for (;;) {
        const i64 g = prm.NOGN + 1;
        GenerItem item;
        read_gener_item(U_GENER, item);
        gen.GNAME(g) = item.element;
        gen.SOURCE(g) = item.source;
        gen.GTABN(g) = item.gtabn;
        gen.GTYPE(g) = item.type;
        gen.RATE(g) = item.v1;
        gen.ENTHALPY(g) = item.v2;
        gen.HGIVEN(g) = item.v2;
        gen.DELZ(g) = item.v3;
        const bool listed = gen.GNAME(g) == kListMarker;
        if (listed && prm.NOGN > 0) {
            // a list written by an earlier run: each entry must be the
            // element its item names, else the list belongs to another mesh
            static const Layout L_NAMES("('SOURCE',I6,' *',A5,'* OF ELEMENT *',A5,'* POINTS TO ELEMENT',I8)");
            IndexList l = read_index_list(U_GENER, prm.NOGN, "GENER");
            for (i64 j = 1; j <= prm.NOGN && l.fits; ++j) {
                const i64 e = l.v[std::size_t(j - 1)];
                if (names_differ(ix, e, gen.GNAME(j))) {
                    l.fits = false;
                    l.why = wr_text(L_NAMES, j, gen.SOURCE(j), gen.GNAME(j), e);
                }
            }
            if (l.fits) {
                for (i64 j = 1; j <= prm.NOGN; ++j) gen.GELEM(j) = l.v[std::size_t(j - 1)];
                return true;
            }
            stale_list_warning(U_GENER, l.why);
            back_to_marker(U_GENER, l);
        }
        if (listed || gen.GNAME(g).is_blank()) {
            if (prm.NOGN > 0) {
                bool writable = true;
                for (i64 j = 1; j <= prm.NOGN; ++j) {
                    gen.GELEM(j) = element_of(ix, gen.GNAME(j));
                    if (gen.GELEM(j) == 0) {
                        wr(U_OUT, L_UNKNOWN_ELEM, gen.GNAME(j), j);
                        warn(Warning::source, "sink/source \"" + printable(gen.SOURCE(j).view()) + "\" at the unknown element \"" +
                                                  printable(gen.GNAME(j).view()) + "\" is ignored");
                    }
                    writable = writable && fits_index_field(gen.GELEM(j));
                }
                put_index_list(U_GENER, listed, writable,
                               [] { wr(U_GENER, L_INDEX_LIST(), run(gen.GELEM, 1, prm.NOGN)); });
            }
            return true;
        }

        prm.NOGN = g;
        gen.GTABOFF(g) = off.gtab;
        const char first = gen.GTYPE(g).c[0];
        i64 kind = 0;
        if (first == 'F' || first == 'f') {
            const TableLoad t = load_wellbore_table(g, off);
            if (t == TableLoad::overflow) {
                prm.NOGN = g - 1;  // the item is not loaded
                return false;
            }
            if (t == TableLoad::ok) {
                kind = gk_flowing();
                gen.PI(g) = gen.RATE(g);
            }
        } else {
            kind = kind_of(gen.GTYPE(g));
            if (kind == gk_deliverability()) {
                gen.PI(g) = gen.RATE(g);
                gen.PWB(g) = gen.ENTHALPY(g);
            } else if (kind == gk_volume()) {
                gen.VOLRATE(g) = gen.RATE(g);
            }
        }
        gen.GKIND(g) = kind;
        if (kind == 0) {
            wr(U_OUT, L_UNKNOWN_KIND, gen.GTYPE(g), gen.GNAME(g), gen.SOURCE(g));
            warn(Warning::gentype, "sink/source \"" + printable(gen.SOURCE(g).view()) + "\" at element \"" +
                                       printable(gen.GNAME(g).view()) + "\" has the unknown generation type \"" +
                                       printable(gen.GTYPE(g).view()) + "\" and is ignored");
            // its time table must not be taken for the next items
            skip_time_table(g);
            prm.NOGN -= 1;
            continue;
        }

        const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
        if (L > 1 && gen.GTYPE(g).view().substr(0, 4) != "DELV") {
            // room for a table longer than its records promised
            if (off.gtab + L > MGTAB) size_state(MNEL, MNCON - 1, MNOGN - 1, off.gtab + L);
            rd(U_GENER, L_TABLE, run(gen.GTIME, off.gtab + 1, L));
            rd(U_GENER, L_TABLE, run(gen.GRATE, off.gtab + 1, L));
            if (gen.GTYPE(g).c[4] != ' ') rd(U_GENER, L_TABLE, run(gen.GENTH, off.gtab + 1, L));
            off.gtab += L;
            gen.NGTAB = off.gtab;
        }
    }
}

}  // namespace qx
