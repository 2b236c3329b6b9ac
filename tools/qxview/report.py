"""The printed report: print times with their tables, and the step lines."""
import math
import re
from dataclasses import dataclass, field

from .numbers import fnum, field as col

RULE = ' @@@@@'
_STATUS = re.compile(r'OUTPUT DATA AFTER \(\s*([\d*]+),\s*([\d*]+)\)-(\d)-TIME STEPS')
_STEP = re.compile(r'^ (.{5})\(\s*([\d*]+),\s*([\d*]+)\) ST =\s*(\S+) DT =\s*(\S+) DX1=\s*(\S+)'
                   r' DX2=\s*(\S+) T =\s*(\S+) P =\s*(\S+) S =\s*(\S+)')
_REDUCE = re.compile(r'REDUCE TIME STEP AT \(\s*([\d*]+),\s*([\d*]+)\) \++\s+NEW DELT =\s*(\S+)')
_HEADERS = [
    ('element', re.compile(r'^\s*ELEM\.\s+INDEX\s+P\s')),
    ('primary', re.compile(r'^\s*ELEM\.\s+INDEX\s+X1\s')),
    ('connection', re.compile(r'^\s*ELEM1\s+ELEM2\s+INDEX\s+FLOH')),
    ('diffusion', re.compile(r'^\s*ELEM1 ELEM2\s+PHASE COMP')),
    ('source', re.compile(r'^\s*ELEMENT SOURCE INDEX')),
]


@dataclass
class Table:
    kind: str
    columns: list              # value column names, with units where printed
    rows: list = field(default_factory=list)   # (key, index, [values])
    closed: bool = False       # the at-sign rule after the table was seen
    short_rows: int = 0        # rows cut off before their last column


@dataclass
class PrintTime:
    time: float                # seconds (TOTAL TIME)
    kcyc: int
    iter: int
    kon: int
    tables: dict = field(default_factory=dict)


@dataclass
class Step:
    element: str
    kcyc: int
    iter: int
    time: float
    dt: float


@dataclass
class Reduction:
    kcyc: int
    iter: int
    time: float                # start of the step that failed (end of the last converged one)
    dt: float                  # the reduced step size tried next


@dataclass
class Report:
    path: str
    prints: list = field(default_factory=list)
    steps: list = field(default_factory=list)
    reductions: list = field(default_factory=list)
    problems: list = field(default_factory=list)
    bypassed: bool = False     # the run skipped the flow simulation
    ended: bool = False        # the closing line of a run is there
    elapsed: float = float('nan')   # seconds, from the closing line
    units: set = None          # program units of the closing summary (None: no summary)


def _int(s):
    try:
        return int(s)
    except ValueError:
        return -1


def _names_with_units(header, units):
    """Column names of a header line, each followed by the unit printed
    below it (the unit whose centre lies nearest the name's centre)."""
    h = header.replace('GENERATION RATE', 'GENERATION\0RATE')
    names = [(m.group(0).replace('\0', ' '), (m.start() + m.end()) / 2.0) for m in re.finditer(r'\S+', h)]
    out = [n for n, _ in names]
    if units:
        done = set()
        for m in re.finditer(r'\([^()\s]+\)(?: OR \([^()\s]+\))?', units):
            centre = (m.start() + m.end()) / 2.0
            j = min(range(len(names)), key=lambda q: abs(names[q][1] - centre))
            if j not in done:
                out[j] = '%s %s' % (out[j], m.group(0))
                done.add(j)
    return out


def _diffusion_columns(labels):
    """Column names of the diffusive-flow table from its label line: pairs
    of phase and component labels ('-1-  -3-', or 'all  -3-' for the total
    over the phases)."""
    out = []
    for ph, comp in re.findall(r'(\S+)\s+(\S+)', labels):
        ph, comp = ph.strip('-'), comp.strip('-')
        if ph.lower() == 'all':
            out.append('DIFFUSION COMP %s (KG/S)' % comp)
        else:
            out.append('DIFFUSION PHASE %s COMP %s (KG/S)' % (ph, comp))
    return out


def _parse_row(kind, line):
    """(key, index, values) of a table row, or None."""
    if kind in ('element', 'primary'):
        if len(line) < 13 or line[0] != ' ':
            return None
        idx = line[6:12].strip()
        if not idx.isdigit():
            return None
        return col(line, 1, 6), int(idx), [fnum(t) for t in line[12:].split()]
    if kind == 'connection':
        idx = line[18:23].strip()
        if len(line) < 24 or line[:3] != '   ' or not idx.isdigit():
            return None
        return (line[5:10], line[12:17]), int(idx), [fnum(t) for t in line[23:].split()]
    if kind == 'diffusion':
        if len(line) < 13 or line[0] != ' ' or line[6] != ' ' or line.startswith(' ELEM1'):
            return None
        vals = line[12:].split()
        if not vals:
            return None
        return (line[1:6], line[7:12]), 0, [fnum(t) for t in vals]
    if kind == 'source':
        if len(line) < 31 or line[:2] != '  ' or line.startswith(' *****'):
            return None
        idx = line[18:20].strip()
        vals = line[30:].split()
        if not vals:
            return None
        return (line[2:7], line[10:15]), _int(idx) if idx else -1, [fnum(t) for t in vals]
    return None


def read_report(path):
    with open(path, encoding='latin-1') as f:
        lines = [l.rstrip('\n').lstrip('\f') for l in f]
    rep = Report(path=path)
    cur = None        # current print time
    table = None      # current table
    i = 0
    n = len(lines)
    while i < n:
        line = lines[i]
        i += 1
        if 'BYPASS FLOW SIMULATION' in line or 'SKIP FLOW SIMULATION' in line:
            rep.bypassed = True
        if line.startswith(' END OF QUORAX SIMULATION RUN') or line.startswith(' END OF QUORAX INPUT JOB'):
            rep.ended = line.startswith(' END OF QUORAX SIMULATION RUN')
            e = re.search(r'ELAPSED TIME =\s*(\S+)', line)
            if e:
                rep.elapsed = fnum(e.group(1))
            continue
        if 'SUMMARY OF PROGRAM UNITS USED' in line:
            rep.units = set()
            cur = table = None
            continue
        if rep.units is not None:
            m = re.match(r'^ {6}(\S+)\s+\d', line)
            if m:
                rep.units.add(m.group(1))
            continue
        m = _STEP.match(line)
        if m:
            rep.steps.append(Step(element=m.group(1), kcyc=_int(m.group(2)), iter=_int(m.group(3)),
                                  time=fnum(m.group(4)), dt=fnum(m.group(5))))
            continue
        m = _REDUCE.search(line)
        if m:
            start = rep.steps[-1].time if rep.steps else 0.0
            rep.reductions.append(Reduction(kcyc=_int(m.group(1)), iter=_int(m.group(2)), time=start,
                                            dt=fnum(m.group(3))))
            continue
        m = _STATUS.search(line)
        if m:
            table = None
            cur = PrintTime(time=math.nan, kcyc=_int(m.group(1)), iter=_int(m.group(2)), kon=int(m.group(3)))
            # days from the status line, replaced by the seconds of TOTAL TIME below
            d = re.search(r'THE TIME IS\s+(\S+) DAYS', line)
            if d:
                cur.time = fnum(d.group(1)) * 86400.0
            rep.prints.append(cur)
            continue
        if cur is not None and line.startswith('  TOTAL TIME     KCYC') and i < n:
            vals = lines[i].split()
            if vals:
                t = fnum(vals[0])
                if math.isfinite(t):
                    cur.time = t
            i += 1
            continue
        if cur is None:
            continue
        if line.startswith(RULE):
            if table is not None:
                table.closed = True
            table = None
            continue
        kind = next((k for k, rx in _HEADERS if rx.match(line)), None)
        if kind is not None:
            # the unit (or label) line follows; a repeated header continues its table
            nxt = lines[i] if i < n else ''
            if table is not None and table.kind == kind:
                i += 1
                continue
            if kind == 'diffusion':
                columns = _diffusion_columns(nxt)
            else:
                units = nxt if nxt.lstrip().startswith('(') else ''
                names = _names_with_units(line, units)
                skip = 2 if kind in ('element', 'primary') else 3
                columns = names[skip:]
            i += 1
            table = Table(kind=kind, columns=columns)
            cur.tables[kind] = table
            continue
        if table is None or not line.strip():
            continue
        row = _parse_row(table.kind, line)
        if row is None:
            continue
        key, index, values = row
        ncol = len(table.columns)
        if len(values) < ncol and table.kind != 'source':
            table.short_rows += 1
        table.rows.append((key, index, values[:ncol] + [math.nan] * max(0, ncol - len(values))))
    return rep
