// Program-unit registry: every routine counts its calls and, on its first
// call, writes its version record to the VERS file.
#pragma once

#include "recordio/record.h"
#include "state/array.h"

namespace qx {

enum class Routine : int {
    MAIN, BALLA, CONVER, COVIS, COWAT, CYCIT, ELINDX, EOS, FGTAB, FINDL, FLOP, GCOR, GEOM, GXYZ,
    HINTER, INDATA, INPUT, INVER, IO, LINEQ, LINEQ1, LINEQ7, LUBAND, MC19A, MESHM, MINC, MINCME, MTRXIN,
    MTRXPR, MULTI, OUT, OUTDF, PART, PCAP, PCAR, PHAS, PHASD, PHASF, PMIN, PP7R, PROX, PRZ2D,
    QINTER, QLOSS, QU, RAND, REASSN, RELP, RFILE, RZ2D, SAT, SECOND, SIGMA, SINSUB, SUPST, THYME,
    TSTEP, TTAB, VISCO, VISS, VISW, WF, WRIFI, WRZ2D,
    COUNT
};

struct Registry {
    i64 calls[int(Routine::COUNT)];
};

extern Registry reg;

// Counts a call of routine r and returns the new count.
inline i64 enter(Routine r) { return ++reg.calls[int(r)]; }

// Counts a call of r; on its first call writes its version record(s).
inline void announce(Routine r, const Layout& version) {
    if (enter(r) == 1) wr(U_VERS, version);
}

}  // namespace qx
