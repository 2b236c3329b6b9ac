#include "qxf/indata.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void INDATA() { fatal_error(" ***** INDATA IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****"); }

}  // namespace qx
