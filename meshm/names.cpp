/*
 * Supplies the one-character name marks of the mesh makers and reads back the names just written
 * to MESH, so that the mesh printouts can look them up.
 */
#include "meshm/names.h"

#include "recordio/record.h"
#include "state/state.h"

namespace qx {

namespace {
constexpr char kSequence[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
static_assert(sizeof kSequence - 1 == NNA);
}  // namespace

char NA(i64 k) {
    if (k < 1 || k > NNA) index_fault(k, NNA);
    return kSequence[k - 1];
}

bool read_back_names(i64 n) {
    static const Layout L_NAME("(A5)");
    // The count stays 0 until the last name is in; PRZ2D tests it before printing.
    msh.NNAMES = 0;
    size_names(n);
    rewind_unit(U_MESH);
    Text<5> header;
    rd(U_MESH, L_NAME, header);
    for (i64 i = 1; i <= n; ++i) rd(U_MESH, L_NAME, msh.NAMES(i));
    msh.NNAMES = n;
    return true;
}

void name_table_skipped(i64 n) {
    static const Layout L_WARN(
        "(/,' WWWWW WARNING WWWWW: THE MESH HAS',I8,' GRID BLOCKS, MORE THAN MNEL =',I8,"
        "'; ITS TABLE OF ELEMENT NAMES IS NOT PRINTED',/)");
    wr(U_OUT, L_WARN, n, msh.NAMES.capacity());
}

}  // namespace qx
