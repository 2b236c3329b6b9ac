// Generation-rate time tables: the one rate (and enthalpy) of a tabulated
// sink or source applied over the current time step.
#pragma once

#include "state/array.h"

namespace qx {

// Rate GX and, when the table flag TF is not blank, specific enthalpy EX of
// item g (L = |GTABN(g)| table points) over [SUMTIM, SUMTIM + DELTEX], by
// the rule of MOP(12): 0 average of the linear interpolations at both ends,
// 1 average of the step values at both ends, 2 time integral of the step
// function over the step divided by its length.  A step that starts or ends
// outside the table times sets STEPFAIL = 3 with a message.  The last
// argument is not used.
void TTAB(i64 g, i64 L, char TF, double& GX, double& EX, i64 unused);

// Locates gen.TLOOK among the gen.NLOOK times after offset `off` of GTIME:
// gen.ILOOK with time(ILOOK) <= TLOOK <= time(ILOOK+1), ILOOK < NLOOK; or
// gen.FOUND = 0 (with a message) when TLOOK lies outside the table.
void FINDL(i64 off);

// Linear interpolation of GRATE (QINTER) or GENTH (HINTER) after offset
// `off` at gen.TLOOK between the points gen.ILOOK and gen.ILOOK+1.
void QINTER(double& value, i64 off);
void HINTER(double& value, i64 off);

}  // namespace qx
