/*
 * Holds the one progress routine shared by the solvers, initially none.
 */
#include "qxsolv/watch.h"

namespace qx {

namespace {
SolveShow g_show = nullptr;
}

void set_solve_show(SolveShow show) { g_show = show; }
SolveShow solve_show() { return g_show; }

}  // namespace qx
