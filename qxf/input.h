#pragma once

namespace qx {
// Reads the input deck from standard input, from the record after the title
// up to and including ENDCY or ENDFI.
void INPUT();
}
