#include "qxcg22/luband.h"

#include "recordio/units.h"

namespace qx {

// Not built yet: a run that needs it stops with a clear message.
void LUBAND(i64, i64, i64, i64, i64, double*, i64, double*, i64*, i64&) {
    fatal_error(" ***** LUBAND IS NOT AVAILABLE IN THIS BUILD --- STOP EXECUTION *****");
}

}  // namespace qx
