// Generation items (sinks and sources), their time tables and the
// flowing-wellbore-pressure tables.  Per item MNOGN entries, the
// concatenated time tables MGTAB, sized by size_state (state/state.h); the
// wellbore tables have fixed capacities.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Generation {
    Arr1<Text<5>> GNAME;     // element holding the item
    Arr1<Text<5>> SOURCE;    // sink/source name
    Arr1<i64> GELEM;         // element index, 0 when unknown
    Arr1<i64> GTABN;         // table points, sign as read
    Arr1<Text<5>> GTYPE;     // type word and table flag
    Arr1<i64> GKIND;         // decoded type
    Arr1<double> RATE, ENTHALPY, DELZ;
    Arr1<double> HGIVEN;     // enthalpy of the record (ENTHALPY may take the produced fluid's)
    Arr1<double> PI, PWB;    // productivity index, bottomhole pressure
    Arr1<double> VOLRATE;
    Arr1<i64> GTABOFF;       // offset of the item's table
    Arr1<i64> WFTAB;         // wellbore table of the item
    Arr1<double> GTIME, GRATE, GENTH;
    i64 NGTAB = 0;                  // table points loaded
    // results of the sink/source routines
    Arr1<double> RATEOUT;     // rate actually applied
    Arr2<double, MNPH> FF;    // fraction of the produced mass from each phase
    Arr1<double> GLAST;       // well rate of the last flowing-pressure solution
    // cumulative phase rates and flowing density weight of the layers of a
    // deliverability well (working arrays of the sink/source routine)
    Arr2<double, MNPH> CQ;
    Arr1<double> RHOG;
    // search block of the time-table lookup: the time to locate, the points
    // of the table, the index found, and 16 before a search (0 when the
    // time lies outside the table)
    double TLOOK = 0;
    i64 NLOOK = 0, ILOOK = 0, FOUND = 0;
    // wellbore tables read from separate files
    i64 NFTAB = 0;
    Arr1<Text<5>, MAXFTAB> FTNAME;
    Arr1<i64, MAXFTAB> NG, NH, FTOFF;
    Arr1<double, MAXFTVAL> FTVAL;
};

extern Generation gen;

}  // namespace qx
