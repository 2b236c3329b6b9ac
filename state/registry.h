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
    // the version record of the routine is on the VERS file (on several
    // processes rank 0 also writes those of routines only other ranks ran)
    i64 told[int(Routine::COUNT)];
    // called after a version record is written (the other ranks of a run
    // on several processes keep them for rank 0), when set
    void (*ANNOUNCED)(Routine r) = nullptr;
};

extern Registry reg;

// Counts a call of routine r and returns the new count.
inline i64 enter(Routine r) { return ++reg.calls[int(r)]; }

// Counts a call of r; on its first call writes its version record(s).
inline void announce(Routine r, const Layout& version) {
    if (enter(r) == 1 && reg.told[int(r)] == 0) {
        reg.told[int(r)] = 1;
        wr(U_VERS, version);
        if (reg.ANNOUNCED) reg.ANNOUNCED(r);
    }
}

}  // namespace qx
