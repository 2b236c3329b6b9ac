#include "qxf/wrifi.h"

#include "qxf/formats.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void WRIFI() {
    static const Layout L_VERS(
        "(6X,'WRIFI    1.0      22 JANUARY   1990',6X,'AT THE COMPLETION OF A QUORAX RUN, WRITE PRIMARY VARIABLES',"
        "' ON FILE *SAVE*')");
    static const Layout L_MSG("(/,' WRITE FILE *SAVE* AFTER',I5,' TIME STEPS  ---  THE',' TIME IS ',E12.6,' SECONDS',/)");
    static const Layout L_HEAD("('INCON -- INITIAL CONDITIONS FOR',I5,' ELEMENTS AT TIME',E14.6)");
    announce(Routine::WRIFI, L_VERS);

    // a step is counted when it starts: the last one counted never ran
    prm.KCYC -= 1;
    rewind_unit(U_SAVE);
    wr(U_OUT, L_MSG, prm.KCYC, prm.SUMTIM);
    wr(U_SAVE, L_HEAD, prm.NEL, prm.SUMTIM);
    for (i64 n = 1; n <= prm.NEL; ++n)
        write_incon_entry(U_SAVE, elm.ELEM(n), elm.POROSITY(n), run(elm.X, ix_prim(n, 1), prm.NK1));
    write_list_marker(U_SAVE);
    write_restart(U_SAVE, RestartRecord{prm.KCYC, prm.ITERC, prm.NM, prm.TSTART, prm.SUMTIM});
    // an older, longer file ends here
    endfile_unit(U_SAVE);
}

}  // namespace qx
