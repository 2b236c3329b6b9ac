/*
 * Runs the mesh-making part of the input deck: it reads one five-character label after another,
 * prints a page heading and hands over to the generator for that label, which reads its own
 * records before the next label is read here. A blank label ends the loop normally and an unknown
 * one stops the run. The generators pass the mesh on through MESH and shared state, so their order
 * in the deck matters.
 */
#include "meshm/meshm.h"

#include "meshm/gxyz.h"
#include "meshm/minc.h"
#include "meshm/rz2d.h"
#include "recordio/record.h"
#include "state/state.h"

namespace qx {

void MESHM() {
    static const Layout L_VERS(
        "(/,6X,'MESHM    1.0      24 MAY       1990',6X,'EXECUTIVE ROUTINE FOR INTERNAL MESH GENERATION')");
    static const Layout L_LABEL("(A5)");
    static const Layout L_RZ2D(
        "(A1,/,' ',131('*'),/,' *',20X,'MESHMAKER - RZ2D: GENERATE 2-D R-Z',' MESH',70X,'*',/,' ',131('*'))");
    static const Layout L_XYZ(
        "(A1,/,' ',131('*'),/,' *',20X,'MESHMAKER - XYZ: GENERATE 1, 2, OR',' 3-D CARTESIAN MESH',56X,'*',/,' ',131('*'))");
    static const Layout L_MINC(
        "(A1,/,' ',131('*'),/,' *',18X,'MESHMAKER - MINC: GENERATE MULTIPLE',' INTERACTING CONTINUA MESH FOR FRACTURED MEDIUM',"
        "29X,'*',/,' ',131('*'),/)");
    static const Layout L_MSG("(A)");
    static const Layout L_DONE("(/,' ',131('*'),/,/,' MESH GENERATION COMPLETE --- EXIT FROM ','MODULE *MESHMAKER*',/)");
    static const Layout L_UNKNOWN("(' MESHMAKER HAS READ UNKNOWN BLOCK LABEL ',A5,'  ---  ','STOP EXECUTION')");
    announce(Routine::MESHM, L_VERS);
    const char page = FORM_FEED;
    for (;;) {
        Text<5> label;
        rd(U_IN, L_LABEL, label);
        if (label == "RZ2D " || label == "RZ2DL") {
            wr(U_OUT, L_RZ2D, page);
            RZ2D();
            // RZ2D has to run first, since WRZ2D writes from the radii and layers it leaves in
            // msh. Kind 1 lists the elements column by column, kind 2 layer by layer.
            WRZ2D(label == "RZ2D " ? 1 : 2);
        } else if (label == "XYZ  ") {
            wr(U_OUT, L_XYZ, page);
            GXYZ();
        } else if (label == "PATTY") {
            // accepted, no effect
        } else if (label == "MINC ") {
            prm.NMINC += 1;
            wr(U_OUT, L_MINC, page);
            if (file_exists("MINC")) {
                wr(U_OUT, L_MSG, " FILE *MINC* EXISTS --- OPEN AS AN OLD FILE");
                open_old(U_MINC, "MINC");
            } else {
                wr(U_OUT, L_MSG, " FILE *MINC* DOES NOT EXIST --- OPEN AS A NEW FILE");
                open_new(U_MINC, "MINC");
            }
            MINC();
        } else if (label.is_blank()) {
            wr(U_OUT, L_DONE);
            return;
        } else {
            fatal_report(L_UNKNOWN, label);
        }
    }
}

}  // namespace qx
