"""The time-series files FOFT, COFT and GOFT."""
import math
from dataclasses import dataclass, field

import numpy as np

from .numbers import fnum

# Values of one group after its index, with units, by file.
COLUMNS = {
    'FOFT': ['P (PA)', 'T (DEG-C)', 'XBRINE(LIQ)', 'XRN1(GAS)', 'XRN2(GAS)'],
    'COFT': ['FLO(GAS) (KG/S)', 'FLO(LIQ.) (KG/S)', 'FLOH (W)'],
    'GOFT': ['GENERATION RATE (KG/S) OR (W)', 'ENTHALPY (J/KG)', 'XRN1(GAS)', 'XRN2(GAS)', 'XBRINE(LIQ)'],
}


@dataclass
class Series:
    kind: str
    path: str
    times: np.ndarray = None
    kcyc: list = field(default_factory=list)
    labels: list = field(default_factory=list)    # index printed in front of each group
    values: list = field(default_factory=list)    # per group: (nrecords, ncolumns) array
    problems: list = field(default_factory=list)


def read_series(kind, path):
    ncol = len(COLUMNS[kind])
    width = 1 + ncol
    with open(path, encoding='latin-1') as f:
        text = f.read()
    lines = text.splitlines()
    # every record ends with a newline: a last line without one was cut off
    cut = bool(text) and not text.endswith('\n')
    records = []
    for line in lines:
        if not line.strip():
            continue
        tokens = [t.strip() for t in line.split(',')]
        if tokens and tokens[-1] == '':
            tokens.pop()
        if line.lstrip().startswith(',') and records:
            records[-1].extend(tokens[1:])     # continuation: the next groups
        else:
            records.append(tokens)
    s = Series(kind=kind, path=path)
    if cut and records:
        records.pop()
        s.problems.append('%s: the last record is cut off (left out)' % path)
    rows = []
    bad = 0
    for rec in records:
        if len(rec) < 2 or not rec[1]:
            bad += 1
            continue
        t = fnum(rec[1])
        groups = rec[2:]
        if not math.isfinite(t) or len(groups) % width:
            bad += 1
            groups = groups[:len(groups) - len(groups) % width]
            if not math.isfinite(t):
                continue
        g = [groups[j:j + width] for j in range(0, len(groups), width)]
        rows.append((rec[0], t, g))
    if bad:
        s.problems.append('%s: %d record(s) incomplete or unreadable' % (path, bad))
    if not rows:
        s.times = np.zeros(0)
        return s
    ngroups = max(len(r[2]) for r in rows)
    short = sum(1 for r in rows if len(r[2]) < ngroups)
    if short:
        s.problems.append('%s: %d record(s) with fewer than %d groups' % (path, short, ngroups))
    s.times = np.array([r[1] for r in rows])
    s.kcyc = [r[0] for r in rows]
    for j in range(ngroups):
        label = next((r[2][j][0] for r in rows if len(r[2]) > j), '')
        s.labels.append(int(label) if label.isdigit() else -1)
        v = np.full((len(rows), ncol), np.nan)
        for q, r in enumerate(rows):
            if len(r[2]) > j:
                v[q] = [fnum(x) for x in r[2][j][1:]]
        s.values.append(v)
    return s
