#include "qxf/rfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qxf/pmin.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

using u64 = std::uint64_t;

// A five-character name as an integer key; the order of the keys is the
// order of the texts.
u64 key5(const Text<5>& t) {
    u64 k = 0;
    for (char ch : t.c) k = (k << 8) | u64(static_cast<unsigned char>(ch));
    return k;
}

// Index from a name key to the first entry that carries it: the same
// answer as a search from entry 1 upwards, found by bisection.  Built once
// per load.
template <class K>
class FirstIndex {
public:
    void reserve(std::size_t n) { v_.reserve(n); }
    void add(const K& key, i64 entry) { v_.emplace_back(key, entry); }
    // Sorts by key and, for equal keys, by entry; keeps the first entry.
    void seal() {
        std::sort(v_.begin(), v_.end());
        v_.erase(std::unique(v_.begin(), v_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 v_.end());
    }
    // The first entry with this key, 0 when there is none.
    i64 find(const K& key) const {
        auto it = std::lower_bound(v_.begin(), v_.end(), key, [](const auto& e, const K& k) { return e.first < k; });
        return it != v_.end() && it->first == key ? it->second : 0;
    }

private:
    std::vector<std::pair<K, i64>> v_;
};

using ElementIndex = FirstIndex<u64>;

const Layout L_WORD("(A5)");
const Layout L_TEXT("(A)");
const Layout L_INDEX("(16I5)");

const Text<5> kBlank;
const Text<5> kMore("+++  ");

// The element index of a name, 0 when no element has it.
inline i64 element_of(const ElementIndex& ix, const Text<5>& name) { return ix.find(key5(name)); }

// An index entry read from an index list: an element number or 0.
void check_index(int unit, i64 value, const char* list) {
    static const Layout L_BAD("('ENTRY',I12,' OF THE ',A,' INDEX LIST IS NOT AN ELEMENT NUMBER OF THIS MESH (0..',I7,')')");
    if (value < 0 || value > prm.NEL) fatal_input(unit, wr_text(L_BAD, value, list, prm.NEL));
}

// ------------------------------------------------------------ elements

// Reads the element section; false when the element capacity is exceeded.
bool load_elements(int mu) {
    static const Layout L_ELEM("(A5,10X,A3,A2,2E10.4,4E10.4)");
    static const Layout L_NUMBER("(I2)");
    static const Layout L_TOO_MANY(
        "(' NUMBER OF ELEMENTS SPECIFIED IN DATA BLOCK \"ELEME\"',' EXCEEDS ALLOWABLE MAXIMUM OF ',I7,/,"
        "' INCREASE PARAMETER *MNEL* IN MAIN PROGRAM, AND RECOMPILE',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
    static const Layout L_UNKNOWN(
        "(' REFERENCE TO UNKNOWN MATERIAL ',A5,' AT ELEMENT *',A5,'* --- WILL IGNORE ELEMENT')");
    static const Layout L_NO_DOMAIN(
        "(' WWWWW WARNING WWWWW:',' ELEMENT *',A5,'* HAS NO DOMAIN ASSIGNMENT; ASSIGN TO',' DOMAIN # 1, *',A5,'*')");

    const double scale = prm.SCALE;
    i64 n = 1;  // slot of the next element kept
    i64 nela = -1;
    for (;;) {
        Text<5> name;
        Text<3> mhead;
        Text<2> mtail;
        double vol = 0, ahtx = 0, pmx = 0, x = 0, y = 0, z = 0;
        rd(mu, L_ELEM, name, mhead, mtail, vol, ahtx, pmx, x, y, z);
        if (name.is_blank()) break;
        if (n > MNEL) {
            wr(U_OUT, L_TOO_MANY, MNEL);
            prm.NOSIM += 1;
            return false;
        }
        elm.ELEM(n) = name;
        elm.VOLUME(n) = vol;
        elm.HXAREA(n) = ahtx;
        elm.PMOD(n) = pmx;
        elm.XCOORD(n) = x;
        elm.YCOORD(n) = y;
        elm.ZCOORD(n) = z;

        // material by name (columns 16-18 not blank) or by number (19-20)
        Text<5> mname;
        std::memcpy(mname.c, mhead.c, 3);
        std::memcpy(mname.c + 3, mtail.c, 2);
        i64 m = 0;
        bool known = true;
        if (!mhead.is_blank()) {
            known = false;
            for (i64 j = 1; j <= prm.NM; ++j)
                if (mat.MAT(j) == mname) {
                    m = j;
                    known = true;
                    break;
                }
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
        }
        ++n;
    }
    prm.NEL = n - 1;
    prm.NELA = nela >= 0 ? nela : prm.NEL;
    return true;
}

void build_element_index(ElementIndex& ix) {
    ix.reserve(std::size_t(prm.NEL));
    for (i64 n = 1; n <= prm.NEL; ++n) ix.add(key5(elm.ELEM(n)), n);
    ix.seal();
}

void resolve_element_names(const ElementIndex& ix) {
    static const Layout L_FOFT(
        "(' have encountered unknown element *',A5,'* in data block',' \"FOFT\" - will ignore unknown element')");
    prm.ELSTN = prm.ELST.is_blank() ? 0 : element_of(ix, prm.ELST);
    prm.FOFTVALID = prm.FOFTCOUNT;
    for (i64 i = 1; i <= prm.FOFTCOUNT; ++i) {
        prm.FOFTELEM(i) = element_of(ix, prm.FOFTNAME(i));
        if (prm.FOFTELEM(i) == 0) {
            prm.FOFTVALID -= 1;
            wr(U_OUT, L_FOFT, prm.FOFTNAME(i));
        }
    }
}

// --------------------------------------------------------- connections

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

// Reads the connection section and resolves its element names (or reads
// their index list); false when the connection capacity is exceeded.
bool load_connections(int mu, const ElementIndex& ix) {
    static const Layout L_CONN("(2A5,15X,I5,5E10.4)");
    static const Layout L_TOO_MANY(
        "('NUMBER OF CONNECTIONS SPECIFIED IN DATA BLOCK \"CONNE\"',' EXCEEDS ALLOWABLE MAXIMUM OF ',I7,/,"
        "' INCREASE PARAMETER *MNCON* IN MAIN PROGRAM, AND RECOMPILE',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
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
        rd(mu, L_WORD, header);
    }
    const double scale = prm.SCALE;
    prm.NCON = 0;
    i64 ndir[3] = {0, 0, 0};
    bool listed = false;
    for (;;) {
        const i64 c = prm.NCON + 1;
        rd(mu, L_CONN, con.CNAME1(c), con.CNAME2(c), con.ISOT(c), con.DEL1(c), con.DEL2(c), con.AREA(c), con.BETA(c),
           con.SIGX(c));
        if (con.CNAME1(c) == kMore) {
            listed = true;
            break;
        }
        if (con.CNAME1(c).is_blank()) break;
        prm.NCON = c;
        // the direction selects one of the three permeabilities
        if (con.ISOT(c) < 1 || con.ISOT(c) > 3)
            fatal_input(mu, "THE PERMEABILITY DIRECTION ISOT (COLUMNS 26-30) MUST BE 1, 2 OR 3");
        ndir[con.ISOT(c) - 1] += 1;
        if (scale != 1) {
            con.DEL1(c) *= scale;
            con.DEL2(c) *= scale;
            con.AREA(c) *= scale * scale;
        }
        if (prm.NCON >= MNCON) {
            wr(U_OUT, L_TOO_MANY, MNCON);
            prm.NOSIM += 1;
            return false;
        }
    }

    i64 ndum = 0;
    if (listed) {
        // a list written by an earlier run: no names to search
        if (prm.NCON > 0) {
            Reader r(mu, L_INDEX);
            for (i64 c = 1; c <= prm.NCON; ++c) {
                r >> con.CONEL1(c) >> con.CONEL2(c);
                check_index(mu, con.CONEL1(c), "CONNECTION");
                check_index(mu, con.CONEL2(c), "CONNECTION");
                if (con.CONEL1(c) == 0 || con.CONEL2(c) == 0) ++ndum;
            }
        }
    } else {
        // overwrite the blank terminator with the list marker, then the list
        backspace_unit(mu);
        wr(mu, L_TEXT, "+++  ");
        wr(U_OUT, L_DIRECTIONS, ndir[0], ndir[1], ndir[2]);
        const bool tell = prm.MOP(7) != 0;
        for (i64 c = 1; c <= prm.NCON; ++c) {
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
        }
        if (prm.NCON > 0) {
            Writer w(mu, L_INDEX);
            for (i64 c = 1; c <= prm.NCON; ++c) w << con.CONEL1(c) << con.CONEL2(c);
        }
        endfile_unit(mu);
    }

    if (ndum == 0) {
        wr(U_OUT, L_ALL_KNOWN, prm.NCON);
    } else {
        const i64 old = prm.NCON;
        i64 kept = 0;
        for (i64 c = 1; c <= old; ++c) {
            if (con.CONEL1(c) == 0 || con.CONEL2(c) == 0) continue;
            ++kept;
            if (kept != c) move_connection(kept, c);
        }
        prm.NCON = kept;
        wr(U_OUT, L_DROPPED, old, ndum, kept);
    }
    return true;
}

void resolve_connection_names() {
    static const Layout L_COFT(
        "(' have encountered unknown connection (',A5,')-(',A5,')',' in data block \"COFT\" - will ignore unknown connection')");
    prm.COFTVALID = prm.COFTCOUNT;
    if (prm.COFTCOUNT <= 0) return;
    FirstIndex<std::pair<u64, u64>> ix;
    ix.reserve(std::size_t(prm.NCON));
    for (i64 c = 1; c <= prm.NCON; ++c) ix.add({key5(con.CNAME1(c)), key5(con.CNAME2(c))}, c);
    ix.seal();
    for (i64 i = 1; i <= prm.COFTCOUNT; ++i) {
        const std::string_view name = prm.COFTNAME(i).view();
        const Text<5> a(name.substr(0, 5)), b(name.substr(5, 5));
        prm.COFTCONN(i) = ix.find({key5(a), key5(b)});
        if (prm.COFTCONN(i) == 0) {
            prm.COFTVALID -= 1;
            wr(U_OUT, L_COFT, a, b);
        }
    }
}

// ---------------------------------------------------- generation items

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
    static const Layout L_TABLE("(4E14.7)");
    const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
    if (L <= 1 || gen.GTYPE(g).view().substr(0, 4) == "DELV") return;
    const int lists = gen.GTYPE(g).c[4] != ' ' ? 3 : 2;
    for (int k = 0; k < lists; ++k) {
        Reader r(U_GENER, L_TABLE);
        double v = 0;
        for (i64 i = 0; i < L; ++i) r >> v;
    }
}

// Reads the generation items; false when a capacity is exceeded.
bool load_generation(const ElementIndex& ix) {
    static const Layout L_ITEM("(2A5,15X,I5,5X,A5,3G10.4)");
    static const Layout L_TABLE("(4E14.7)");
    static const Layout L_UNKNOWN_ELEM(
        "(' REFERENCE TO UNKNOWN ELEMENT *',A5,'* AT SOURCE #',I5,' --- WILL IGNORE SOURCE')");
    static const Layout L_UNKNOWN_KIND(
        "(' IGNORE UNKNOWN GENERATION OPTION *',A5,'* AT ELEMENT *',A5,'* SOURCE *',A5,'*')");
    static const Layout L_TOO_MANY_POINTS(
        "(' NUMBER OF TABULAR GENERATION DATA SPECIFIED IN DATA',' BLOCK \"GENER\" EXCEEDS ALLOWABLE MAXIMUM OF ',I7,/,"
        "' INCREASE PARAMETER *MGTAB* IN MAIN PROGRAM, AND RECOMPILE',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
    static const Layout L_TOO_MANY_ITEMS(
        "(' NUMBER OF SINKS/SOURCES SPECIFIED IN DATA BLOCK \"GENER\"',' EXCEEDS ALLOWABLE MAXIMUM OF ',I6,/,"
        "' INCREASE PARAMETER *MNOGN* IN MAIN PROGRAM, AND RECOMPILE',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");

    rewind_unit(U_GENER);
    prm.NOGN = 0;
    gen.NFTAB = 0;
    {
        Text<5> header;
        if (rd_eof(U_GENER, L_WORD, header)) return true;
    }
    TableOffsets off;
    for (;;) {
        const i64 g = prm.NOGN + 1;
        rd(U_GENER, L_ITEM, gen.GNAME(g), gen.SOURCE(g), gen.GTABN(g), gen.GTYPE(g), gen.RATE(g), gen.ENTHALPY(g),
           gen.DELZ(g));
        if (gen.GNAME(g) == kMore) {
            // a list written by an earlier run
            if (prm.NOGN > 0) {
                Reader r(U_GENER, L_INDEX);
                for (i64 j = 1; j <= prm.NOGN; ++j) {
                    r >> gen.GELEM(j);
                    check_index(U_GENER, gen.GELEM(j), "GENER");
                }
            }
            return true;
        }
        if (gen.GNAME(g).is_blank()) {
            if (prm.NOGN > 0) {
                backspace_unit(U_GENER);
                wr(U_GENER, L_TEXT, "+++  ");
                for (i64 j = 1; j <= prm.NOGN; ++j) {
                    gen.GELEM(j) = element_of(ix, gen.GNAME(j));
                    if (gen.GELEM(j) == 0) wr(U_OUT, L_UNKNOWN_ELEM, gen.GNAME(j), j);
                }
                wr(U_GENER, L_INDEX, run(gen.GELEM, 1, prm.NOGN));
                endfile_unit(U_GENER);
            }
            return true;
        }

        prm.NOGN = g;
        gen.GTABOFF(g) = off.gtab;
        const char first = gen.GTYPE(g).c[0];
        i64 kind = 0;
        if (first == 'F' || first == 'f') {
            const TableLoad t = load_wellbore_table(g, off);
            if (t == TableLoad::overflow) return false;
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
            // its time table must not be taken for the next items
            skip_time_table(g);
            prm.NOGN -= 1;
            continue;
        }

        const i64 L = gen.GTABN(g) < 0 ? -gen.GTABN(g) : gen.GTABN(g);
        if (L > 1 && gen.GTYPE(g).view().substr(0, 4) != "DELV") {
            if (off.gtab + L > MGTAB) {
                wr(U_OUT, L_TOO_MANY_POINTS, MGTAB);
                prm.NOSIM += 1;
                return false;
            }
            rd(U_GENER, L_TABLE, run(gen.GTIME, off.gtab + 1, L));
            rd(U_GENER, L_TABLE, run(gen.GRATE, off.gtab + 1, L));
            if (gen.GTYPE(g).c[4] != ' ') rd(U_GENER, L_TABLE, run(gen.GENTH, off.gtab + 1, L));
            off.gtab += L;
        }
        if (prm.NOGN >= MNOGN) {
            wr(U_OUT, L_TOO_MANY_ITEMS, MNOGN);
            prm.NOSIM += 1;
            return false;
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
    for (i64 g = 1; g <= prm.NOGN; ++g)
        if (gen.GELEM(g) != 0) ix.add(key5(gen.GNAME(g)), g);
    ix.seal();
    for (i64 i = 1; i <= prm.GOFTCOUNT; ++i) {
        prm.GOFTITEM(i) = ix.find(key5(prm.GOFTNAME(i)));
        if (prm.GOFTITEM(i) == 0) {
            prm.GOFTVALID -= 1;
            wr(U_OUT, L_GOFT, prm.GOFTNAME(i));
        }
    }
}

// -------------------------------------------------- initial conditions

void improper_incon(const Text<5>& word) {
    static const Layout L_IMPROPER(
        "(' IMPROPER FORMAT ON FILE INCON --- IDENTIFIER \"',A5,'\"',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
    wr(U_OUT, L_IMPROPER, word);
    prm.NOSIM += 1;
}

// The restart record after "+++  "; false when the file ends before it.
bool read_restart_record() {
    static const Layout L_RESTART("(3I5,2E15.8)");
    static const Layout L_DOMAINS(
        "(' WWWWW WARNING WWWWW:',' number of domains read from file *INCON* is',I3,/,"
        "'                      this is different from NM =',I3,' provided through input data',/,"
        "' the latter value NM =',I3,' will be used',/)");
    static const Layout L_MOP19(
        "(/,/,' SUBROUTINE RFILE: HAVE ENCOUNTERED ''+++'' ON FILE *INCON* --- RESET MOP(19) =',I2,"
        "' TO DEFAULT VALUE ZERO.',/)");
    i64 kcyc = 0, iterc = 0, ndom = 0;
    double tstart = 0, tstart0 = 0;
    if (rd_eof(U_INCON, L_RESTART, kcyc, iterc, ndom, tstart, tstart0)) return false;
    prm.KCYC = kcyc;
    prm.ITERC = iterc;
    prm.TSTART = tstart;
    prm.TSTART0 = tstart0;
    if (ndom != prm.NM) wr(U_OUT, L_DOMAINS, ndom, prm.NM, prm.NM);
    if (prm.TIMAX != 0 && prm.TIMAX <= prm.TSTART0) prm.TSTART0 = 0;
    if (prm.MOP(19) != 0) {
        wr(U_OUT, L_MOP19, prm.MOP(19));
        prm.MOP(19) = 0;
    }
    return true;
}

const Layout L_INCON_ENTRY("(A5,10X,E15.8,5E10.4)");
const Layout L_INCON_VALUES("(4E20.13)");

// Every element in element order, names not compared.
void load_incon_in_order() {
    Text<5> word;
    if (rd_eof(U_INCON, L_WORD, word) || word != Text<5>("INCON")) {
        improper_incon(word);
        return;
    }
    const i64 nk = prm.NKIN1;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        Text<5> name;
        double phi = 0;
        // a terminator before the last element: the file ends early
        if (rd_eof(U_INCON, L_INCON_ENTRY, name, phi) || name.is_blank() || name == kMore) {
            improper_incon(word);
            return;
        }
        elm.POROSITY(n) = phi != 0 ? phi : mat.POR(elm.MATERIAL(n));
        Reader r(U_INCON, L_INCON_VALUES, true);
        r >> run(elm.X, ix_initial(n, 1), nk);
        if (r.eof()) {
            improper_incon(word);
            return;
        }
    }
    Text<5> end;
    if (rd_eof(U_INCON, L_WORD, end)) {
        improper_incon(word);
        return;
    }
    if (end.is_blank()) return;
    if (!read_restart_record()) improper_incon(word);
}

// Defaults from the materials, then the entries of the file by name.
void load_incon_by_name(const ElementIndex& ix) {
    static const Layout L_IGNORE("(' WILL IGNORE INITIAL CONDITION AT UNKNOWN ELEMENT ',A7)");
    static const Layout L_UNKNOWN(
        "(/,' WWWWW WARNING WWWWW: INCON data at ',I5,' unknown ','elements have been ignored')");
    const i64 nk = prm.NKIN1;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        const i64 m = elm.MATERIAL(n);
        elm.POROSITY(n) = mat.POR(m);
        const bool by_domain = mat.MATINIT(1, m) != 0;
        for (i64 k = 1; k <= nk; ++k) elm.X(ix_initial(n, k)) = by_domain ? mat.MATINIT(k, m) : prm.DEP(k);
    }
    Text<5> word;
    if (rd_eof(U_INCON, L_WORD, word)) return;  // an empty file: the defaults stand
    i64 unknown = 0;
    Arr1<double, 10> values;
    for (;;) {
        Text<5> name;
        double phi = 0;
        if (rd_eof(U_INCON, L_INCON_ENTRY, name, phi)) {
            improper_incon(word);
            return;
        }
        if (name.is_blank() || name == kMore) {
            if (unknown > 0) wr(U_OUT, L_UNKNOWN, unknown);
            if (name == kMore && !read_restart_record()) improper_incon(word);
            return;
        }
        values.fill(0.0);
        Reader r(U_INCON, L_INCON_VALUES, true);
        r >> run(values, 1, nk);
        if (r.eof()) {
            improper_incon(word);
            return;
        }
        const i64 n = element_of(ix, name);
        if (n == 0) {
            ++unknown;
            if (unknown <= 50) wr(U_OUT, L_IGNORE, name);
            continue;
        }
        if (phi != 0) elm.POROSITY(n) = phi;
        for (i64 k = 1; k <= nk; ++k) elm.X(ix_initial(n, k)) = values(k);
    }
}

}  // namespace

void RFILE() {
    static const Layout L_VERS(
        "(/,6X,'RFILE    1.5      18 June      1999',6X,'INITIALIZE DATA FROM FILES *MESH* OR *MINC*, *GENER*,',"
        "' AND *INCON*',/,47X,'also initializes permeability modifiers and coordinate ','arrays',/,"
        "47X,'and optionally reads tables with flowing wellbore',' pressures')");
    static const Layout L_BLANK("(' ')");
    announce(Routine::RFILE, L_VERS);
    wr(U_OUT, L_BLANK);

    // a MINC mesh made in this run replaces the primary mesh
    int mu = U_MESH;
    if (prm.NMINC > 0) {
        mu = U_MINC;
        if (!is_open(U_MINC)) open_old(U_MINC, "MINC");
    }
    rewind_unit(mu);
    {
        Text<5> header;
        rd(mu, L_WORD, header);
    }

    if (!load_elements(mu)) return;
    ElementIndex ix;
    build_element_index(ix);
    resolve_element_names(ix);

    if (!load_connections(mu, ix)) return;
    resolve_connection_names();
    PMIN();
    // the flows kept per connection by the balance assembly start from zero
    for (i64 c = 1; c <= prm.NCON; ++c) {
        con.FLOHEAT(c) = 0;
        for (i64 p = 1; p <= MNPH; ++p) {
            con.FLOPH(p, c) = 0;
            con.VELPH(p, c) = 0;
            for (i64 k = 1; k <= MNK; ++k) con.FLODIF(k, p, c) = 0;
        }
    }

    if (!load_generation(ix)) return;
    resolve_generation_names();

    rewind_unit(U_INCON);
    if (prm.STARTSET == 0)
        load_incon_in_order();
    else
        load_incon_by_name(ix);
}

}  // namespace qx
