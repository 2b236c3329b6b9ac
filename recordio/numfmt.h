// Spelling and reading of single numeric fields of fixed width.
//
// These are the field rules of the record layouts (I, E, D, F, G).  Each
// writer fills exactly w characters at `out` (no terminator) and never fails:
// a value that cannot be written in w columns becomes w asterisks.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx::numfmt {

// Iw: right-justified, minus sign for negative values.
void put_i(char* out, int w, std::int64_t v);
// Ew.d / Dw.d, with scale factor 0 (0.ddd) or 1 (d.ddd); `letter` is 'E' or 'D'.
void put_e(char* out, int w, int d, int scale, char letter, double v);
// Fw.d.
void put_f(char* out, int w, int d, double v);
// Gw.d: F form with four trailing blanks for moderate magnitudes, else E form.
void put_g(char* out, int w, int d, int scale, double v);

enum class ReadStatus { ok, bad_character, out_of_range };

// Integer field: optional sign and digits, blanks ignored, all blank = 0.
ReadStatus get_i(std::string_view field, std::int64_t& v);
// Real field under an item with d digits after the point: blanks ignored,
// implied decimal point when the field has none, exponent letter E or D or a
// sign directly after the digits; all blank = 0.
ReadStatus get_real(std::string_view field, int d, double& v);

}  // namespace qx::numfmt
