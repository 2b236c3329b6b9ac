// Named positions of the per-element vectors, the residuals and the
// Jacobian, and the codes shared by the core: component and phase numbers,
// generation type codes and the step-failure values.
//
//   X, DX, XINC     NK1 slots per element, temperature last (also when the
//                   run is isothermal and NEQ = NK)
//   X as loaded     NKIN1 slots per element until the equation of state
//                   spreads the shorter initial data to NK1 slots
//   R, ACCOLD       NEQ equations per active element
//   CO, IRN, ICN    the diagonal blocks come first: NEQ*NEQ entries per
//                   active element, row K outer and column L inner
#pragma once

#include "state/params.h"

namespace qx {

// Position of primary variable k of element n in X, DX and XINC.
inline i64 ix_prim(i64 n, i64 k) { return (n - 1) * prm.NK1 + k; }
// Position of initial value k of element n in X as loaded from INCON
// (NKIN1 values per element, before the equation of state spreads them).
inline i64 ix_initial(i64 n, i64 k) { return (n - 1) * prm.NKIN1 + k; }
// Position of equation K of active element n in R and ACCOLD; also the
// Jacobian row of that equation and the column of its primary variable.
inline i64 ix_eq(i64 n, i64 K) { return (n - 1) * prm.NEQ + K; }
// The element and the equation of position j in R (a Jacobian row or
// column): the inverse of ix_eq.
inline i64 eq_element(i64 j) { return (j + prm.NEQ - 1) / prm.NEQ; }
inline i64 eq_equation(i64 j) { return j - (eq_element(j) - 1) * prm.NEQ; }
// Position in CO of the diagonal-block entry (equation K, variable L) of
// active element n.
inline i64 ix_diag(i64 n, i64 K, i64 L) { return (n - 1) * prm.NEQ * prm.NEQ + (K - 1) * prm.NEQ + L; }

// Mass components (equation NK1 is heat).
inline constexpr i64 C_WATER = 1;
inline constexpr i64 C_BRINE = 2;
inline constexpr i64 C_RN1 = 3;  // parent radionuclide
inline constexpr i64 C_RN2 = 4;  // daughter radionuclide
inline constexpr i64 C_AIR = 5;

// Generation type codes beyond the mass components 1..NK and heat NK1.
inline i64 gk_heat() { return prm.NK1; }
inline i64 gk_deliverability() { return prm.NK1 + 1; }  // "DELV"
inline i64 gk_flowing() { return prm.NK1 + 2; }         // "F...": flowing-pressure table
inline i64 gk_volume() { return prm.NK1 + 3; }          // "VOL.": no source term

// Step-failure codes of STEPFAIL.
inline constexpr i64 SF_NONE = 0;
inline constexpr i64 SF_LINEAR = 1;    // linear solver
inline constexpr i64 SF_PROPERTY = 2;  // property routine
inline constexpr i64 SF_TABLE = 3;     // generation table or well: reduce the step
inline constexpr i64 SF_PBOUND = 5;    // pressure out of bounds
// a signal asked the run to stop and the routine gave up (state/stop.h):
// neither converged nor a failure that reduces the step
inline constexpr i64 SF_INTERRUPTED = 9;

}  // namespace qx
