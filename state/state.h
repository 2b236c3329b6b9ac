// The global simulation state: a few named components that every routine
// reaches directly (prm, elm, con, gen, mat, lin, slu, ipat, reg, msh, eos, asmb, cyc,
// rend, dom).
#pragma once

#include "state/assembly.h"
#include "state/capacity.h"
#include "state/connections.h"
#include "state/cycle.h"
#include "state/direct.h"
#include "state/domain.h"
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
// zero or blank at the default capacities, registry counters 0) and closes
// every unit.
void reset_state();

// Sizes the state for a model of nel elements, ncon connections, nogn
// sinks/sources and ngtab generation-table points: each capacity becomes
// the larger of the default and what the model needs (MNCON and MNOGN keep
// one slot beyond the last usable one), every derived size follows, and
// every run-sized array takes its new extent (the entries both sizes hold
// are kept, new ones are zero or blank).  Called before the time stepping,
// never during it.  Returns whether any capacity exceeds its default.  A
// process whose NEQ * nel unknowns exceed 2^31 - 1 (the width of the entry
// list's rows and columns) stops with a fatal diagnostic instead.
bool size_state(i64 nel, i64 ncon, i64 nogn, i64 ngtab);

// Makes room for the names of a generated mesh of n blocks (the printed
// tables of the mesh maker).
void size_names(i64 n);

}  // namespace qx
