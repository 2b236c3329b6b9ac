// Positions in the secondary-parameter array SECPAR.  Each element holds
// NEQ1 sets of NSEC values: set 1 at the current primary variables, set
// s > 1 with primary variable s-1 raised by its increment.  A set holds the
// gas block (positions 1..NBK), the aqueous block (NBK+1..2*NBK), the
// temperature (NSEC-1) and a zero (NSEC).  A phase block holds the values
// PB_S..PB_PC, the two diffusion values when NB >= 8, then the NK mass
// fractions (NB+1..NB+NK).
#pragma once

#include "state/params.h"

namespace qx {

// Positions within a phase block.
inline constexpr i64 PB_S = 1;      // saturation
inline constexpr i64 PB_KR = 2;     // relative permeability
inline constexpr i64 PB_VIS = 3;    // viscosity, Pa s
inline constexpr i64 PB_RHO = 4;    // density, kg/m3
inline constexpr i64 PB_H = 5;      // specific enthalpy, J/kg
inline constexpr i64 PB_PC = 6;     // capillary pressure, Pa
inline constexpr i64 PB_DSTR = 7;   // diffusion strength (NB >= 8)
inline constexpr i64 PB_DFAC = 8;   // diffusivity factor (NB >= 8)

inline constexpr i64 PH_GAS = 1;
inline constexpr i64 PH_LIQ = 2;

// Position of value j of set s of element n.
inline i64 sp_at(i64 n, i64 s, i64 j) { return (n - 1) * prm.NSEC * prm.NEQ1 + (s - 1) * prm.NSEC + j; }
// Position of entry i of the block of phase p in set s of element n.
inline i64 sp_phase(i64 n, i64 s, i64 p, i64 i) { return sp_at(n, s, (p - 1) * prm.NBK + i); }
// Position of the mass fraction of component k in phase p.
inline i64 sp_frac(i64 n, i64 s, i64 p, i64 k) { return sp_phase(n, s, p, prm.NB + k); }
// Position of the temperature of set s.
inline i64 sp_temp(i64 n, i64 s) { return sp_at(n, s, prm.NSEC - 1); }

}  // namespace qx
