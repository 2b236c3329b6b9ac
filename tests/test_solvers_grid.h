// The Jacobian-shaped test systems now live in tests/fixtures/solvers_grid.h
// (the qx_fixtures library, shared with the benchmarks); this name is kept
// for tests written before the move.
#pragma once

#include "solvers_grid.h"
