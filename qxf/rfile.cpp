#include "qxf/rfile.h"

#include "qxf/formats.h"
#include "qxf/pmin.h"
#include "qxf/rfile_parts.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// Values of the loaded state that make no physical sense stop the run,
// naming the value: a negative permeability modifier in effect, a brine
// mass fraction of the initial conditions outside [0, 1], and a run whose
// time steps would have no length.
void check_modifiers() {
    static const Layout L_PMOD(
        "(' ***** THE PERMEABILITY MODIFIER OF ELEMENT *',A5,'* IS ',A,': A MODIFIER IN EFFECT MAY NOT BE NEGATIVE',"
        "' --- STOP EXECUTION *****')");
    if (prm.PMOPT == 0) return;
    for (i64 n = 1; n <= prm.NEL; ++n)
        if (elm.PMOD(n) < 0) fatal_report(L_PMOD, elm.ELEM(n), number_text(elm.PMOD(n)));
}

void check_initial_state() {
    static const Layout L_BRINE(
        "(' ***** THE INITIAL BRINE MASS FRACTION XB OF ELEMENT *',A5,'* IS ',A,': IT MUST LIE IN [0, 1]',"
        "' --- STOP EXECUTION *****')");
    static const Layout L_DELTEN(
        "(' ***** DELTEN = ',A,' WITH NO TIME-STEP LIST (OR A FIRST LISTED STEP OF 0): THE TIME STEPS WOULD HAVE',"
        "' NO LENGTH --- STOP EXECUTION *****')");
    for (i64 n = 1; n <= prm.NEL; ++n) {
        const double xb = elm.X(ix_initial(n, 2));
        if (!(xb >= 0 && xb <= 1)) fatal_report(L_BRINE, elm.ELEM(n), number_text(xb));
    }
    if (prm.MCYC > 0 && prm.DELTEN == 0) fatal_report(L_DELTEN, number_text(prm.DELTEN));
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
        rd(mu, L_SECTION_WORD(), header);
    }

    // after an overflow the counts say what was loaded: nothing of the
    // sections after it
    if (!load_elements(mu)) {
        prm.NCON = 0;
        prm.NOGN = 0;
        return;
    }
    ElementIndex ix;
    build_element_index(ix);
    resolve_element_names(ix);

    if (!load_connections(mu, ix)) {
        prm.NOGN = 0;
        return;
    }
    resolve_connection_names();
    PMIN();
    check_modifiers();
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
        load_incon_in_order(ix);
    else
        load_incon_by_name(ix);
    if (prm.NOSIM == 0) check_initial_state();
}

}  // namespace qx

