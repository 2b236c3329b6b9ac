#include "qxcg22/io.h"

#include "recordio/record.h"
#include "state/registry.h"

namespace qx {

namespace {
struct StandingFile {
    int unit;
    const char* name;
    const char* exists;
    const char* missing;
};
// VERS, MESH, INCON, GENER, SAVE, LINEQ, TABLE in the order of opening.
const StandingFile kFiles[] = {
    {U_VERS, "VERS", " FILE *VERS*  EXISTS --- OPEN AS AN OLD FILE", " FILE *VERS* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_MESH, "MESH", " FILE *MESH*  EXISTS --- OPEN AS AN OLD FILE", " FILE *MESH* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_INCON, "INCON", " FILE *INCON* EXISTS --- OPEN AS AN OLD FILE", " FILE *INCON* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_GENER, "GENER", " FILE *GENER* EXISTS --- OPEN AS AN OLD FILE", " FILE *GENER* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_SAVE, "SAVE", " FILE *SAVE*  EXISTS --- OPEN AS AN OLD FILE", " FILE *SAVE* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_LINEQ, "LINEQ", " FILE *LINEQ* EXISTS --- OPEN AS AN OLD FILE", " FILE *LINEQ* DOES NOT EXIST --- OPEN AS A NEW FILE"},
    {U_TABLE, "TABLE", " FILE *TABLE* EXISTS --- OPEN AS AN OLD FILE", " FILE *TABLE* DOES NOT EXIST --- OPEN AS A NEW FILE"},
};
}  // namespace

void IO() {
    static const Layout L_VERS(
        "(6X,'IO       1.0      15 APRIL     1991',6X,'OPEN',' FILES *VERS*, *MESH*, *INCON*, *GENER*, *SAVE*, *LINEQ*,',' AND *TABLE*')");
    static const Layout L_HEAD("(/,/,' SUMMARY OF DISK FILES',/)");
    static const Layout L_MSG("(A)");
    const bool first = enter(Routine::IO) == 1;
    wr(U_OUT, L_HEAD);
    // the files a user relies on are only ever replaced whole, by a new
    // version written beside them: a run that could not do so stops now,
    // before it has changed any file
    for (const char* name : {"MESH", "INCON", "GENER", "SAVE", "MINC"}) check_replaceable(name);
    for (const StandingFile& f : kFiles) {
        // New files are created empty; an existing file keeps its records
        // until the routine that writes it rewinds it.
        if (file_exists(f.name)) {
            wr(U_OUT, L_MSG, f.exists);
            open_old(f.unit, f.name);
        } else {
            wr(U_OUT, L_MSG, f.missing);
            open_new(f.unit, f.name);
        }
        if (f.unit == U_VERS) {
            rewind_unit(U_VERS);
            if (first) wr(U_VERS, L_VERS);
        } else if (f.unit == U_LINEQ) {
            rewind_unit(U_LINEQ);
        }
    }
}

}  // namespace qx
