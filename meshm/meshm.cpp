#include "meshm/meshm.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void MESHM() { fatal_error(" ***** MESHM IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****"); }

}  // namespace qx
