#include "qxf/cycit.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void CYCIT() { fatal_error(" ***** CYCIT IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****"); }

}  // namespace qx
