"""./view.sh RUNDIR [REPORT]: ParaView files and plots of a run folder.

Reads MESH or MINC, the report (RUNDIR/report.out unless given), SAVE, FOFT,
COFT and GOFT, and writes RUNDIR/view/.  Whatever is missing or cut off is
named in a line "view: missing: ..."; what can be made is made.  Exit status
0 when the folder was read (also when parts were missing), 1 when it held
nothing to show, 2 for a wrong
command line or a folder that does not exist, 3 for an internal error (set
QXVIEW_DEBUG=1 to see its traceback).
"""
import math
import os
import sys

import numpy as np

from . import geometry, plots, vtkout
from .meshfile import read_mesh
from .report import read_report
from .savefile import read_save
from .series import read_series

FLOW_COLUMNS = ('FLOH (W)', 'FLOF (KG/S)', 'FLO(BRINE) (KG/S)', 'FLO(GAS) (KG/S)', 'FLO(LIQ.) (KG/S)')
VECTOR_COLUMNS = ('FLOF (KG/S)', 'FLO(GAS) (KG/S)', 'FLO(LIQ.) (KG/S)', 'FLOH (W)')
SOURCE_RATE = 'GENERATION RATE (KG/S) OR (W)'
# What a sink/source of each type word moves.
SOURCE_KINDS = {'COM1': 'water', 'MASS': 'water', 'WATE': 'water', 'NACL': 'water',
                'COM2': 'brine', 'WATR': 'brine', 'AIR ': 'brine', 'COM3': 'RN1', 'COM4': 'RN2',
                'COM5': 'air', 'HEAT': 'heat', 'DELV': 'produced fluid'}
# The files a view folder holds: cleared before a new view is written.
VIEW_OUTPUTS = ('.png', '.vtu', '.pvd')


class Run:
    """What one run folder holds, and the messages about what it lacks."""

    def __init__(self, rundir, report_path=None, debug=False):
        self.dir = rundir
        self.out = os.path.join(rundir, 'view')
        self.report_path = report_path or os.path.join(rundir, 'report.out')
        self.debug = debug
        self.missing = []
        self.notes = []     # what the folder is, not what it lacks
        self.written = []
        self.mesh = self.geo = self.report = self.save = None
        self.series = {}

    def lacks(self, text):
        self.missing.append(text)

    def info(self, text):
        self.notes.append(text)

    def guarded(self, what, fn, *args):
        """Runs one stage; a failure on malformed data becomes a missing line
        (with QXVIEW_DEBUG=1 it propagates)."""
        try:
            return fn(*args)
        except Exception as exc:  # noqa: BLE001 - reported, not hidden
            if self.debug:
                raise
            self.lacks('%s: could not be read or made (%s: %s)' % (what, type(exc).__name__, exc))
            return None

    # ---- reading -------------------------------------------------------
    def read(self):
        self.report = self._read_report()
        self.save = self._read_save()
        self.mesh = self._read_mesh()
        if self.mesh is not None:
            self.geo = self.guarded('cells of %s' % os.path.basename(self.mesh.path), geometry.build, self.mesh)
        self._read_series()

    def _read_save(self):
        path = os.path.join(self.dir, 'SAVE')
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            self.lacks('SAVE is %s (the run did not reach its end?): no restart values'
                       % ('empty' if os.path.isfile(path) else 'missing'))
            return None
        save = self.guarded('SAVE', read_save, path)
        if save is not None:
            self.missing.extend(save.problems)
        return save

    def _read_series(self):
        stale = []
        for kind in ('FOFT', 'COFT', 'GOFT'):
            path = os.path.join(self.dir, kind)
            if not os.path.isfile(path):
                continue    # the deck named no such series
            why = self.stale_reason(kind, path)
            if why:
                stale.append('%s (%s)' % (kind, why))
                continue
            if os.path.getsize(path) == 0:
                what = {'FOFT': 'element', 'COFT': 'connection', 'GOFT': 'sink/source'}[kind]
                self.lacks('%s is empty: no %s time series' % (kind, what))
                continue
            s = self.guarded(kind, read_series, kind, path)
            if s is not None:
                self.missing.extend(s.problems)
                if len(s.times) and s.values:
                    if self.report and self.report.ended and self.report.prints and \
                            not _same_time(float(s.times[-1]), self.report.prints[-1].time):
                        stale.append('%s (it ends at t = %s, the run at t = %s)'
                                     % (kind, plots.format_time(float(s.times[-1])),
                                        plots.format_time(self.report.prints[-1].time)))
                        continue
                    self.series[kind] = s
                else:
                    self.lacks('%s holds no complete record: no %s plot' % (kind, kind))
        if stale:
            self.info('not written by the run of %s, not plotted: %s'
                      % (os.path.basename(self.report_path), '; '.join(stale)))

    def stale_reason(self, kind, path):
        """Why a time-series file is not the run's own, or None: the run
        wrote no time series at all (the program units of its summary lack
        the series writer), or the file is older than the start of the run
        (the report's time less the run's elapsed time)."""
        rep = self.report
        if rep is None:
            return None
        if rep.units is not None and 'FGTAB' not in rep.units:
            return 'the deck named no time series'
        if math.isfinite(rep.elapsed):
            start = os.path.getmtime(self.report_path) - rep.elapsed - 1.0
            if os.path.getmtime(path) < start:
                return 'older than the run'
        return None

    def _read_report(self):
        if not os.path.isfile(self.report_path):
            self.lacks('report %s is missing: no print times, no step plot' % self.report_path)
            return None
        rep = self.guarded('report', read_report, self.report_path)
        if rep is None:
            return None
        if rep.bypassed:
            self.info('the report says the flow simulation was bypassed (ENDFI or unusable input): '
                      'the mesh is all there is to show')
        if not rep.ended:
            last = ('after the print time t = %s' % plots.format_time(rep.prints[-1].time)) if rep.prints else ''
            self.lacks('report %s stops before the closing line of a run (run stopped or report cut off%s)'
                       % (self.report_path, ', ' + last if last else ''))
        if not rep.prints:
            self.lacks('report %s has no printout of results (run stopped before the first print time?)'
                      % self.report_path)
        if not rep.steps:
            self.lacks('report %s has no time-step lines: no step plot' % self.report_path)
        return rep

    def _read_mesh(self):
        paths = [os.path.join(self.dir, n) for n in ('MINC', 'MESH')]
        found = []
        for p in paths:
            if os.path.isfile(p):
                m = self.guarded(os.path.basename(p), read_mesh, p)
                if m is not None and m.elements:
                    found.append(m)
        if not found:
            self.lacks('MESH and MINC are missing or empty: no ParaView files, no profiles')
            return None
        mesh = self._pick_mesh(found)
        self.missing.extend(mesh.problems)
        return mesh

    def _pick_mesh(self, found):
        """The mesh the run used: the one whose names the report (or SAVE)
        prints; else MINC when it is not older than MESH."""
        names = set()
        if self.report and self.report.prints:
            t = self.report.prints[-1].tables.get('element')
            if t:
                names = {r[0] for r in t.rows}
        if not names and self.save is not None:
            names = set(self.save.names)
        overlap = [len(names & {e.name for e in m.elements}) for m in found]
        if max(overlap) > 0:
            return found[overlap.index(max(overlap))]
        if len(found) == 2 and os.path.getmtime(found[0].path) >= os.path.getmtime(found[1].path):
            return found[0]
        return found[-1]

    # ---- element fields ------------------------------------------------
    def mesh_index(self):
        if getattr(self, '_index', None) is None:
            self._index = self.mesh.index_of()
        return self._index

    def element_positions(self, rows):
        """Mesh positions of table rows: by name, else by printed index."""
        index = self.mesh_index()
        nel = len(self.mesh.elements)
        pos = []
        for key, n, _ in rows:
            p = index.get(key)
            if p is None and 1 <= n <= nel:
                p = n - 1
            pos.append(p)
        return pos

    def static_fields(self):
        els = self.mesh.elements
        f = {
            'ELEMENT INDEX': np.arange(1, len(els) + 1, dtype=float),
            'VOLUME (M**3)': np.array([e.volume for e in els]),
        }
        if self.geo.thickness is not None:
            t = np.full(len(els), np.nan)
            t[:self.geo.nstructured] = self.geo.thickness
            f['THICKNESS (M)'] = t
        return f

    def fields_at(self, pt):
        """Cell arrays of one print time: every column of the element and
        primary-variable tables, gas saturation, source rates summed per
        element, and connection flows as net inflow and per-axis vectors."""
        nel = len(self.mesh.elements)
        f = {}
        for kind in ('element', 'primary'):
            t = pt.tables.get(kind)
            if t is None:
                continue
            pos = self.element_positions(t.rows)
            for q, name in enumerate(t.columns):
                arr = np.full(nel, np.nan)
                for p, row in zip(pos, t.rows):
                    if p is not None:
                        arr[p] = row[2][q]
                f[name] = arr
        if 'SL' in f:
            f['SG'] = 1.0 - f['SL']
        t = pt.tables.get('source')
        if t is not None and SOURCE_RATE in t.columns:
            q = t.columns.index(SOURCE_RATE)
            arr = np.zeros(nel)
            index = self.mesh.index_of()
            for key, _, vals in t.rows:
                p = index.get(key[0])
                if p is not None and math.isfinite(vals[q]):
                    arr[p] += vals[q]
            f['SOURCES: ' + SOURCE_RATE] = arr
        t = pt.tables.get('connection')
        if t is not None:
            f.update(self.flow_fields(t))
        return f

    def connection_pairs(self, table):
        """(row, element position 1, element position 2) for the rows of a
        connection table whose elements are in the mesh."""
        index = self.mesh_index()
        out = []
        for row in table.rows:
            a, b = index.get(row[0][0]), index.get(row[0][1])
            if a is not None and b is not None:
                out.append((row, a, b))
        return out

    def flow_fields(self, table):
        """Net inflow of every flow column per element and, for the mass and
        heat flows, a vector: per axis the mean of the interface flows
        through the element's faces along that axis.  A positive flow goes
        from the second element of a connection into the first."""
        nel = len(self.mesh.elements)
        pairs = self.connection_pairs(table)
        out = {}
        if not pairs:
            return out
        a = np.array([p[1] for p in pairs])
        b = np.array([p[2] for p in pairs])
        vals = np.array([p[0][2] for p in pairs], dtype=float)
        d = self.geo.centres[a] - self.geo.centres[b]
        length = np.linalg.norm(d, axis=1)
        directed = length > 0
        u = np.zeros_like(d)
        u[directed] = d[directed] / length[directed, None]
        for name in FLOW_COLUMNS:
            if name not in table.columns:
                continue
            v = vals[:, table.columns.index(name)]   # an unknown flow leaves its elements unknown
            net = np.zeros(nel)
            np.add.at(net, a, v)
            np.add.at(net, b, -v)
            out['NET INFLOW ' + name] = net
        for name in VECTOR_COLUMNS:
            if name not in table.columns:
                continue
            v = vals[:, table.columns.index(name)]
            use = directed & np.isfinite(v)
            acc = np.zeros((nel, 3))
            wsum = np.zeros((nel, 3))
            for end in (a, b):
                np.add.at(acc, end[use], v[use, None] * u[use])
                np.add.at(wsum, end[use], np.abs(u[use]))
            vec = np.divide(acc, wsum, out=np.zeros_like(acc), where=wsum > 0)
            base, unit = name.split(' ', 1)
            out['%s VECTOR %s' % (base, unit)] = vec
        return out

    def save_fields(self):
        nel = len(self.mesh.elements)
        index = self.mesh.index_of()
        s = self.save
        f = {'SAVE POROSITY': np.full(nel, np.nan)}
        nk1 = len(s.values[0]) if s.values else 0
        for k in range(nk1):
            f['SAVE X%d' % (k + 1)] = np.full(nel, np.nan)
        unknown = 0
        for name, por, vals in zip(s.names, s.porosity, s.values):
            p = index.get(name)
            if p is None:
                unknown += 1
                continue
            f['SAVE POROSITY'][p] = por
            for k in range(nk1):
                f['SAVE X%d' % (k + 1)][p] = vals[k]
        if unknown:
            self.lacks('SAVE: %d element(s) not in %s' % (unknown, os.path.basename(self.mesh.path)))
        return f

    # ---- writing -------------------------------------------------------
    def check_print(self, k, pt):
        what = 'print time %d (t = %s)' % (k + 1, plots.format_time(pt.time))
        t = pt.tables.get('element')
        if t is None:
            self.lacks('report cut off: %s has no element table' % what)
            return
        pos = self.element_positions(t.rows)
        seen = {p for p in pos if p is not None}
        lost = len(self.mesh.elements) - len(seen)
        if not t.closed or t.short_rows:
            self.lacks('report cut off in the element table of %s: %d of %d elements without values (NaN)'
                      % (what, lost, len(self.mesh.elements)))
        elif lost:
            self.lacks('%s: %d of %d elements not printed (NaN)' % (what, lost, len(self.mesh.elements)))

    def write_vtk(self):
        if self.geo is None:
            return
        os.makedirs(self.out, exist_ok=True)
        static = self.static_fields()
        prints = self.distinct_prints()
        steps = []
        save_done = self.save is None or not self.save.names
        for k, pt in enumerate(prints):
            self.check_print(k, pt)
            f = dict(static)
            f.update(self.fields_at(pt))
            if not save_done and _same_time(pt.time, self.save.time) and k == len(prints) - 1:
                f.update(self.save_fields())
                save_done = True
            steps.append((pt.time, f))
        if not save_done:
            f = dict(static)
            f.update(self.save_fields())
            t = self.save.time if math.isfinite(self.save.time) else (prints[-1].time if prints else 0.0)
            steps.append((t, f))
        if not steps:
            steps.append((0.0, dict(static)))
            self.lacks('no print times and no SAVE: the ParaView series holds the mesh only (time 0)')
        steps.sort(key=lambda st: st[0])
        entries = []
        for k, (t, f) in enumerate(steps):
            name = os.path.join(self.out, 'elements_%04d.vtu' % k)
            vtkout.write_cells(name, self.geo, f)
            entries.append((t, name))
        pvd = os.path.join(self.out, 'elements.pvd')
        vtkout.write_pvd(pvd, entries)
        self.written.append(pvd)
        self.write_connections(prints)

    def distinct_prints(self):
        """One printout per simulated time: with print levels of 10 and more
        a step is printed after every iteration; the converged printout
        (KON = 2), else the last one, stands for its time."""
        chosen = {}
        for p in (self.report.prints if self.report else []):
            if not math.isfinite(p.time):
                continue
            old = chosen.get(p.time)
            if old is None or p.kon == 2 or old.kon != 2:
                chosen[p.time] = p
        return sorted(chosen.values(), key=lambda p: p.time)

    def write_connections(self, prints):
        with_table = [p for p in prints if 'connection' in p.tables]
        if not with_table:
            if prints:
                self.info('the report has no connection table (print level KDATA below 2): no connection lines')
            return
        entries = []
        for k, pt in enumerate(with_table):
            t = pt.tables['connection']
            pairs = self.connection_pairs(t)
            data = {name: np.array([row[2][q] for row, _, _ in pairs]) for q, name in enumerate(t.columns)}
            data['CONNECTION INDEX'] = np.array([float(row[1]) for row, _, _ in pairs])
            d = pt.tables.get('diffusion')
            if d is not None:
                byname = {row[0]: row[2] for row in d.rows}
                for q, name in enumerate(d.columns):
                    data[name] = np.array([byname.get(row[0], [math.nan] * len(d.columns))[q] for row, _, _ in pairs])
            name = os.path.join(self.out, 'connections_%04d.vtu' % k)
            vtkout.write_lines(name, self.geo.centres, [(a, b) for _, a, b in pairs], data)
            entries.append((pt.time, name))
        pvd = os.path.join(self.out, 'connections.pvd')
        vtkout.write_pvd(pvd, entries)
        self.written.append(pvd)

    def legends(self, s):
        """Names of the groups of a time series: elements, connections
        ('ELEM1-ELEM2') or sources ('ELEM (SOURCE)')."""
        els = [e.name for e in self.mesh.elements] if self.mesh else []
        names_by_index = dict(enumerate(els, start=1))
        conns = {}
        if self.mesh:
            conns = {c + 1: '%s-%s' % (x.name1, x.name2) for c, x in enumerate(self.mesh.connections)}
        if self.report:
            for pt in self.report.prints:
                if 'element' in pt.tables:
                    names_by_index.update({r[1]: r[0] for r in pt.tables['element'].rows})
                if 'connection' in pt.tables:
                    conns.update({r[1]: '%s-%s' % r[0] for r in pt.tables['connection'].rows})
        out = []
        if s.kind == 'FOFT':
            return [names_by_index.get(n, 'element %d' % n) for n in s.labels]
        if s.kind == 'COFT':
            return [conns.get(n, 'connection %d' % n) for n in s.labels]
        sources = self.sources_by_element(names_by_index)
        used = {}
        for n in s.labels:
            el = names_by_index.get(n, 'element %d' % n)
            j = used.get(n, 0)
            used[n] = j + 1
            src = sources.get(el, [])
            out.append('%s (%s)' % (el, src[j]) if j < len(src) else el)
        return out

    def sources_by_element(self, names_by_index):
        """Source names per element from the report's sink/source table,
        else from GENER, in item order."""
        out = {}
        if self.report:
            for pt in reversed(self.report.prints):
                t = pt.tables.get('source')
                if t is not None:
                    for (el, src), _, _ in t.rows:
                        out.setdefault(el, []).append(src)
                    return out
        path = os.path.join(self.dir, 'GENER')
        if os.path.isfile(path):
            with open(path, encoding='latin-1') as f:
                lines = f.read().splitlines()[1:]
            for line in lines:
                if not line[:5].strip() or line.startswith('+++'):
                    break
                if len(line) >= 10 and line[25:30].strip().lstrip('-').isdigit():
                    out.setdefault(line[0:5], []).append(line[5:10])
        return out

    def write_plots(self):
        os.makedirs(self.out, exist_ok=True)
        for kind in ('FOFT', 'COFT', 'GOFT'):
            s = self.series.get(kind)
            if s is not None:
                legends = self.legends(s)
                well = self.well_test(s) if kind == 'FOFT' else None
                kinds = self.source_kinds(legends) if kind == 'GOFT' else None
                self._plot('series_%s.png' % kind.lower(), plots.series_figure, s, legends, well, kinds)
        if self.report and self.report.steps:
            self._plot('steps.png', plots.steps_figure, self.report.steps, self.report.reductions)
        self.write_profiles()
        self.write_minc()

    # ---- well tests and sources ------------------------------------------
    def source_positions(self):
        """(mesh position, rate) of every sink/source of the last printout."""
        out = []
        if not (self.report and self.mesh):
            return out
        index = self.mesh_index()
        for pt in reversed(self.distinct_prints()):
            t = pt.tables.get('source')
            if t is not None and SOURCE_RATE in t.columns:
                q = t.columns.index(SOURCE_RATE)
                for (el, _), _, vals in t.rows:
                    if el in index:
                        out.append((index[el], vals[q]))
                return out
        return out

    def well_test(self, s):
        """For a well test (a radial mesh with a sink/source in its innermost
        column): the reference pressure of every FOFT group, the pressure
        of the outermost block of its layer at the first print time, and
        whether the well produces."""
        geo = self.geo
        if geo is None or geo.kind != 'radial' or s.kind != 'FOFT':
            return None
        n = geo.nstructured
        inner = [(p, r) for p, r in self.source_positions() if p < n and geo.ijk[p, 0] == 0]
        prints = [p for p in self.distinct_prints() if 'element' in p.tables]
        if not inner or not prints:
            return None
        rate = sum(r for _, r in inner if math.isfinite(r))
        well = {'p0': None, 'production': rate < 0}
        first = self.fields_at(prints[0]).get('P (PA)')
        last = self.fields_at(prints[-1]).get('P (PA)')
        if first is None or last is None:
            return well
        outer = geo.ijk[:n, 0].max()
        p0 = []
        for label in s.labels:
            p = label - 1
            if not 0 <= p < n:
                return well
            ref = np.nonzero((geo.ijk[:n, 0] == outer) & (geo.ijk[:n, 2] == geo.ijk[p, 2]))[0]
            if not len(ref) or not math.isfinite(first[ref[0]]):
                return well
            # the reference is the undisturbed pressure only while the
            # outermost block keeps its pressure (a mesh large enough)
            if abs(last[ref[0]] - first[ref[0]]) > 1e-4 * abs(first[ref[0]]):
                return well
            p0.append(first[ref[0]])
        well['p0'] = p0
        return well

    def source_kinds(self, legends):
        """What each GOFT group injects or produces, from the type words of
        GENER: 'water (COM1)', 'RN1 (COM3)', 'heat (HEAT)', ..."""
        types = {}
        path = os.path.join(self.dir, 'GENER')
        if os.path.isfile(path):
            with open(path, encoding='latin-1') as f:
                for line in f.read().splitlines()[1:]:
                    if not line[:5].strip() or line.startswith('+++'):
                        break
                    types.setdefault((line[0:5], line[5:10]), line[35:39])
        out = []
        for name in legends:
            el, _, src = name.partition(' (')
            word = types.get((el, src.rstrip(')')), '')
            out.append('%s (%s)' % (SOURCE_KINDS.get(word, 'fluid'), word.strip()) if word.strip() else 'fluid')
        return out

    # ---- profiles, maps and MINC shells ----------------------------------
    def write_profiles(self):
        if self.geo is None:
            return
        prints = [p for p in self.distinct_prints() if 'element' in p.tables]
        if not prints:
            self.lacks('no element table in the report: no profiles or maps')
            return
        geo = self.geo
        coords = geo.centres
        if geo.kind == 'points':
            dims = geometry.point_layout(geo.centres)
            chain = geometry.chain_positions(self.mesh) if dims is None else None
            if chain is not None:
                # no coordinates: the elements placed along their one chain of connections
                axis, pos = chain
                coords = np.zeros((len(pos), 3))
                coords[:, axis] = pos
                dims = (axis,)
                self.info('the elements have no distinct coordinates: the profiles place them along '
                          'their chain of connections')
            if dims is None:
                if os.path.basename(self.mesh.path) != 'MINC':
                    self.lacks('element centres are not distinct on a line or plane: no profiles or maps')
                return
            n = len(geo.centres)
        else:
            dims, n = geo.dims, geo.nstructured
        # the structured elements only; the vertex cells after them are left out
        steps = [(pt.time, {k: np.asarray(v)[:n] for k, v in self.fields_at(pt).items() if np.ndim(v) == 1})
                 for pt in prints]
        if len(dims) == 1:
            a = dims[0]
            self._plot('profiles.png', plots.profile_figure, geo, steps, coords[:n, a], a)
        elif len(dims) == 2:
            scales = {key: plots.colour_scale(key, [f.get(key, np.zeros(0)) for _, f in steps])
                      for key, _ in plots.FIELD_LABELS}
            for k, (t, f) in enumerate(steps):
                self._plot('maps_%02d.png' % (k + 1), plots.map_figure, geo, f, t, dims, scales)
        else:
            self.info('the mesh is %s: profiles and maps are made for 1-D and 2-D meshes only'
                      % ('3-D' if len(dims) == 3 else 'a single element'))

    def minc_blocks(self):
        """Per primary block of a MINC mesh: its name, and the mesh positions
        and distances from the fractures of its fracture and matrix
        continua, from the nested connections (fracture first)."""
        index = self.mesh_index()
        links = {}
        for c in self.mesh.connections:
            if c.name1[1:] == c.name2[1:] and c.name1[0] != c.name2[0]:
                links[c.name1] = (c.name2, c.del1 + c.del2)
        blocks = []
        for e in self.mesh.elements:
            if e.name[0] != ' ' or e.name not in links:
                continue
            names, dist = [e.name], [0.0]
            while names[-1] in links and len(names) <= len(self.mesh.elements):
                nxt, d = links[names[-1]]
                names.append(nxt)
                dist.append(dist[-1] + d)
            if all(n in index for n in names):
                blocks.append((e.name, [index[n] for n in names], np.array(dist)))
        return blocks

    def write_minc(self):
        if self.mesh is None or os.path.basename(self.mesh.path) != 'MINC':
            return
        prints = [p for p in self.distinct_prints() if 'element' in p.tables]
        blocks = self.minc_blocks()
        if not prints or not blocks:
            return
        if len(blocks) > 10:
            pick = np.unique(np.linspace(0, len(blocks) - 1, 10).round().astype(int))
            blocks = [blocks[k] for k in pick]
        for k, pt in enumerate(prints):
            f = self.fields_at(pt)
            t, p = f.get('T (DEG-C)'), f.get('P (PA)')
            if t is None or p is None:
                continue
            rows = [(name, dist, t[pos], p[pos]) for name, pos, dist in blocks]
            self._plot('minc_%02d.png' % (k + 1), plots.minc_figure, pt.time, rows)

    def _plot(self, name, builder, *args):
        path = os.path.join(self.out, name)
        fig = self.guarded(name, builder, *args)
        if fig is not None:
            plots.save(fig, path)
            self.written.append(path)


def _same_time(a, b):
    return math.isfinite(a) and math.isfinite(b) and abs(a - b) <= 1.0e-5 * max(abs(a), abs(b), 1.0)


def clear_view(out):
    """Removes the plots and ParaView files of an earlier view."""
    if not os.path.isdir(out):
        return
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if name.endswith(VIEW_OUTPUTS) and os.path.isfile(path):
            os.remove(path)


def run(rundir, report_path=None, debug=False, stream=sys.stdout):
    r = Run(rundir, report_path, debug)
    clear_view(r.out)
    r.read()
    r.guarded('ParaView files', r.write_vtk)
    r.guarded('plots', r.write_plots)
    for m in r.notes:
        print('view: note: %s' % m, file=stream)
    for m in r.missing:
        print('view: missing: %s' % m, file=stream)
    kind = r.geo.kind if r.geo is not None else 'none'
    print('view: wrote %d file(s) to %s (cells: %s)' % (len(r.written), r.out, kind), file=stream)
    for w in r.written:
        print('view:   %s' % os.path.relpath(w, r.dir), file=stream)
    return r


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    debug = os.environ.get('QXVIEW_DEBUG', '') not in ('', '0')
    if len(argv) not in (1, 2) or argv[0] in ('-h', '--help'):
        print('usage: ./view.sh RUNDIR [REPORT]  (REPORT defaults to RUNDIR/report.out)', file=sys.stderr)
        return 2
    if not os.path.isdir(argv[0]):
        print('view: no such run folder: %s' % argv[0], file=sys.stderr)
        return 2
    try:
        r = run(argv[0], argv[1] if len(argv) == 2 else None, debug)
        if not r.written:
            print('view: nothing to show in %s' % argv[0], file=sys.stderr)
            return 1
    except BrokenPipeError:
        # the listing went into a pipe that closed (| head): the files are written
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    except Exception as exc:  # noqa: BLE001 - one line instead of a traceback
        if debug:
            raise
        print('view: internal error: %s: %s (QXVIEW_DEBUG=1 shows the traceback)' % (type(exc).__name__, exc),
              file=sys.stderr)
        return 3
    return 0
