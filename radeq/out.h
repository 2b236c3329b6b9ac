#pragma once

namespace qx {
// Prints the periodic report of the simulation state: run status, element
// table, and by the print level KDATA the connection, diffusive-flow and
// primary-variable tables, and the sink/source table.
void OUT();
// Prints the table of interblock diffusive mass flows.
void OUTDF();
}  // namespace qx
