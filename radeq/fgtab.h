#pragma once

namespace qx {
// Appends one record of the selected elements, connections and sinks/
// sources to the time-series files FOFT, COFT and GOFT.
void FGTAB();
}  // namespace qx
