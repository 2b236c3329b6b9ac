#include "qxf/wrifi.h"

#include "qxf/formats.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {

// The records of SAVE: header, porosity and primary variables of every
// element, marker and restart record.  X holds the last converged state:
// a Newton iteration only changes DX, and X grows by DX when a step
// converges.
void save_records() {
    static const Layout L_HEAD("('INCON -- INITIAL CONDITIONS FOR',I5,' ELEMENTS AT TIME',E14.6)");
    // a count beyond five digits would fill its field with asterisks and
    // leave a file that no run can read as INCON: it is written as 99999
    auto five_digits = [](i64 v) { return v > 99999 ? i64(99999) : v; };
    rewind_unit(U_SAVE);
    wr(U_SAVE, L_HEAD, prm.NEL, prm.SUMTIM);
    for (i64 n = 1; n <= prm.NEL; ++n)
        write_incon_entry(U_SAVE, elm.ELEM(n), elm.POROSITY(n), run(elm.X, ix_prim(n, 1), prm.NK1));
    write_list_marker(U_SAVE);
    write_restart(U_SAVE, RestartRecord{five_digits(prm.KCYC), five_digits(prm.ITERC), prm.NM, prm.TSTART, prm.SUMTIM});
    // an older, longer file ends here
    endfile_unit(U_SAVE);
}

}  // namespace

void WRIFI() {
    static const Layout L_VERS(
        "(6X,'WRIFI    1.0      22 JANUARY   1990',6X,'AT THE COMPLETION OF A QUORAX RUN, WRITE PRIMARY VARIABLES',"
        "' ON FILE *SAVE*')");
    static const Layout L_MSG("(/,' WRITE FILE *SAVE* AFTER',I5,' TIME STEPS  ---  THE',' TIME IS ',E12.6,' SECONDS',/)");
    announce(Routine::WRIFI, L_VERS);

    // a step is counted when it starts: the last one counted never ran
    prm.KCYC -= 1;
    wr(U_OUT, L_MSG, prm.KCYC, prm.SUMTIM);
    // a crash while writing leaves the previous SAVE in place
    replace_unit_file(U_SAVE, save_records);
}

}  // namespace qx
