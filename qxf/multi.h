#pragma once

#include "state/array.h"

namespace qx {
// Assembles, for the current Newton iterate, the residuals R of every mass
// and energy balance of every active element and the complete Jacobian
// (-dR/dx) in the entry list of the linear system, diagonal blocks first;
// sets RESMAX, NER and KER.  Returns early with STEPFAIL = 3 when a sink or
// source cannot be evaluated.  The first call checks the mesh: a connection
// whose distances do not add up to a positive value, or a Jacobian larger
// than its storage, stops the run.
void MULTI();

// Number of Jacobian entries of the current mesh: NEQ*NEQ per active
// element and 2*NEQ*NEQ per connection joining two active elements.
i64 jacobian_size();
}  // namespace qx
