#include "qxf/rfile.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void RFILE() { fatal_error(" ***** RFILE IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****"); }

}  // namespace qx
