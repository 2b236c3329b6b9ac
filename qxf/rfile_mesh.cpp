// The loader's mesh part: the element and connection sections of MESH or
// MINC, and the index list of the connections.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qxf/ending.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "qxf/rfile_parts.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

// An index entry read from an index list: an element number or 0.
void check_index(int unit, i64 value, const char* list) {
    static const Layout L_BAD("('ENTRY',I12,' OF THE ',A,' INDEX LIST IS NOT AN ELEMENT NUMBER OF THIS MESH (0..',I7,')')");
    if (value < 0 || value > prm.NEL) fatal_input(unit, wr_text(L_BAD, value, list, prm.NEL));
}

IndexList read_index_list(int unit, i64 count, const char* list) {
    static const Layout L_FEWER("('IT ENDS BEFORE ITS',I8,' ENTRIES')");
    static const Layout L_MORE("('IT HOLDS MORE THAN',I8,' ENTRIES')");
    static const Layout L_BEYOND("('ENTRY',I8,' IS',I8,', BEYOND THE',I8,' ELEMENTS OF THE MESH')");
    static const Layout L_UNREADABLE("('ENTRY',I8,' (',A5,') IS NOT A NUMBER')");
    IndexList l;
    l.v.assign(std::size_t(count), 0);
    Unit& u = qx::unit(unit);
    const std::int64_t start = u.recno;
    {
        // the fields are taken as text first: an entry too wide for its
        // field (asterisks) makes a list that does not fit, not a stop
        Reader r(unit, L_INDEX_LIST_TEXT(), true);
        Text<5> field;
        for (i64 j = 0; j < count && !r.eof(); ++j) {
            r >> field;
            if (r.eof()) break;
            if (!int_of_field(field.view(), l.v[std::size_t(j)]) && l.fits) {
                l.fits = false;
                l.why = wr_text(L_UNREADABLE, j + 1, field);
            }
        }
        if (r.eof()) {
            l.fits = false;
            l.why = wr_text(L_FEWER, count);
        }
    }
    l.records = u.recno - start;
    if (l.fits) {
        // the columns after the last entry are blank, and the list ends the file
        const std::size_t used = std::size_t(count - 16 * (l.records - 1)) * 5;
        if (u.rec.size() < used) {
            // the last record ends before its last entries (read as blanks)
            l.fits = false;
            l.why = wr_text(L_FEWER, count);
        } else {
            bool more = u.rec.size() > used && u.rec.find_first_not_of(' ', used) != std::string::npos;
            if (!more && read_record(u)) {
                l.records += 1;
                more = u.rec.find_first_not_of(' ') != std::string::npos;
            }
            if (more) {
                l.fits = false;
                l.why = wr_text(L_MORE, count);
            }
        }
    }
    for (i64 j = 0; j < count; ++j) {
        const i64 e = l.v[std::size_t(j)];
        if (e < 0) check_index(unit, e, list);
        if (l.fits && e > prm.NEL) {
            l.fits = false;
            l.why = wr_text(L_BEYOND, j + 1, e, prm.NEL);
        }
    }
    return l;
}

void back_to_marker(int unit, const IndexList& l) {
    for (i64 i = 0; i <= l.records; ++i) backspace_unit(unit);
}

void put_index_list(int unit, bool listed, bool writable, const std::function<void()>& entries) {
    if (writable) {
        // overwrite the blank terminator (or the list that does not fit)
        // with the list marker, then the list (a new version of the file:
        // the file stays whole if the list cannot be written)
        if (!listed) backspace_unit(unit);
        begin_unit_file(unit);
        write_list_marker(unit);
        entries();
        endfile_unit(unit);
        commit_unit_file(unit);
    } else if (listed) {
        // element numbers too wide for the fields of a list: the file ends
        // without one, and every run matches the names; a list left by an
        // earlier run gives way to the blank terminator
        begin_unit_file(unit);
        write_section_end(unit);
        endfile_unit(unit);
        commit_unit_file(unit);
    }
}

void stale_list_warning(int unit, const std::string& why) {
    static const Layout L_STALE(
        "(' WWWWW WARNING WWWWW:',' THE INDEX LIST ON FILE *',A,'* DOES NOT FIT THE NAMES OF THIS RUN',"
        "' (A FILE LEFT BY AN EARLIER RUN?):',/,22X,A,/,22X,'--- BUILD THE LIST AGAIN FROM THE ELEMENT NAMES',/)");
    wr(U_OUT, L_STALE, qx::unit(unit).name, why);
}

bool names_differ(const ElementIndex& ix, i64 e, const Text<5>& name) {
    return e != 0 ? elm.ELEM(e) != name : element_of(ix, name) != 0;
}

namespace {

// A value scaled by SCALE must stay a number.
void check_scaled(int mu, const char* what, double v) {
    static const Layout L_BAD("('SCALE = ',A,' MAKES THE ',A,' OF THIS RECORD ',A,', NOT A FINITE NUMBER')");
    if (!std::isfinite(v)) fatal_input(mu, wr_text(L_BAD, number_text(prm.SCALE), what, number_text(v)));
}

}  // namespace

// ------------------------------------------------------------ elements

// Reads the element section (the state is sized for it).
void load_elements(int mu) {
    static const Layout L_NUMBER("(I2)");
    static const Layout L_UNKNOWN(
        "(' REFERENCE TO UNKNOWN MATERIAL ',A5,' AT ELEMENT *',A5,'* --- WILL IGNORE ELEMENT')");
    static const Layout L_NO_DOMAIN(
        "(' WWWWW WARNING WWWWW:',' ELEMENT *',A5,'* HAS NO DOMAIN ASSIGNMENT; ASSIGN TO',' DOMAIN # 1, *',A5,'*')");

    const double scale = prm.SCALE;
    i64 n = 1;  // slot of the next element kept
    i64 nela = -1;
    for (;;) {
        if (stop_due(n)) stop_before_cycle();
        MeshElement rec;
        read_mesh_element(mu, rec);
        const Text<5>& name = rec.name;
        const Text<3> mhead(material_head(rec.material));
        const Text<2> mtail(material_tail(rec.material));
        const double vol = rec.volume;
        if (name.is_blank()) break;
        elm.ELEM(n) = name;
        elm.VOLUME(n) = vol;
        elm.HXAREA(n) = rec.hxarea;
        elm.PMOD(n) = rec.pmod;
        elm.XCOORD(n) = rec.x;
        elm.YCOORD(n) = rec.y;
        elm.ZCOORD(n) = rec.z;

        // material by name (columns 16-18 not blank) or by number (19-20)
        const Text<5>& mname = rec.material;
        i64 m = 0;
        bool known = true;
        if (!mhead.is_blank()) {
            m = material_of(mname);
            known = m != 0;
        } else {
            const char a = mtail.c[0], b = mtail.c[1];
            const bool bdigit = b >= '0' && b <= '9';
            const bool digits = (a == ' ' || (a >= '0' && a <= '9') || ((a == '+' || a == '-') && bdigit)) && (b == ' ' || bdigit);
            if (!digits) fatal_input(mu, "THE MATERIAL NUMBER IN COLUMNS 19-20 IS NOT AN INTEGER");
            rd_text(mtail.view(), L_NUMBER, m);
            // a number that is no domain of the deck is an unknown material
            if (m < 0 || m > prm.NM) known = false;
        }
        if (!known) {
            if (prm.MOP(7) != 0) wr(U_OUT, L_UNKNOWN, mname, name);
            warn(Warning::material, "element \"" + printable(name.view()) + "\" of file " + unit(mu).name +
                                        " names the unknown material \"" + printable(mname.view()) + "\" and is ignored");
            continue;  // the next record reuses the slot
        }
        if (m == 0) {
            m = 1;
            wr(U_OUT, L_NO_DOMAIN, name, mat.MAT(1));
        }
        elm.MATERIAL(n) = m;

        if (nela < 0 && vol <= 0) {
            if (n == 1)
                fatal_input(mu, "THE FIRST ELEMENT HAS A VOLUME OF ZERO OR LESS: THE MESH HAS NO ACTIVE ELEMENT");
            nela = n - 1;
        }
        if (scale != 1) {
            elm.VOLUME(n) = elm.VOLUME(n) * scale * scale * scale;
            elm.HXAREA(n) = elm.HXAREA(n) * scale * scale;
            check_scaled(mu, "ELEMENT VOLUME", elm.VOLUME(n));
            check_scaled(mu, "HEAT-EXCHANGE AREA", elm.HXAREA(n));
        }
        ++n;
    }
    if (n == 1) fatal_input(mu, "THE ELEMENT SECTION ENDS BEFORE ANY ELEMENT IS KEPT: THE MESH HAS NO ACTIVE ELEMENT");
    prm.NEL = n - 1;
    prm.NELA = nela >= 0 ? nela : prm.NEL;
}

// --------------------------------------------------------- connections

namespace {

void move_connection(i64 to, i64 from) {
    con.CNAME1(to) = con.CNAME1(from);
    con.CNAME2(to) = con.CNAME2(from);
    con.CONEL1(to) = con.CONEL1(from);
    con.CONEL2(to) = con.CONEL2(from);
    con.ISOT(to) = con.ISOT(from);
    con.DEL1(to) = con.DEL1(from);
    con.DEL2(to) = con.DEL2(from);
    con.AREA(to) = con.AREA(from);
    con.BETA(to) = con.BETA(from);
    con.SIGX(to) = con.SIGX(from);
}

}  // namespace

// Reads the connection section and resolves its element names (or reads
// their index list); the state is sized for it.
void load_connections(int mu, const ElementIndex& ix) {
    static const Layout L_DIRECTIONS(
        "('*',T10,'The numbers of connections in the X-, Y- and Z-','directions are ',I5,', ',I5,' and ',I5,"
        "' respectively',T130,'*',/,'*',T130,'*',/,130('*'),/,/)");
    static const Layout L_UNKNOWN(
        "(' REFERENCE TO UNKNOWN ELEMENT ',A5,' AT CONNECTION ',I7,' --- WILL IGNORE CONNECTION')");
    static const Layout L_ALL_KNOWN(
        "(' all NCON =',I7,' connections read from file *MESH*',' reference known elements, and have been initialized to the',"
        "' data arrays',/)");
    static const Layout L_DROPPED(
        "(' of',I7,' connections read from file *MESH*,',' NDUM =',I7,' connections make reference to unknown elements',"
        "' and will be ignored',/,' initialize a total of NCON =',I7,' connections to the data',' arrays',/)");

    {
        Text<5> header;
        rd(mu, L_SECTION_WORD(), header);
    }
    const double scale = prm.SCALE;
    prm.NCON = 0;
    i64 ndir[3] = {0, 0, 0};
    bool listed = false;
    for (;;) {
        const i64 c = prm.NCON + 1;
        if (stop_due(c)) stop_before_cycle();
        MeshConnection rec;
        read_mesh_connection(mu, rec);
        con.CNAME1(c) = rec.name1;
        con.CNAME2(c) = rec.name2;
        con.ISOT(c) = rec.isot;
        con.DEL1(c) = rec.del1;
        con.DEL2(c) = rec.del2;
        con.AREA(c) = rec.area;
        con.BETA(c) = rec.beta;
        con.SIGX(c) = rec.sigx;
        if (con.CNAME1(c) == kListMarker) {
            listed = true;
            break;
        }
        if (con.CNAME1(c).is_blank()) break;
        prm.NCON = c;
        if (con.AREA(c) < 0)
            fatal_input(mu, "THE INTERFACE AREA (COLUMNS 51-60) IS " + number_text(con.AREA(c)) + ": IT MAY NOT BE NEGATIVE");
        // the direction selects one of the three permeabilities
        if (con.ISOT(c) < 1 || con.ISOT(c) > 3)
            fatal_input(mu, "THE PERMEABILITY DIRECTION ISOT (COLUMNS 26-30) MUST BE 1, 2 OR 3");
        ndir[con.ISOT(c) - 1] += 1;
        if (scale != 1) {
            con.DEL1(c) *= scale;
            con.DEL2(c) *= scale;
            con.AREA(c) *= scale * scale;
            check_scaled(mu, "DISTANCE DEL1", con.DEL1(c));
            check_scaled(mu, "DISTANCE DEL2", con.DEL2(c));
            check_scaled(mu, "INTERFACE AREA", con.AREA(c));
        }
    }

    i64 ndum = 0;
    bool build = !listed;
    if (listed && prm.NCON > 0) {
        // a list written by an earlier run: each entry must be the element
        // its name names, else the list belongs to another mesh
        static const Layout L_NAMES("('CONNECTION',I8,' (',A5,')-(',A5,') POINTS TO ELEMENTS',I8,' AND',I8)");
        IndexList l = read_index_list(mu, 2 * prm.NCON, "CONNECTION");
        for (i64 c = 1; c <= prm.NCON && l.fits; ++c) {
            const i64 e1 = l.v[std::size_t(2 * c - 2)], e2 = l.v[std::size_t(2 * c - 1)];
            if (names_differ(ix, e1, con.CNAME1(c)) || names_differ(ix, e2, con.CNAME2(c))) {
                l.fits = false;
                l.why = wr_text(L_NAMES, c, con.CNAME1(c), con.CNAME2(c), e1, e2);
            }
        }
        if (l.fits) {
            for (i64 c = 1; c <= prm.NCON; ++c) {
                con.CONEL1(c) = l.v[std::size_t(2 * c - 2)];
                con.CONEL2(c) = l.v[std::size_t(2 * c - 1)];
                if (con.CONEL1(c) == 0 || con.CONEL2(c) == 0) ++ndum;
            }
        } else {
            stale_list_warning(mu, l.why);
            back_to_marker(mu, l);
            build = true;
        }
    }
    if (build) {
        wr(U_OUT, L_DIRECTIONS, ndir[0], ndir[1], ndir[2]);
        const bool tell = prm.MOP(7) != 0;
        bool writable = true;
        for (i64 c = 1; c <= prm.NCON; ++c) {
            if (stop_due(c)) stop_before_cycle();
            con.CONEL1(c) = element_of(ix, con.CNAME1(c));
            if (con.CONEL1(c) == 0) {
                ++ndum;
                if (tell) wr(U_OUT, L_UNKNOWN, con.CNAME1(c), c);
            }
            con.CONEL2(c) = element_of(ix, con.CNAME2(c));
            if (con.CONEL2(c) == 0) {
                ++ndum;
                if (tell) wr(U_OUT, L_UNKNOWN, con.CNAME2(c), c);
            }
            writable = writable && fits_index_field(con.CONEL1(c)) && fits_index_field(con.CONEL2(c));
        }
        put_index_list(mu, listed, writable, [&] {
            if (prm.NCON == 0) return;
            Writer w(mu, L_INDEX_LIST());
            for (i64 c = 1; c <= prm.NCON; ++c) w << con.CONEL1(c) << con.CONEL2(c);
        });
    }

    if (ndum == 0) {
        wr(U_OUT, L_ALL_KNOWN, prm.NCON);
    } else {
        const i64 old = prm.NCON;
        i64 kept = 0;
        for (i64 c = 1; c <= old; ++c) {
            if (con.CONEL1(c) == 0 || con.CONEL2(c) == 0) {
                warn(Warning::connection, "connection \"" + printable(con.CNAME1(c).view()) + "\"-\"" +
                                              printable(con.CNAME2(c).view()) + "\" of file " + unit(mu).name +
                                              " names an element that is not in the mesh and is ignored");
                continue;
            }
            ++kept;
            if (kept != c) move_connection(kept, c);
        }
        prm.NCON = kept;
        wr(U_OUT, L_DROPPED, old, ndum, kept);
    }
}

}  // namespace qx
