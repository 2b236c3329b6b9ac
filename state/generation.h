// Generation items (sinks and sources), their time tables and the
// flowing-wellbore-pressure tables.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct Generation {
    Arr1<Text<5>, MNOGN> GNAME;     // element holding the item
    Arr1<Text<5>, MNOGN> SOURCE;    // sink/source name
    Arr1<i64, MNOGN> GELEM;         // element index, 0 when unknown
    Arr1<i64, MNOGN> GTABN;         // table points, sign as read
    Arr1<Text<5>, MNOGN> GTYPE;     // type word and table flag
    Arr1<i64, MNOGN> GKIND;         // decoded type
    Arr1<double, MNOGN> RATE, ENTHALPY, DELZ;
    Arr1<double, MNOGN> HGIVEN;     // enthalpy of the record (ENTHALPY may take the produced fluid's)
    Arr1<double, MNOGN> PI, PWB;    // productivity index, bottomhole pressure
    Arr1<double, MNOGN> VOLRATE;
    Arr1<i64, MNOGN> GTABOFF;       // offset of the item's table
    Arr1<i64, MNOGN> WFTAB;         // wellbore table of the item
    Arr1<double, MGTAB> GTIME, GRATE, GENTH;
    // results of the sink/source routines
    Arr1<double, MNOGN> RATEOUT;     // rate actually applied
    Arr2<double, MNPH, MNOGN> FF;    // fraction of the produced mass from each phase
    Arr1<double, MNOGN> GLAST;       // well rate of the last flowing-pressure solution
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
