#pragma once

#include "state/array.h"

namespace qx {
// Adds every sink and source of the generation items to the residuals and
// to the diagonal Jacobian blocks of its element.  Sets STEPFAIL = 3 and
// returns at once when a time table or a well cannot be evaluated.
void QU();

// The companions of QU for item g in active element n, with FAC =
// DTFOR/VOLUME(n).  Each fills the source terms of every secondary set of
// the element and FF(.,g), and updates ENTHALPY(g).
//   PHAS   rate GX with the composition of the element's fluid; false when
//          the element has no mobile fluid (nothing is then produced)
//   PHASD  well on deliverability against PWB(g); sets RATE(g)
//   PHASF  well against a flowing bottom-hole pressure table; sets RATE(g),
//          PWB(g) and GLAST(g); false (STEPFAIL = 3) when the well rate
//          cannot be found
bool PHAS(i64 g, i64 n, double GX, double FAC);
void PHASD(i64 g, i64 n, double FAC);
bool PHASF(i64 g, i64 n, double FAC);

// Hydrostatic correction of the bottom-hole pressures of the L layers
// g..g+L-1 of a deliverability well (the last item is the top layer, whose
// PWB is the given one).
void GCOR(i64 g, i64 L);

// Bottom-hole pressure PWBOUT and its derivative DPDG with respect to the
// rate, interpolated from the flowing-pressure table of item g at rate G and
// enthalpy h.  Outside the table: a message, then a stop of the run before
// the first time step (KC = 0), else STEPFAIL = 3 and false.
bool WF(i64 g, double G, double h, double& PWBOUT, double& DPDG);

}  // namespace qx
