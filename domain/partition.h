// The partition of the mesh over the processes of a run and the lists of
// each process's local mesh.  Both work on the whole mesh in the state (as
// the input stage of rank 0 has loaded it).
//
// The active elements are shared out by the graph of their connections:
// balanced counts, few connections cut, the same answer on every call.  The
// layers of a multi-layer well on deliverability stay in one part (their
// bottomhole pressures are corrected together, from all their elements).
// An inactive element goes with its lowest-numbered active neighbour, or
// to part 0 when it has none.
#pragma once

#include "state/array.h"

namespace qx {

// part(n) in 0..nparts-1 for every element n = 1..prm.NEL (part is sized
// to NEL).  nparts <= 1 gives all 0.  Parts are empty only when there are
// fewer active elements (or wells kept whole) than parts.
void partition_elements(int nparts, Arr1<int>& part);

// The local mesh of part `rank`; every list holds global numbers in
// increasing order.
//   owned     the active elements of the part
//   ghosts    the active elements of other parts that share a connection
//             with an owned element
//   inactive  the inactive elements of the part, and every other inactive
//             element a local connection or a local source refers to;
//             inactive_owned is 1 for the part's own
//   conns     every connection with an owned active end (a connection with
//             an element index 0 or between two inactive elements belongs
//             to no part); conns_owned is 1 on exactly one part: that of
//             CONEL1 when it is active, else that of CONEL2
//   sources   the generation items in elements of the part; the layers of
//             a multi-layer well on deliverability go with its first item,
//             items in no known element to part 0, so that every item is
//             held by exactly one part
struct LocalLists {
    i64 nowned = 0, nghosts = 0, ninactive = 0, nconns = 0, nsources = 0;
    Arr1<i64> owned, ghosts, inactive;
    Arr1<int> inactive_owned;
    Arr1<i64> conns;
    Arr1<int> conns_owned;
    Arr1<i64> sources;
};
void local_lists(const Arr1<int>& part, int rank, LocalLists& l);

}  // namespace qx
