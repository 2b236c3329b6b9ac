#include "qxcg22/sinsub.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void SINSUB() { fatal_error(" ***** SINSUB IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****"); }

}  // namespace qx
