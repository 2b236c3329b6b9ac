// Data of the equation-of-state module that persist between its calls:
// the constants and brine model fixed on its first call, the working copy
// of the element being processed and the set-1 quantities kept for the
// diagnostics.
#pragma once

#include "state/array.h"
#include "state/capacity.h"

namespace qx {

struct EosData {
    // name of the equation-of-state module of this build (10 characters)
    Text<10> EOSNAME{"RADEQ"};
    i64 ICALL = 0;  // calls of the equation of state so far

    // radionuclide constants (first call)
    double AMRN1 = 0, AMRN2 = 0;  // molar masses of RN1 and RN2, g/mol
    double HRN1 = 0, HRN2 = 0;    // inverse Henry constants, mole fraction per Pa

    // brine model (first call)
    double RHOB = 0;  // reference brine density, kg/m3
    double PREF = 0;  // reference pressure, Pa
    double TREF = 0;  // reference temperature, deg C
    double CREF = 0;  // salt concentration of the reference brine, mol/l
    double CB = 0;    // scaled concentration
    double RB = 1;    // brine over water density ratio
    Arr1<double, 3> VCO;  // brine viscosity coefficients

    // working copy of the primary variables of the element being processed
    Arr1<double, MNK + 1> XX;

    // set-1 quantities of the element last evaluated: mole fractions in the
    // liquid, partial pressures, vapour pressure P - Prn1 - Prn2 - Pair,
    // saturation pressure, partial densities in the gas
    double XMRN1 = 0, XMRN2 = 0, XMAIR = 0;
    double PRN1 = 0, PRN2 = 0, PAIR = 0, PSV = 0, PSAT = 0;
    double DRN1 = 0, DRN2 = 0, DAIR = 0;

    // elements of this call whose liquid has a negative water mass fraction
    i64 NEGWAT = 0;

    // gas phases that evolved during the Newton iterations of the current
    // attempt at time step PHKCYC: per element the relative violation of the
    // bubble-point condition when its gas phase last evolved, 0 when it has not
    i64 PHKCYC = -1;
    Arr1<double, MNEL> VGAS;
};

extern EosData eos;

}  // namespace qx
