// A Jacobian of a real deck: the deck run in this process for a step, then
// assembled once more at the state it reached (the middle of a run).
#pragma once

#include <string>

#include "solvers_grid.h"

namespace qxtest {

// The Jacobian of the deck at path, after one step, in scratch folder name.
qxgrid::System deck_jacobian(const std::string& name, const std::string& path);

}  // namespace qxtest
