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

#include "recordio/units.h"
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
    // told where the messages of a loop over the elements begin: the
    // loop (MSG_LOOP), the element of global number g (MSG_ELEMENT), the
    // end of the loop (MSG_END); set while rank 0 collects them in global
    // element order (domain/gather.h)
    void (*MESSAGES)(int event, i64 g) = nullptr;
};
inline constexpr int MSG_LOOP = 1, MSG_ELEMENT = 2, MSG_END = 3;

extern Domain dom;

// The number of local element n in the whole mesh.
inline i64 global_element(i64 n) { return dom.NPROC > 1 ? dom.EGLOB(n) : n; }
// The number of local connection c in the whole mesh.
inline i64 global_connection(i64 c) { return dom.NPROC > 1 ? dom.CGLOB(c) : c; }

// What a rank writes into the report.  On several processes rank 0 writes
// the report; the other ranks' records reach it only from the loops over
// their own elements and sources (the equation of state, the assembly,
// the sinks and sources), which forward them to rank 0 (domain/gather.h).
// A loop also evaluates the copies of other ranks' elements (the ghosts):
// what it writes for them stays out of the report, their owners write it.
inline void report_as_usual() { mute_report(dom.NPROC > 1 && dom.RANK != 0); }

// The scope of such a loop: at(n) before element n (own(), before the
// items that are all this rank's); the report takes records as usual
// again when the loop ends (end()) or its scope is left.
class ElementMessages {
public:
    ElementMessages() { tell(MSG_LOOP, 0); }
    ElementMessages(const ElementMessages&) = delete;
    ElementMessages& operator=(const ElementMessages&) = delete;
    ~ElementMessages() { end(); }
    // Whether this rank reports element n.
    static bool reports(i64 n) { return dom.NPROC <= 1 || dom.OWNE(n) == 1; }
    void at(i64 n) const {
        if (dom.NPROC <= 1) return;
        mute_report(dom.OWNE(n) == 0);
        if (dom.OWNE(n) == 1) tell(MSG_ELEMENT, dom.EGLOB(n));
    }
    // The sinks and sources that follow are all this rank's; source(g)
    // before those of local source g.
    void own() const {
        if (dom.NPROC > 1) mute_report(false);
    }
    void source(i64 g) const {
        if (dom.NPROC > 1) tell(MSG_ELEMENT, dom.GGLOB(g));
    }
    // Before the items of connection c: this rank reports it when OWNC
    // says so, in the order of the connections of the whole mesh.
    void connection(i64 c) const {
        if (dom.NPROC <= 1) return;
        mute_report(dom.OWNC(c) == 0);
        if (dom.OWNC(c) == 1) tell(MSG_ELEMENT, dom.CGLOB(c));
    }
    void end() const {
        if (dom.NPROC <= 1 || ended_) return;
        ended_ = true;
        report_as_usual();
        tell(MSG_END, 0);
    }

private:
    // told once: an explicit end() and the end of the scope
    mutable bool ended_ = false;
    static void tell(int event, i64 g) {
        if (dom.NPROC > 1 && dom.MESSAGES != nullptr) dom.MESSAGES(event, g);
    }
};

}  // namespace qx
