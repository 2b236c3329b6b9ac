"""The restart file SAVE: porosity and primary variables of every element."""
import math
from dataclasses import dataclass, field

from .numbers import fnum, field as col


@dataclass
class Save:
    path: str
    time: float = math.nan
    names: list = field(default_factory=list)
    porosity: list = field(default_factory=list)
    values: list = field(default_factory=list)     # per element: list of primary variables
    kcyc: int = -1
    problems: list = field(default_factory=list)


def _is_element_record(line):
    return col(line, 0, 5).strip() != '' and col(line, 5, 15).strip() == '' and line[:5] != '+++  '


def read_save(path):
    with open(path, encoding='latin-1') as f:
        lines = f.read().splitlines()
    s = Save(path=path)
    if not lines or not lines[0].startswith('INCON'):
        s.problems.append('%s does not start with an INCON header' % path)
        return s
    head = lines[0]
    k = head.find('AT TIME')
    if k >= 0:
        s.time = fnum(head[k + 7:])
    restart = False
    for line in lines[1:]:
        if line.startswith('+++'):
            restart = True
            continue
        if restart:
            s.kcyc = int(line[0:5]) if line[0:5].strip().isdigit() else -1
            t = fnum(col(line, 30, 45))
            if math.isfinite(t):
                s.time = t
            break
        if not line.strip():
            break
        if _is_element_record(line):
            s.names.append(line[0:5])
            s.porosity.append(fnum(col(line, 15, 30)))
            s.values.append([])
        elif s.names:
            n = (len(line.rstrip()) + 19) // 20
            s.values[-1].extend(fnum(col(line, 20 * q, 20 * q + 20)) for q in range(n))
    if not restart:
        s.problems.append('%s ends before its restart record (cut off?)' % path)
    if s.values:
        nk1 = max(len(v) for v in s.values)
        short = sum(1 for v in s.values if len(v) < nk1)
        if short:
            s.problems.append('%s: %d element entries have fewer than %d values' % (path, short, nk1))
        s.values = [v + [math.nan] * (nk1 - len(v)) for v in s.values]
    return s
