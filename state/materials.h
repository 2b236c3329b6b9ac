// Material domains, the INDOM store and the default characteristic curves.
#pragma once

#include "state/array.h"
#include "state/capacity.h"
#include "state/params.h"

namespace qx {

struct Materials {
    Arr1<Text<5>, MAXMAT> MAT;
    Arr1<double, MAXMAT> DROK, POR;
    Arr2<double, 3, MAXMAT> PER;      // permeabilities by direction
    Arr1<double, MAXMAT> KWET, KDRY, SPHEAT, COMPR, EXPAN, TORT, KLINKB;
    Arr2<double, MNK, MAXMAT> KDIST;  // distribution coefficients, k = 3, 4
    Arr1<i64, MAXMAT> IRP, ICP;
    Arr2<double, 7, MAXMAT> RP, CP;
    Arr2<double, 10, MAXMAT> MATINIT; // INDOM initial values; (1,m) = 0 means none
    // INDOM entries in deck order, distributed to MATINIT at the end of the deck
    i64 NINDOM = 0;
    Arr1<Text<5>, MAXMAT> INDOMNAME;
    Arr2<double, 10, MAXMAT> INDOMVAL;
};

extern Materials mat;

// The first of the material domains 1..NM named `name`, 0 when none is.
inline i64 material_of(const Text<5>& name) {
    for (i64 m = 1; m <= prm.NM; ++m)
        if (mat.MAT(m) == name) return m;
    return 0;
}

}  // namespace qx
