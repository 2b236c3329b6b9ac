// The loader's initial-condition part: INCON in element order, or by name
// over defaults from the materials (START), and the restart record.
#include "qxf/ending.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "qxf/rfile_parts.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

// -------------------------------------------------- initial conditions

namespace {

// A porosity read from INCON (0 takes the domain's) must lie in [0, 1].
void check_porosity(double phi) {
    if (!(phi >= 0 && phi <= 1))
        fatal_input(U_INCON, "THE POROSITY (COLUMNS 16-30) IS " + number_text(phi) + ": IT MUST LIE IN [0, 1]");
}

void improper_incon(const Text<5>& word) {
    static const Layout L_IMPROPER(
        "(' IMPROPER FORMAT ON FILE INCON --- IDENTIFIER \"',A5,'\"',/,/,"
        "' ----------------- SKIP FLOW SIMULATION -----------------')");
    wr(U_OUT, L_IMPROPER, word);
    prm.NOSIM += 1;
    if (word.is_blank() && prm.STARTSET == 0)
        skip_reason("no initial conditions: the deck has neither START nor an INCON block, and file INCON holds none");
    else
        skip_reason("improper format on file INCON (identifier \"" + std::string(word.view()) + "\", or the file ends early)");
}

// The restart record after "+++  "; false when the file ends before it.
bool read_restart_record() {
    static const Layout L_DOMAINS(
        "(' WWWWW WARNING WWWWW:',' number of domains read from file *INCON* is',I3,/,"
        "'                      this is different from NM =',I3,' provided through input data',/,"
        "' the latter value NM =',I3,' will be used',/)");
    static const Layout L_MOP19(
        "(/,/,' SUBROUTINE RFILE: HAVE ENCOUNTERED ''+++'' ON FILE *INCON* --- RESET MOP(19) =',I2,"
        "' TO DEFAULT VALUE ZERO.',/)");
    RestartRecord r;
    if (read_restart(U_INCON, r)) return false;
    prm.KCYC = r.kcyc;
    prm.ITERC = r.iterc;
    prm.TSTART = r.tstart;
    prm.TSTART0 = r.time;
    if (r.ndom != prm.NM) wr(U_OUT, L_DOMAINS, r.ndom, prm.NM, prm.NM);
    if (prm.TIMAX != 0 && prm.TIMAX <= prm.TSTART0) {
        // the run would end at once: the clock starts again at zero, the
        // step count goes on
        static const Layout L_T("(1P,E12.6)");
        echo_on_stderr("quorax: note: the restart time " + wr_text(L_T, prm.TSTART0) + " s of file INCON is not below TIMAX = " +
                       wr_text(L_T, prm.TIMAX) +
                       " s: the time starts again at 0 while the step count goes on; to continue the run, raise TIMAX or"
                       " remove it");
        prm.TSTART0 = 0;
    }
    if (prm.MOP(19) != 0) {
        wr(U_OUT, L_MOP19, prm.MOP(19));
        prm.MOP(19) = 0;
    }
    return true;
}

}  // namespace

// Every element in element order.  Entries that do not name the elements
// in their order belong to another mesh (a file left by an earlier run):
// they are matched by name instead, with a warning.
void load_incon_in_order(const ElementIndex& ix) {
    static const Layout L_ORDER(
        "(' WWWWW WARNING WWWWW:',' ENTRY',I6,' OF FILE *INCON* IS FOR ELEMENT *',A5,'*, BUT ELEMENT',I6,' IS *',A5,'*',"
        "/,22X,'(A FILE LEFT BY AN EARLIER RUN?) --- MATCH THE ENTRIES BY NAME;',/,"
        "22X,'ELEMENTS WITHOUT AN ENTRY TAKE THE DEFAULT INITIAL CONDITIONS',/)");
    Text<5> word;
    if (rd_eof(U_INCON, L_SECTION_WORD(), word) || word != Text<5>("INCON")) {
        improper_incon(word);
        return;
    }
    const i64 nk = prm.NKIN1;
    for (i64 n = 1; n <= prm.NEL; ++n) {
        Text<5> name;
        double phi = 0;
        // a terminator before the last element: the file ends early
        if (read_incon_entry(U_INCON, name, phi) || name.is_blank() || name == kListMarker) {
            improper_incon(word);
            return;
        }
        check_porosity(phi);
        if (name != elm.ELEM(n)) {
            wr(U_OUT, L_ORDER, n, name, n, elm.ELEM(n));
            rewind_unit(U_INCON);
            load_incon_by_name(ix);
            return;
        }
        elm.POROSITY(n) = phi != 0 ? phi : mat.POR(elm.MATERIAL(n));
        Reader r(U_INCON, L_INCON_VALUES(), true);
        r >> run(elm.X, ix_initial(n, 1), nk);
        if (r.eof()) {
            improper_incon(word);
            return;
        }
    }
    Text<5> end;
    if (rd_eof(U_INCON, L_SECTION_WORD(), end)) {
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
    if (rd_eof(U_INCON, L_SECTION_WORD(), word)) return;  // an empty file: the defaults stand
    i64 unknown = 0;
    Arr1<double, 10> values;
    for (i64 entry = 1;; ++entry) {
        if (stop_due(entry)) stop_before_cycle();
        Text<5> name;
        double phi = 0;
        if (read_incon_entry(U_INCON, name, phi)) {
            improper_incon(word);
            return;
        }
        if (name.is_blank() || name == kListMarker) {
            if (unknown > 0) wr(U_OUT, L_UNKNOWN, unknown);
            if (name == kListMarker && !read_restart_record()) improper_incon(word);
            return;
        }
        check_porosity(phi);
        values.fill(0.0);
        Reader r(U_INCON, L_INCON_VALUES(), true);
        r >> run(values, 1, nk);
        if (r.eof()) {
            improper_incon(word);
            return;
        }
        const i64 n = element_of(ix, name);
        if (n == 0) {
            ++unknown;
            if (unknown <= 50) wr(U_OUT, L_IGNORE, name);
            warn(Warning::incon, "initial conditions of file INCON for the unknown element \"" + printable(name.view()) +
                                     "\" are ignored");
            continue;
        }
        if (phi != 0) elm.POROSITY(n) = phi;
        for (i64 k = 1; k <= nk; ++k) elm.X(ix_initial(n, k)) = values(k);
    }
}

}  // namespace qx
