#pragma once

namespace qx {
// Assembles, for the current Newton iterate, the residuals R of every mass
// and energy balance of every active element and the complete Jacobian
// (-dR/dx) in the entry list of the linear system, diagonal blocks first;
// sets RESMAX, NER and KER.  Returns early with STEPFAIL = 3 when a sink or
// source cannot be evaluated.
void MULTI();
}  // namespace qx
