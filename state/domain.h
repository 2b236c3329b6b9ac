// The process's part of the mesh in a run on several processes.  Rank 0
// reads the deck and does the input stage on the whole mesh; the elements
// are then shared out and every rank's elm, con and gen hold its local
// mesh:
//   elements  1..NELO        owned active elements, in global order
//             NELO+1..NELA   ghost active elements (one layer), in global order
//             NELA+1..NEL    inactive elements the local connections reach;
//                            OWNE says which of them this rank reports
//   connections 1..NCON      every connection with an owned active end, in
//                            global order; OWNC says which this rank reports
//   sources   1..NOGN        the sources in owned elements, in global order
// (prm.NEL, NELA, NCON, NOGN are then the local counts, NELG... the global
// ones).  On one process every element, connection and source is owned:
// NPROC = 1, the maps stay unsized and nothing reads them.
#pragma once

#include "state/array.h"

namespace qx {

struct Domain {
    int RANK = 0;   // this process; rank 0 reads the deck and writes every file
    int NPROC = 1;  // processes of the run
    i64 NELO = 0;   // owned active elements
    // global counts of the whole mesh
    i64 NELG = 0, NELAG = 0, NCONG = 0, NOGNG = 0;
    // solver numbering: rank r owns the contiguous 0-based element indices
    // FIRST .. FIRST + NELO - 1 (ranks in order)
    i64 FIRST = 0;
    Arr1<i64> EGLOB;  // local element -> global element (deck order)
    Arr1<i64> ESOLV;  // local active element -> 0-based solver index
    Arr1<int> OWNE;   // local element reported by this rank: 1, else 0
    Arr1<i64> CGLOB;  // local connection -> global connection
    Arr1<int> OWNC;   // local connection reported by this rank: 1, else 0
    Arr1<i64> GGLOB;  // local source -> global source
};

extern Domain dom;

}  // namespace qx
