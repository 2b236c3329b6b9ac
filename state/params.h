// Problem sizes, run parameters of the deck, run counters and flags.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Params {
    // --- problem sizes
    i64 NEL = 0;    // elements loaded from the mesh
    i64 NELA = 0;   // active elements (1..NELA); NELA+1..NEL are inactive
    i64 NCON = 0;   // connections
    i64 NOGN = 0;   // sinks/sources
    i64 NM = 0;     // material domains
    i64 NK = 5;     // mass components
    i64 NEQ = 5;    // balance equations per element
    i64 NPH = 2;    // phases
    i64 NB = 8;     // secondary parameters per phase besides mass fractions
    i64 NKIN = 5;   // components in the initial-condition records
    i64 NK1 = 6;    // primary variables stored per element (temperature last)
    i64 NEQ1 = 6;   // secondary-parameter sets per element
    i64 NBK = 13;
    i64 NSEC = 28;  // values in one secondary-parameter set
    i64 NEQ2 = 11;
    i64 NKIN1 = 6;  // values in one initial-condition set

    // --- run parameters (PARAM and the other deck blocks)
    Text<80> TITLE;
    i64 NOITE = 0, KDATA = 0, MCYC = 0;
    i64 MSEC = DEFAULT_CAP.MSECPAR;  // CPU-time limit of the deck; holds the default capacity until PARAM is read
    i64 MCYPR = 0;
    Arr1<i64, 24> MOP;
    double DIFF0 = 0, TEXP = 0, BE = 0;
    double TSTART = 0, TIMAX = 0, DELTEN = 0, DELTMX = 0;
    Text<5> ELST;
    i64 ELSTN = 0;  // index of the element ELST (0 when none)
    double GF = 0, REDLT = 0, SCALE = 0;
    Arr1<double, MAXSTEP> STEPLIST;
    i64 NSTEPREC = 0;
    double RE1 = 0, RE2 = 0, U = 0, WUP = 0, WNR = 0, DFAC = 0, FOR = 0;
    Arr1<double, 10> DEP;        // default initial primary variables
    Arr1<double, 10> INCONBUF;   // values of the INCON block being copied
    i64 NPRTIM = 0;
    Arr1<double, MAXPRT> PRTIME;
    double DTAFTER = 0;
    Arr1<i64, 16> IE;
    Arr1<double, 512> FE;
    i64 IRPDEF = 0, ICPDEF = 0;
    Arr1<double, 7> RPDEF, CPDEF;
    Arr2<double, MNPH, MNK> FDDIAG;  // diffusion coefficients (phase, component)
    i64 DIFFUSET = 0;
    Arr2<double, 5, 7> CHEMP;       // chemical parameters, stored only
    // solver record
    i64 MATSLV = 0;
    Text<2> ZPROCS, OPROCS;
    double RITMAX = 0, CLOSUR = 0;
    i64 SOLVRSET = 0;
    // flags
    i64 PMOPT = 0;     // block-by-block permeability modification: 0 none, 1 supplied, 2 linear, 3 logarithmic
    i64 STARTSET = 0;
    i64 NMINC = 0;     // MINC requests of the mesh maker: the loader then reads MINC instead of MESH
    i64 NOSIM = 0;
    i64 VERSUM = 1;

    // --- comments (records with unknown keywords)
    i64 NCOMM = 0;
    Arr1<Text<80>, MAXCOMM> COMM;

    // --- time-series selections
    i64 FOFTCOUNT = 0, FOFTVALID = 0;
    Arr1<Text<5>, MAXTSER> FOFTNAME;
    Arr1<i64, MAXTSER> FOFTELEM;
    i64 COFTCOUNT = 0, COFTVALID = 0;
    Arr1<Text<10>, MAXTSER> COFTNAME;
    Arr1<i64, MAXTSER> COFTCONN;
    i64 GOFTCOUNT = 0, GOFTVALID = 0;
    Arr1<Text<5>, MAXTSER> GOFTNAME;
    Arr1<i64, MAXTSER> GOFTITEM;

    // --- run counters
    i64 KCYC = 0;     // current time step
    i64 ITER = 0;     // Newton iteration within the step
    i64 ITERC = 0;    // total Newton iterations
    double SUMTIM = 0;   // simulation time reached
    double TSTART0 = 0;  // simulation time at which this run starts
    double DELT = 0, DELTEX = 0;
    i64 STEPFAIL = 0;  // step-failure code, SF_* of state/indices.h
    i64 REEVAL = 0;    // derive phase states afresh in the next EOS call
    i64 KC = 0;        // time steps of this run
    i64 KON = 0;       // 1 iterating, 2 step converged
    double DTFOR = 0;  // DELTEX * FOR, the step of the flow terms
    // convergence measure of the last assembly: largest relative residual,
    // at element NER and equation KER
    double RESMAX = 0;
    i64 NER = 0, KER = 0;

    // --- run-level values of the main program
    double T0 = 0;      // CPU time at the start of the run
    double TINPUT = 0;  // data input time

    // --- time-series writer: its calls, and the number of sink/source
    // groups per GOFT record, fixed on its first call
    i64 FGTABCALLS = 0;
    i64 GOUTN = 0;
};

extern Params prm;

// The sizes that follow from NK, NEQ, NPH and NB.
inline void derive_sizes() {
    prm.NEQ1 = prm.NEQ + 1;
    prm.NK1 = prm.NK + 1;
    prm.NEQ2 = 2 * prm.NEQ + 1;
    prm.NBK = prm.NB + prm.NK;
    prm.NSEC = prm.NPH * prm.NBK + 2;
}

inline constexpr char FORM_FEED = '\f';

}  // namespace qx
