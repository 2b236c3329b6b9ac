/*
 * Converts numbers to and from fixed-width text fields by the Fortran I, E, F and G editing rules.
 * The put functions build the text in a local buffer and hand it to justify, which fills exactly w
 * columns, without a terminating null, or fills them with asterisks when the text is too long.
 * put_g chooses between put_f and put_e by the size of the rounded value. The get functions report
 * a status and assign v only when they return ok. No state is kept between calls.
 */
#include "recordio/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qx::numfmt {
namespace {

// A zero or negative width writes nothing.
void stars(char* out, int w) { std::memset(out, '*', w > 0 ? w : 0); }

// Right-justifies the n characters of s in w columns.
void justify(char* out, int w, const char* s, int n) {
    if (n > w) {
        stars(out, w);
        return;
    }
    std::memset(out, ' ', w - n);
    std::memcpy(out + (w - n), s, n);
}

// Infinity and NaN: spelled out when they fit, asterisks otherwise.
void put_special(char* out, int w, double v) {
    if (std::isnan(v)) {
        justify(out, w, "NaN", 3);
        return;
    }
    bool neg = v < 0;
    // The long form needs 8 columns, or 9 with the minus sign, so in a field of width 8 positive
    // infinity is spelled out and negative infinity becomes -Inf.
    if (w >= 8 + (neg ? 1 : 0))
        justify(out, w, neg ? "-Infinity" : "Infinity", neg ? 9 : 8);
    else
        justify(out, w, neg ? "-Inf" : "Inf", neg ? 4 : 3);
}

// Significant digits of a > 0 rounded to `sig` digits: writes them to dig
// and returns the decimal exponent e of the form d.ddd x 10^e.
int sci_digits(double a, int sig, char* dig) {
    // 64 characters are enough because callers keep sig at 40 or below. Rounding can carry into
    // the exponent: 9.996 to three digits comes back as 100 with e = 1, so callers must take the
    // exponent from here and not compute it from a.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, sig - 1);
    const char* p = buf;
    int n = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') dig[n++] = *p;
    int e = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, e);
    return e;
}

}  // namespace

void put_i(char* out, int w, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    justify(out, w, buf, int(r.ptr - buf));
}

void put_e(char* out, int w, int d, int scale, char letter, double v) {
    if (!std::isfinite(v)) {
        put_special(out, w, v);
        return;
    }
    const bool neg = v < 0;
    const double a = std::fabs(v);
    // With a scale of 1 or more one digit stands before the point in addition to the d after it;
    // otherwise all d digits follow the point.
    const int sig = scale >= 1 ? d + 1 : d;
    char dig[48];
    int expo = 0;
    if (sig > 40) {
        stars(out, w);
        return;
    }
    if (a == 0) {
        std::memset(dig, '0', sig);
    } else {
        int e = sci_digits(a, sig, dig);
        // The form 0.ddd needs an exponent one higher than d.dd: 1234.5 with d = 5 has digits
        // 12345 and e = 3, and prints as 0.12345E+04.
        expo = scale >= 1 ? e : e + 1;
    }
    char s[96];
    int n = 0;
    if (neg) s[n++] = '-';
    const int lead0_at = n;
    if (scale >= 1) {
        s[n++] = dig[0];
        s[n++] = '.';
        std::memcpy(s + n, dig + 1, d);
        n += d;
    } else {
        s[n++] = '.';
        std::memcpy(s + n, dig, d);
        n += d;
    }
    int ae = expo < 0 ? -expo : expo;
    if (ae <= 99) {
        s[n++] = letter;
        s[n++] = expo < 0 ? '-' : '+';
        s[n++] = char('0' + ae / 10);
        s[n++] = char('0' + ae % 10);
    } else if (ae <= 999) {
        // A three-digit exponent takes the place of the letter, so the field keeps its length:
        // 0.10000E-98 but 0.10000-100.
        s[n++] = expo < 0 ? '-' : '+';
        s[n++] = char('0' + ae / 100);
        s[n++] = char('0' + ae / 10 % 10);
        s[n++] = char('0' + ae % 10);
    } else {
        stars(out, w);
        return;
    }
    // The zero is added only if it fits, since it must not turn a number that fits into asterisks.
    // It goes in after the minus sign.
    if (scale < 1 && n + 1 <= w) {
        // room for the optional zero before the point
        std::memmove(s + lead0_at + 1, s + lead0_at, n - lead0_at);
        s[lead0_at] = '0';
        ++n;
    }
    justify(out, w, s, n);
}

void put_f(char* out, int w, int d, double v) {
    if (!std::isfinite(v)) {
        put_special(out, w, v);
        return;
    }
    const bool neg = v < 0;
    const double a = std::fabs(v);
    char buf[400];
    int n = 0;
    if (neg) buf[n++] = '-';
    // Two characters are held back at the end of the buffer so that the point appended for d = 0
    // has room; to_chars writes none at that precision.
    auto r = std::to_chars(buf + n, buf + sizeof buf - 2, a, std::chars_format::fixed, d);
    n = int(r.ptr - buf);
    if (d == 0) buf[n++] = '.';
    const int z = neg ? 1 : 0;
    // For example, -0.25 with two decimals needs five columns; in a width of 4 it becomes -.25.
    if (buf[z] == '0' && buf[z + 1] == '.' && n > w) {
        // drop the optional zero before the point
        std::memmove(buf + z, buf + z + 1, n - z - 1);
        --n;
    }
    justify(out, w, buf, n);
}

void put_g(char* out, int w, int d, int scale, double v) {
    if (!std::isfinite(v)) {
        put_special(out, w, v);
        return;
    }
    const double a = std::fabs(v);
    int k;
    if (a == 0) {
        k = 1;
    } else {
        char dig[48];
        if (d < 1 || d > 40) {
            put_e(out, w, d, scale, 'E', v);
            return;
        }
        // k is the number of digits before the point after rounding to d digits, so 9.9996 with d
        // = 4 counts as 10.00 and gives k = 2.
        k = sci_digits(a, d, dig) + 1;
    }
    // Fixed form keeps d significant digits by spending k of them before the point. The last four
    // columns stay blank, where the exponent would stand, so both forms line up in a column. With
    // w = 12 and d = 5, 123.45 is printed as 123.45 in 8 columns plus four blanks.
    if (k >= 0 && k <= d && w > 4) {
        char tmp[400];
        put_f(tmp, w - 4, d - k, v);
        if (tmp[0] == '*') {
            stars(out, w);
            return;
        }
        std::memcpy(out, tmp, w - 4);
        std::memset(out + w - 4, ' ', 4);
        return;
    }
    put_e(out, w, d, scale, 'E', v);
}

ReadStatus get_i(std::string_view field, std::int64_t& v) {
    bool neg = false, any = false;
    std::uint64_t acc = 0;
    for (char c : field) {
        // Blanks are skipped anywhere, so "1 2" reads as 12 and an all-blank field as 0.
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !any) {
            neg = c == '-';
            any = true;
            continue;
        }
        if (c < '0' || c > '9') return ReadStatus::bad_character;
        any = true;
        // checked before the product can wrap around
        const std::uint64_t limit = std::uint64_t(INT64_MAX) + (neg ? 1u : 0u);
        const std::uint64_t digit = std::uint64_t(c - '0');
        // The negative limit is one larger, so the lowest 64-bit value can be read; its sign is
        // applied in unsigned arithmetic below, where it cannot overflow.
        if (acc > (limit - digit) / 10) return ReadStatus::out_of_range;
        acc = acc * 10 + digit;
    }
    v = neg ? std::int64_t(0 - acc) : std::int64_t(acc);
    return ReadStatus::ok;
}

ReadStatus get_real(std::string_view field, int d, double& v) {
    // Collect the mantissa digits (leading zeros dropped), the count of
    // digits after the point and the exponent.
    char dig[160];
    int nd = 0;           // digits kept
    int frac = 0;         // digits seen after the point
    bool point = false, neg = false, eneg = false;
    bool mant_digit = false, exp_digit = false;
    int dropped = 0;      // integer-part digits beyond the buffer
    long expo = 0;
    enum { SIGN, MANT, ESIGN, EXPO } st = SIGN;
    for (char c : field) {
        if (c == ' ') continue;
        switch (st) {
            case SIGN:
                st = MANT;
                if (c == '+' || c == '-') {
                    neg = c == '-';
                    continue;
                }
                [[fallthrough]];
            case MANT:
                if (c >= '0' && c <= '9') {
                    mant_digit = true;
                    if (point) ++frac;
                    // Leading zeros are not stored, but those after the point are already counted
                    // in frac: 0.05 keeps the digit 5 with frac = 2.
                    if (nd == 0 && c == '0') continue;
                    if (nd < int(sizeof dig)) {
                        dig[nd++] = c;
                    } else if (point) {
                        --frac;  // beyond precision: drop a fraction digit
                    } else {
                        ++dropped;
                    }
                } else if (c == '.') {
                    if (point) return ReadStatus::bad_character;
                    point = true;
                } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
                    // An exponent may also start with a bare sign: 1.5+3 reads as 1500.
                    st = ESIGN;
                } else if (c == '+' || c == '-') {
                    eneg = c == '-';
                    st = EXPO;
                } else {
                    return ReadStatus::bad_character;
                }
                break;
            case ESIGN:
                st = EXPO;
                if (c == '+' || c == '-') {
                    eneg = c == '-';
                    continue;
                }
                [[fallthrough]];
            case EXPO:
                if (c < '0' || c > '9') return ReadStatus::bad_character;
                exp_digit = true;
                // Accumulation stops once the value reaches 100000, which prevents overflow and
                // still lies far beyond the range tests below.
                if (expo < 100000) expo = expo * 10 + (c - '0');
                break;
        }
    }
    if (st == ESIGN || (st == EXPO && !exp_digit)) return ReadStatus::bad_character;
    if (!mant_digit) {
        if (st == EXPO) return ReadStatus::bad_character;
        v = 0.0;
        return ReadStatus::ok;
    }
    if (nd == 0) {
        v = 0.0;
        return ReadStatus::ok;
    }
    // Without a point in the field, the last d digits count as decimals: 12345 with d = 2 gives
    // 12345e-2, or 123.45. A written point overrides d, so 1.5E3 becomes 15e2.
    long e10 = (eneg ? -expo : expo) - (point ? frac : d) + dropped;
    if (nd - 1 + e10 > 400) return ReadStatus::out_of_range;
    if (nd - 1 + e10 < -400) {
        v = 0.0;
        return ReadStatus::ok;
    }
    char buf[200];
    std::memcpy(buf, dig, nd);
    int n = nd;
    buf[n++] = 'e';
    auto r = std::to_chars(buf + n, buf + sizeof buf, e10);
    double x = 0;
    auto res = std::from_chars(buf, r.ptr, x);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same code; the decimal magnitude
        // tells them apart, and a value too small becomes 0.
        if (nd - 1 + e10 > 0) return ReadStatus::out_of_range;
        x = 0.0;
    }
    v = neg ? -x : x;
    return ReadStatus::ok;
}

}  // namespace qx::numfmt
