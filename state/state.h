// The global simulation state: a few named components that every routine
// reaches directly (prm, elm, con, gen, mat, lin, slu, ipat, reg, msh, eos, asmb, cyc,
// rend).
#pragma once

#include "state/assembly.h"
#include "state/capacity.h"
#include "state/connections.h"
#include "state/cycle.h"
#include "state/direct.h"
#include "state/elements.h"
#include "state/eosdata.h"
#include "state/generation.h"
#include "state/ilupattern.h"
#include "state/linsys.h"
#include "state/materials.h"
#include "state/meshmaker.h"
#include "state/params.h"
#include "state/registry.h"
#include "state/runend.h"
#include "state/secpar_positions.h"
#include "state/indices.h"

namespace qx {

// Returns every component to its state at program start (counts 0, arrays
// zero or blank, registry counters 0) and closes every unit.
void reset_state();

}  // namespace qx
