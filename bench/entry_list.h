// The assembled system as the assembly leaves it (the entry list and the
// right-hand side, copied into vectors indexed from 0; the row and column
// numbers stay 1-based), taken aside so that every solver of a measurement
// starts from the same numbers.
#pragma once

#include <vector>

#include "state/state.h"

namespace qx {

struct EntryList {
    i64 n = 0, nz = 0;
    std::vector<i32> irn, icn;
    std::vector<double> co, rhs;
};

// The entry list in IRN, ICN and CO and the right-hand side in R.
inline EntryList capture_entries() {
    EntryList s;
    s.n = prm.NEQ * prm.NELA;
    s.nz = lin.NZ;
    s.irn.assign(lin.IRN.at(1), lin.IRN.at(1) + s.nz);
    s.icn.assign(lin.ICN.at(1), lin.ICN.at(1) + s.nz);
    s.co.assign(lin.CO.at(1), lin.CO.at(1) + s.nz);
    s.rhs.assign(lin.R.at(1), lin.R.at(1) + s.n);
    return s;
}

}  // namespace qx
