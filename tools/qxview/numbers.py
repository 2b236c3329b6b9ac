"""Numbers as the fixed-field writer prints them."""
import math
import re

# A mantissa followed directly by a signed exponent, as written when the
# exponent needs three digits: 0.2500000000000-119.
_BARE_EXPONENT = re.compile(r'^([+-]?(?:\d+\.?\d*|\.\d+))([+-]\d+)$')


def fnum(text):
    """The value of one numeric field; NaN for a blank-free field that is
    not a number (asterisks of an overflowing field, a cut-off line)."""
    s = text.strip()
    if not s:
        return 0.0
    s = s.replace('D', 'E').replace('d', 'e')
    try:
        return float(s)
    except ValueError:
        pass
    m = _BARE_EXPONENT.match(s)
    if m:
        try:
            return float(m.group(1) + 'E' + m.group(2))
        except ValueError:
            return math.nan
    return math.nan


def field(line, a, b):
    """Columns a..b-1 (0-based) of a record, blank-padded."""
    return line[a:b] if len(line) >= b else line[a:b].ljust(b - a)


def fint(text, default=None):
    s = text.strip()
    if not s:
        return 0
    try:
        return int(s)
    except ValueError:
        return default
