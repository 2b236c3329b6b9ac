"""./view.sh on run folders: the ParaView files read back with VTK's own XML
reader (cell values against the report and SAVE, .pvd times against the
print times, cell geometry against the element volumes), the PNG plots
(valid images of a sensible size with titles and labelled axes), and run
folders that are cut off or lack files.

Usage: test_view.py QUORAX_BINARY VIEW_FIXTURE_BINARY   (run by CTest)
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
GOLDEN = os.path.join(TOP, 'tests', 'golden')
VIEW = os.path.join(TOP, 'view.sh')
QUORAX = None
FIXTURE = None
sys.path.insert(0, os.path.join(TOP, 'tools'))

from qxview import main as qmain  # noqa: E402
from qxview import plots  # noqa: E402
from qxview.report import read_report  # noqa: E402
from qxview.series import read_series  # noqa: E402


# ---- helpers -----------------------------------------------------------------

def scratch(name):
    root = os.environ.get('QXVIEW_SCRATCH') or tempfile.gettempdir()
    os.makedirs(root, exist_ok=True)
    d = os.path.join(root, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


def read(path):
    with open(path, encoding='latin-1') as f:
        return f.read()


def write(path, text):
    with open(path, 'w', encoding='latin-1') as f:
        f.write(text)


def view(rundir, *extra):
    """Runs ./view.sh; bugs in the tool show as tracebacks (QXVIEW_DEBUG)."""
    env = dict(os.environ, QXVIEW_DEBUG='1')
    p = subprocess.run([VIEW, rundir, *extra], capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


def run_deck(deck, rundir):
    write(os.path.join(rundir, 'deck.in'), deck)
    with open(os.path.join(rundir, 'deck.in')) as inp, open(os.path.join(rundir, 'report.out'), 'w') as out:
        return subprocess.run([QUORAX], stdin=inp, stdout=out, stderr=subprocess.PIPE, cwd=rundir).returncode


def vtu(path):
    r = vtk.vtkXMLUnstructuredGridReader()
    r.SetFileName(path)
    r.Update()
    return r.GetOutput()


def cell_array(grid, name):
    a = grid.GetCellData().GetArray(name)
    if a is None:
        raise AssertionError('no cell array %r in %s' % (name, [grid.GetCellData().GetArrayName(i)
                                                               for i in range(grid.GetCellData().GetNumberOfArrays())]))
    return vtk_to_numpy(a)


def cell_measures(grid):
    f = vtk.vtkCellSizeFilter()
    f.SetInputData(grid)
    f.Update()
    o = f.GetOutput()
    return vtk_to_numpy(o.GetCellData().GetArray('Area')), vtk_to_numpy(o.GetCellData().GetArray('Volume'))


def pvd_entries(path):
    root = ET.parse(path).getroot()
    return [(float(d.get('timestep')), os.path.join(os.path.dirname(path), d.get('file')))
            for d in root.iter('DataSet')]


def mesh_names(path):
    names = []
    for line in read(path).splitlines()[1:]:
        if not line[:5].strip():
            break
        names.append(line[:5])
    return names


def mesh_volumes(path):
    vols = []
    for line in read(path).splitlines()[1:]:
        if not line[:5].strip():
            break
        vols.append(float(line[20:30]))
    return np.array(vols)


def print_times(report):
    """Seconds of every print time: the line after the TOTAL TIME heading."""
    lines = report.splitlines()
    return [float(lines[i + 1].split()[0]) for i, l in enumerate(lines) if l.startswith('  TOTAL TIME     KCYC')]


def element_rows(report):
    """Per print time: element name -> the ten values of its row."""
    out = []
    for block in report.split('OUTPUT DATA AFTER')[1:]:
        rows = {}
        for l in block.splitlines():
            l = l.lstrip('\f')
            if len(l) > 12 and l[6:12].strip().isdigit() and l[0] == ' ' and 'ELEM' not in l:
                vals = l[12:].split()
                if len(vals) == 10 and all(re.match(r'^-?\d*\.\d+E[+-]\d\d$', v) for v in vals):
                    rows.setdefault(l[1:6], [float(v) for v in vals])
        out.append(rows)
    return out


def png_info(path):
    """(width, height, text chunks) of a PNG file; fails on a broken file."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG: %s' % path
    pos, text, size = 8, {}, None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            size = struct.unpack('>II', body[:8])
        elif kind == b'tEXt':
            k, v = body.split(b'\0', 1)
            text[k.decode('latin-1')] = v.decode('latin-1')
        elif kind == b'iTXt':
            k, rest = body.split(b'\0', 1)
            text[k.decode('latin-1')] = rest[4:].split(b'\0', 1)[1].decode('utf-8')
        pos += 12 + n
        if kind == b'IEND':
            break
    assert size is not None and kind == b'IEND', 'PNG without IHDR or IEND: %s' % path
    return size[0], size[1], text


UNIT = re.compile(r'\([^()]+\)\s*$')


# ---- fixtures ----------------------------------------------------------------

def fixture_mesh():
    """Three blocks in a row (1 m cubes along x) and a boundary element of
    volume 0, named as in the golden report of the printed results."""
    rec = '%-5s          %5s%10s%10s%10s%10s%10s%10s\n'
    con = '%-5s%-5s               %5d%10s%10s%10s%10s\n'
    text = 'ELEME\n'
    for name, x, v in (('ELM 1', '0.5000E+00', '0.1000E+01'), ('ELM 2', '0.1500E+01', '0.1000E+01'),
                       ('ELM 3', '0.2500E+01', '0.1000E+01'), ('BND 1', '0.3500E+01', '0.0000E+00')):
        text += rec % (name, '    1', v, '0.0000E+00', '0.1000E+01', x, '0.5000E+00', '-.5000E+00')
    text += '     \nCONNE\n'
    for a, b in (('ELM 1', 'ELM 2'), ('ELM 3', 'ELM 2'), ('ELM 3', 'BND 1')):
        text += con % (a, b, 1, '0.5000E+00', '0.5000E+00', '0.1000E+01', '0.0000E+00')
    return text + '     \n'


REDUCE = ' +++++++++ REDUCE TIME STEP AT (  13,  9) ++++++++++++++++   NEW DELT = 0.216000E+05\n'
CLOSING = ('\n\n END OF QUORAX SIMULATION RUN --- ELAPSED TIME =     0.001 SEC-- CALCULATION TIME =     0.000 SEC'
           '-- DATA INPUT TIME =    0.001 SEC\n\f\n')
STEP = ' %-5s(%4d,%3d) ST = %s DT = %s DX1= %s DX2= %s T = %7.3f P = %9.0f. S = %s\n'


def e12(v):
    """A value as the report prints E12.6 (0.129600E+07)."""
    if v == 0:
        return '0.000000E+00'
    e = int(math.floor(math.log10(abs(v)))) + 1
    m = abs(v) / 10.0 ** e
    if round(m, 6) >= 1.0:
        m /= 10.0
        e += 1
    s = ('%.6f' % m)[1:] if v < 0 else '%.6f' % m
    return ('-' if v < 0 else '') + s + 'E%+03d' % e


def step_lines(kcyc0, times, iters):
    out = ''
    prev = times[0] / 2
    for q, (t, it) in enumerate(zip(times, iters)):
        out += STEP % ('ELM 2', kcyc0 + q, it, e12(t), e12(t - prev), e12(12.5), e12(-1.0e-4), 40.5, 122000, e12(0.125))
        prev = t
    return out.replace('.  S', ' S').replace('. S', ' S')


def small_run(d, cut=None, series=True, save=True):
    """A run folder from the real outputs of the report, time-series and
    restart writers (tests/golden): two print times, the second one 16 days
    in, with the pressure of ELM 1 changed."""
    golden = read(os.path.join(GOLDEN, 'out_small.report'))
    second = golden.replace('0.150000E+02 DAYS', '0.160000E+02 DAYS').replace('0.129600E+07', '0.138240E+07')
    second = second.replace(' ELM 1     1 0.11100E+06', ' ELM 1     1 0.12345E+06')
    second = second.replace('(  12,  3)', '(  13,  2)')
    report = (' banner\n' + step_lines(1, [1.0e5 * k for k in range(1, 12)] + [1.296e6], [3, 2, 4, 3, 3, 2, 2, 1, 2, 2, 3, 3])
              + golden + REDUCE + step_lines(13, [1.3824e6], [2]) + second + CLOSING)
    if cut is not None:
        report = report[:cut(report)]
    write(os.path.join(d, 'report.out'), report)
    write(os.path.join(d, 'MESH'), fixture_mesh())
    if series:
        parts = re.split(r'^(FOFT|COFT|GOFT)\n', read(os.path.join(GOLDEN, 'fgtab_small.series')), flags=re.M)
        for name, body in zip(parts[1::2], parts[2::2]):
            write(os.path.join(d, name), body)
    if save:
        s = read(os.path.join(GOLDEN, 'wrifi_small.save'))
        s = s.replace('AT TIME  0.123457E+07', 'AT TIME  0.138240E+07').replace('0.12345679E+07', '0.13824000E+07')
        write(os.path.join(d, 'SAVE'), s)
    return report


XYZ_2D = """Rectilinear x-z section, 5 x 4 blocks of unequal size (mesh only)
MESHM----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8
XYZ
        0.
NX       5
       1.0       2.0       3.0       4.0       5.0
NY       1      10.0
NZ       4
       0.5       1.0       1.5       2.0


ENDFI----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8
"""

XYZ_1D = """Rectilinear column, 6 blocks of growing thickness (mesh only)
MESHM----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8
XYZ
        0.
NX       1       2.0
NY       1       3.0
NZ       6
       0.5       1.0       1.5       2.0       2.5       3.0


ENDFI----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8
"""


# ---- tests -------------------------------------------------------------------

class SmallRun(unittest.TestCase):
    """The golden outputs of the printed results, FOFT/COFT/GOFT and SAVE."""

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch('view-small')
        cls.report = small_run(cls.dir)
        cls.rc, cls.out, cls.err = view(cls.dir)

    def test_exit_status_and_listing(self):
        self.assertEqual(self.rc, 0, self.err)
        self.assertNotIn('Traceback', self.err)
        self.assertIn('cells: rectilinear', self.out)
        self.assertNotIn('missing', self.out)

    def test_pvd_times_are_the_print_times(self):
        got = [t for t, _ in pvd_entries(os.path.join(self.dir, 'view', 'elements.pvd'))]
        self.assertEqual(got, print_times(self.report))
        self.assertEqual(got, [1.296e6, 1.3824e6])
        got = [t for t, _ in pvd_entries(os.path.join(self.dir, 'view', 'connections.pvd'))]
        self.assertEqual(got, [1.296e6, 1.3824e6])

    def test_cell_values_are_the_printed_values(self):
        names = mesh_names(os.path.join(self.dir, 'MESH'))
        columns = ['P (PA)', 'T (DEG-C)', 'SL', 'XBRINE(LIQ)', 'XRN1(LIQ)', 'XRN2(LIQ)', 'XAIRG',
                   'XRN1(GAS)', 'XRN2(GAS)', 'DL (KG/M**3)']
        entries = pvd_entries(os.path.join(self.dir, 'view', 'elements.pvd'))
        rows = element_rows(self.report)
        self.assertEqual(len(rows), len(entries))
        for (t, path), printed in zip(entries, rows):
            g = vtu(path)
            index = cell_array(g, 'ELEMENT INDEX')
            for name in ('ELM 1', 'ELM 3', 'BND 1'):
                cell = int(np.nonzero(index == names.index(name) + 1)[0][0])
                for q, col in enumerate(columns):
                    with self.subTest(t=t, element=name, column=col):
                        self.assertEqual(cell_array(g, col)[cell], printed[name][q])
                self.assertAlmostEqual(cell_array(g, 'SG')[cell], 1.0 - printed[name][2], places=12)
        # the second print time changed the pressure of ELM 1 only
        g = vtu(entries[1][1])
        self.assertEqual(cell_array(g, 'P (PA)')[0], 1.2345e5)

    def test_primary_variables_and_restart_values(self):
        entries = pvd_entries(os.path.join(self.dir, 'view', 'elements.pvd'))
        first, last = vtu(entries[0][1]), vtu(entries[-1][1])
        # primary-variable table: X2 and PCAP of ELM 2
        self.assertEqual(cell_array(first, 'X2')[1], 0.022)
        self.assertEqual(cell_array(first, 'PCAP')[1], -2100.0)
        # SAVE at the last print time: all six primary variables, porosity
        self.assertEqual(cell_array(last, 'SAVE X1')[0], 0.1013250123457E+06)
        self.assertEqual(cell_array(last, 'SAVE X4')[2], 0.75e-119)
        self.assertEqual(cell_array(last, 'SAVE X6')[1], 0.5024691357802E+02)
        self.assertEqual(cell_array(last, 'SAVE POROSITY')[2], 0.37037037)
        self.assertTrue(math.isnan(cell_array(last, 'SAVE X1')[3]))   # not in SAVE
        self.assertIsNone(first.GetCellData().GetArray('SAVE X1'))

    def test_flows_per_element(self):
        g = vtu(pvd_entries(os.path.join(self.dir, 'view', 'elements.pvd'))[0][1])
        # FLOF: +2.65e-3 from ELM 2 into ELM 1, -4.02e-3 from ELM 2 into ELM 3 (ELM 3 feeds ELM 2)
        net = cell_array(g, 'NET INFLOW FLOF (KG/S)')
        np.testing.assert_allclose(net, [2.65e-3, 4.02e-3 - 2.65e-3, -4.02e-3, 0.0], rtol=1e-12, atol=1e-18)
        vec = cell_array(g, 'FLOF VECTOR (KG/S)')
        self.assertEqual(vec.shape, (4, 3))
        # ELM 1 has one face along x: flow towards -x (from ELM 2 into ELM 1)
        self.assertAlmostEqual(vec[0, 0], -2.65e-3, places=15)
        self.assertAlmostEqual(vec[0, 2], 0.0)
        rates = cell_array(g, 'SOURCES: GENERATION RATE (KG/S) OR (W)')
        np.testing.assert_allclose(rates, [2.5, -1.25 - 0.55, -0.8 - 0.2, 0.0])

    def test_connection_lines(self):
        entries = pvd_entries(os.path.join(self.dir, 'view', 'connections.pvd'))
        g = vtu(entries[0][1])
        self.assertEqual(g.GetNumberOfCells(), 3)
        self.assertEqual(g.GetCellType(0), vtk.VTK_LINE)
        np.testing.assert_array_equal(cell_array(g, 'CONNECTION INDEX'), [1, 2, 3])
        np.testing.assert_array_equal(cell_array(g, 'FLOH (W)'), [1200.0, -950.0, 7.5])
        np.testing.assert_array_equal(cell_array(g, 'VEL(LIQ.) (M/S)'), [4.2e-7, -6.4e-7, 0.0])
        self.assertEqual(cell_array(g, 'DIFFUSION PHASE 2 COMP 5 (KG/S)')[1], 0.52200E-06)

    def test_cells_of_the_mixed_mesh(self):
        g = vtu(pvd_entries(os.path.join(self.dir, 'view', 'elements.pvd'))[0][1])
        # three active blocks as quadrilaterals in the x-z plane, the boundary element a vertex
        self.assertEqual([g.GetCellType(i) for i in range(4)], [vtk.VTK_QUAD] * 3 + [vtk.VTK_VERTEX])
        area, _ = cell_measures(g)
        np.testing.assert_allclose(area[:3] * cell_array(g, 'THICKNESS (M)')[:3], 1.0, rtol=1e-12)

    def test_plots(self):
        d = os.path.join(self.dir, 'view')
        for name, title in (('series_foft.png', 'FOFT'), ('series_coft.png', 'COFT'),
                            ('series_goft.png', 'GOFT'), ('steps.png', 'Time steps'),
                            ('profiles.png', 'Profiles')):
            with self.subTest(plot=name):
                w, h, text = png_info(os.path.join(d, name))
                self.assertTrue(600 <= w <= 3000 and 400 <= h <= 3000, (w, h))
                self.assertIn(title, text['Title'])
                panels = text['Description'].splitlines()
                # panels that would be all zero are left out
                self.assertGreaterEqual(len(panels), 1 if name.startswith('series') else 2)
                for p in panels:
                    ptitle, xl, yl = [s.strip() for s in p.split('|')]
                    self.assertTrue(ptitle)
                    self.assertRegex(xl, UNIT)
                    self.assertRegex(yl, UNIT)

    def test_figures_name_every_series(self):
        r = qmain.Run(self.dir, debug=True)
        r.read()
        cases = [('FOFT', ['ELM 2', 'ELM 1']), ('COFT', ['ELM 3-ELM 2', 'ELM 1-ELM 2']), ('GOFT', ['ELM 3 (WEL 1)'])]
        for kind, legends in cases:
            with self.subTest(kind=kind):
                s = r.series[kind]
                self.assertEqual(r.legends(s), legends)
                fig = plots.series_figure(s, r.legends(s))
                ax = fig.qx_axes[0]
                self.assertEqual([t.get_text() for t in ax.get_legend().get_texts()], legends)
                np.testing.assert_array_equal(ax.lines[0].get_xdata(), [1.296e6 / 86400, 1.3824e6 / 86400])
                self.assertTrue(all(UNIT.search(a.get_xlabel()) and UNIT.search(a.get_ylabel()) for a in fig.qx_axes))
                self.assertTrue(fig._suptitle.get_text())
        red = r.report.reductions
        self.assertEqual([(x.kcyc, x.iter, x.time, x.dt) for x in red], [(13, 9, 1.296e6, 2.16e4)])
        fig = plots.steps_figure(r.report.steps, red)
        np.testing.assert_array_equal(fig.qx_axes[0].lines[1].get_ydata(), [2.16e4])
        self.assertEqual([a.get_ylabel() for a in fig.qx_axes], ['Time-step size (s)', 'Newton iterations (-)'])
        np.testing.assert_array_equal(fig.qx_axes[1].lines[0].get_ydata(), [3, 2, 4, 3, 3, 2, 2, 1, 2, 2, 3, 3, 2])


def save_entries(path):
    """Element name -> (porosity, primary variables) of a SAVE file."""
    out, name = {}, None
    for line in read(path).splitlines()[1:]:
        if line.startswith('+++'):
            break
        if line[5:15].strip() == '' and line[:5].strip():
            name = line[:5]
            out[name] = (float(line[15:30]), [])
        else:
            out[name][1].extend(float(line[q:q + 20]) for q in range(0, len(line.rstrip()), 20))
    return out


def connection_rows(report):
    """Per print time: connection index -> (names, the eight values)."""
    out = []
    for block in report.split('OUTPUT DATA AFTER')[1:]:
        rows = {}
        for l in block.splitlines():
            m = re.match(r'^   (.{7})(.{7}) ([ \d]{5})((?: \S+){8})$', l)
            if m:
                rows[int(m.group(3))] = ((m.group(1).strip(), m.group(2).strip()), [float(v) for v in m.group(4).split()])
        out.append(rows)
    return out


class RunChecks:
    """The checks of a complete run folder of the x-z section deck
    (examples/section.in); `make` writes the folder."""

    deck = os.path.join(TOP, 'examples', 'section.in')
    columns = ['P (PA)', 'T (DEG-C)', 'SL', 'XBRINE(LIQ)', 'XRN1(LIQ)', 'XRN2(LIQ)', 'XAIRG',
               'XRN1(GAS)', 'XRN2(GAS)', 'DL (KG/M**3)']

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch('view-' + cls.__name__)
        cls.make(cls.dir)
        cls.report = read(os.path.join(cls.dir, 'report.out'))
        cls.rc, cls.out, cls.err = view(cls.dir)
        cls.names = mesh_names(os.path.join(cls.dir, 'MESH'))
        cls.entries = pvd_entries(os.path.join(cls.dir, 'view', 'elements.pvd'))

    def test_view_ran_cleanly(self):
        self.assertEqual(self.rc, 0, self.err)
        self.assertNotIn('Traceback', self.err)
        self.assertNotIn('missing', self.out)
        self.assertIn('cells: rectilinear', self.out)

    def test_pvd_times_are_the_print_times(self):
        times = print_times(self.report)
        self.assertGreaterEqual(len(times), 2)
        self.assertEqual([t for t, _ in self.entries], times)

    def test_cell_values_are_the_printed_and_saved_values(self):
        rows = element_rows(self.report)
        self.assertEqual(len(rows), len(self.entries))
        # the first, the first after a page eject of the table, the last
        picks = [self.names[0], self.names[45], self.names[-1]]
        for (t, path), printed in zip(self.entries, rows):
            g = vtu(path)
            index = cell_array(g, 'ELEMENT INDEX')
            for name in picks:
                cell = int(np.nonzero(index == self.names.index(name) + 1)[0][0])
                for q, col in enumerate(self.columns):
                    with self.subTest(t=t, element=name, column=col):
                        self.assertEqual(cell_array(g, col)[cell], printed[name][q])
        saved = save_entries(os.path.join(self.dir, 'SAVE'))
        g = vtu(self.entries[-1][1])
        for name in picks:
            p = self.names.index(name)
            por, x = saved[name]
            self.assertEqual(cell_array(g, 'SAVE POROSITY')[p], por)
            for k, v in enumerate(x):
                with self.subTest(element=name, variable=k + 1):
                    self.assertEqual(cell_array(g, 'SAVE X%d' % (k + 1))[p], v)

    def test_cells_reproduce_the_element_volumes(self):
        g = vtu(self.entries[0][1])
        vols = mesh_volumes(os.path.join(self.dir, 'MESH'))
        self.assertEqual(g.GetNumberOfCells(), len(vols))
        self.assertTrue(all(g.GetCellType(i) == vtk.VTK_QUAD for i in range(len(vols))))
        area, _ = cell_measures(g)
        np.testing.assert_allclose(area * cell_array(g, 'THICKNESS (M)'), vols, rtol=2e-3)

    def test_connection_flows_are_the_printed_flows(self):
        printed = connection_rows(self.report)
        entries = pvd_entries(os.path.join(self.dir, 'view', 'connections.pvd'))
        self.assertEqual(len(entries), len(printed))
        for (t, path), rows in zip(entries, printed):
            g = vtu(path)
            self.assertEqual(g.GetNumberOfCells(), len(rows))
            index = list(cell_array(g, 'CONNECTION INDEX'))
            for c in (1, 54, max(rows)):
                with self.subTest(t=t, connection=c):
                    cell = index.index(c)
                    self.assertEqual(cell_array(g, 'FLOF (KG/S)')[cell], rows[c][1][2])
                    self.assertEqual(cell_array(g, 'FLO(LIQ.) (KG/S)')[cell], rows[c][1][5])
                    ids = g.GetCell(cell).GetPointIds()
                    a, b = self.names.index(rows[c][0][0].ljust(5)), self.names.index(rows[c][0][1].ljust(5))
                    self.assertEqual((ids.GetId(0), ids.GetId(1)), (a, b))

    def test_plots_are_labelled_images(self):
        for name in ('series_foft.png', 'series_coft.png', 'series_goft.png', 'steps.png',
                     'maps_01.png', 'maps_02.png', 'maps_03.png'):
            with self.subTest(plot=name):
                w, h, text = png_info(os.path.join(self.dir, 'view', name))
                self.assertTrue(600 <= w <= 3000 and 400 <= h <= 3000, (w, h))
                self.assertTrue(text['Title'])
                for p in text['Description'].splitlines():
                    ptitle, xl, yl = [x.strip() for x in p.split('|')]
                    self.assertTrue(ptitle)
                    self.assertRegex(xl, UNIT)
                    self.assertRegex(yl, UNIT)

    def test_series_are_named(self):
        r = qmain.Run(self.dir, debug=True)
        r.read()
        self.assertEqual(r.legends(r.series['FOFT']), ['A11 1', 'A5110'])
        self.assertEqual(r.legends(r.series['COFT']), ['A11 1-A11 2'])
        self.assertEqual(r.legends(r.series['GOFT']), ['A11 1 (inj 1)', 'A11 1 (rn1 1)', 'A5110 (pro 1)'])
        steps = len(re.findall(r'^ .{5}\(\s*\d+,\s*\d+\) ST = ', self.report, flags=re.M))
        self.assertEqual(len(r.report.steps), steps)
        self.assertEqual(len(r.series['FOFT'].times), steps)


class FixtureRun(RunChecks, unittest.TestCase):
    """The section deck loaded as in a run, printed by the program's own
    output routines at three print times (tests/view/view_fixture.cpp)."""

    @staticmethod
    def make(d):
        p = subprocess.run([FIXTURE, RunChecks.deck, d], capture_output=True, text=True)
        assert p.returncode == 0, p.stderr


class WholeRun(RunChecks, unittest.TestCase):
    """The section deck run by the program, then viewed."""

    @staticmethod
    def make(d):
        assert run_deck(read(RunChecks.deck), d) == 0, read(os.path.join(d, 'report.out'))[-2000:]


class RadialRun(unittest.TestCase):
    """The radial well deck (examples/well.in) run by the program, then
    viewed: annular cells with the printed and saved values."""

    def test_radial_run(self):
        d = scratch('view-radial-run')
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'well.in')), d), 0)
        rc, out, err = view(d)
        self.assertEqual(rc, 0, err)
        self.assertIn('cells: radial', out)
        self.assertNotIn('missing', out)
        report = read(os.path.join(d, 'report.out'))
        entries = pvd_entries(os.path.join(d, 'view', 'elements.pvd'))
        self.assertEqual([t for t, _ in entries], print_times(report))
        names = mesh_names(os.path.join(d, 'MESH'))
        vols = mesh_volumes(os.path.join(d, 'MESH'))
        saved = save_entries(os.path.join(d, 'SAVE'))
        for (t, path), printed in zip(entries, element_rows(report)):
            g = vtu(path)
            for name in ('A1  1', 'A2  1', 'A3 14'):
                p = names.index(name)
                for q, col in enumerate(RunChecks.columns):
                    with self.subTest(t=t, element=name, column=col):
                        self.assertEqual(cell_array(g, col)[p], printed[name][q])
                x0, x1, _, _, z0, z1 = g.GetCell(p).GetBounds()
                self.assertAlmostEqual(math.pi * (x1 ** 2 - x0 ** 2) * (z1 - z0), vols[p], delta=2e-3 * vols[p])
        g = vtu(entries[-1][1])
        for name in ('A1  1', 'A3 14'):
            self.assertEqual(list(cell_array(g, 'SAVE X1')[[names.index(name)]]), saved[name][1][:1])
        maps = sorted(f for f in os.listdir(os.path.join(d, 'view')) if f.startswith('maps_'))
        self.assertTrue(maps)
        w, h, text = png_info(os.path.join(d, 'view', maps[-1]))
        self.assertIn('Radius r (m) | z (m)', text['Description'])


class Examples(unittest.TestCase):
    """Every example deck's run can be viewed."""

    def test_every_example(self):
        decks = sorted(f for f in os.listdir(os.path.join(TOP, 'examples')) if f.endswith('.in'))
        self.assertIn('section.in', decks)
        for deck in decks:
            with self.subTest(deck=deck):
                d = scratch('view-example-' + deck[:-3])
                self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', deck)), d), 0)
                rc, out, err = view(d)
                self.assertEqual(rc, 0, err)
                self.assertNotIn('Traceback', err + out)
                entries = pvd_entries(os.path.join(d, 'view', 'elements.pvd'))
                g = vtu(entries[-1][1])
                # a MINC run simulates on the partitioned mesh
                grid = 'MINC' if os.path.exists(os.path.join(d, 'MINC')) else 'MESH'
                self.assertEqual(g.GetNumberOfCells(), len(mesh_names(os.path.join(d, grid))))


class MeshMakerGeometry(unittest.TestCase):
    """Cells of the mesh maker's meshes reproduce the element volumes."""

    def mesh_only(self, name, deck):
        d = scratch('view-' + name)
        self.assertEqual(run_deck(deck, d), 0)
        rc, out, err = view(d)
        self.assertEqual(rc, 0, err)
        self.assertNotIn('Traceback', err)
        entries = pvd_entries(os.path.join(d, 'view', 'elements.pvd'))
        self.assertEqual([t for t, _ in entries], [0.0])
        return d, out, vtu(entries[0][1])

    def test_rectilinear_meshes(self):
        minc = read(os.path.join(TOP, 'examples', 'minc.in'))
        primary = minc[:minc.index('MINC     ')] + '\nENDFI\n'
        for name, deck, kind, dims in (('xyz3d', primary, vtk.VTK_HEXAHEDRON, 3), ('xz2d', XYZ_2D, vtk.VTK_QUAD, 2),
                                       ('z1d', XYZ_1D, vtk.VTK_QUAD, 1)):
            with self.subTest(mesh=name):
                d, out, g = self.mesh_only(name, deck)
                self.assertIn('cells: rectilinear', out)
                vols = mesh_volumes(os.path.join(d, 'MESH'))
                self.assertEqual(g.GetNumberOfCells(), len(vols))
                self.assertTrue(all(g.GetCellType(i) == kind for i in range(len(vols))))
                area, volume = cell_measures(g)
                got = volume if dims == 3 else area * cell_array(g, 'THICKNESS (M)')
                np.testing.assert_allclose(got, vols, rtol=2e-3)
                # the cells tile the box without overlap
                b = g.GetBounds()
                box = (b[1] - b[0]) * (b[3] - b[2]) * (b[5] - b[4])
                if dims == 3:
                    self.assertAlmostEqual(box, vols.sum(), delta=1e-6 * box)

    def test_radial_mesh(self):
        d, out, g = self.mesh_only('radial', read(os.path.join(TOP, 'examples', 'radial.in')))
        self.assertIn('cells: radial', out)
        vols = mesh_volumes(os.path.join(d, 'MESH'))
        self.assertEqual(g.GetNumberOfCells(), len(vols))
        got = []
        for i in range(g.GetNumberOfCells()):
            self.assertEqual(g.GetCellType(i), vtk.VTK_QUAD)
            x0, x1, y0, y1, z0, z1 = g.GetCell(i).GetBounds()
            self.assertEqual((y0, y1), (0.0, 0.0))
            got.append(math.pi * (x1 ** 2 - x0 ** 2) * (z1 - z0))
        np.testing.assert_allclose(got, vols, rtol=2e-3)
        self.assertAlmostEqual(g.GetBounds()[0], 0.1, places=6)
        self.assertAlmostEqual(g.GetBounds()[1], 1000.0, places=3)
        self.assertAlmostEqual(g.GetBounds()[4], -20.0, places=6)

    def test_the_mesh_the_run_used(self):
        """With MESH and MINC in the folder, the one whose names the run's
        files print is shown."""
        d = scratch('view-which-mesh')
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'minc.in')), d), 0)
        os.remove(os.path.join(d, 'report.out'))
        golden = read(os.path.join(GOLDEN, 'wrifi_small.save'))
        for names, kind, mesh in (([' 11 1', '211 1', '311 1'], 'points', 'MINC'),
                                  (['A11 1', 'A21 1', 'A12 1'], 'rectilinear', 'MESH')):
            with self.subTest(mesh=mesh):
                save = golden
                for old, new in zip(['ELM 1', 'ELM 2', 'ELM 3'], names):
                    save = save.replace(old, new)
                write(os.path.join(d, 'SAVE'), save)
                rc, out, err = view(d)
                self.assertEqual(rc, 0, err)
                self.assertIn('cells: ' + kind, out)
                self.assertNotIn('SAVE:', out)
                g = vtu(pvd_entries(os.path.join(d, 'view', 'elements.pvd'))[0][1])
                p = mesh_names(os.path.join(d, mesh)).index(names[1])
                self.assertEqual(cell_array(g, 'SAVE X1')[p], 0.2026500246914E+06)

    def test_minc_mesh_is_points(self):
        d, out, g = self.mesh_only('minc', read(os.path.join(TOP, 'examples', 'minc.in')))
        self.assertIn('cells: points', out)
        self.assertIn('flow simulation was bypassed', out)
        n = len(mesh_names(os.path.join(d, 'MINC')))
        self.assertEqual(g.GetNumberOfCells(), n)
        self.assertTrue(all(g.GetCellType(i) == vtk.VTK_VERTEX for i in range(n)))
        np.testing.assert_array_equal(cell_array(g, 'VOLUME (M**3)'), mesh_volumes(os.path.join(d, 'MINC')))


class Maps(unittest.TestCase):
    """Maps and profiles put every element's value where its centre lies."""

    def test_values_sit_at_the_element_centres(self):
        from qxview import geometry
        from qxview.meshfile import read_mesh
        radial = read(os.path.join(TOP, 'examples', 'radial.in'))
        for name, deck, kind in (('map-xz', XYZ_2D, 'maps'), ('map-rz', radial, 'maps'), ('map-z', XYZ_1D, 'profiles')):
            with self.subTest(mesh=name):
                d = scratch('view-' + name)
                self.assertEqual(run_deck(deck, d), 0)
                mesh = read_mesh(os.path.join(d, 'MESH'))
                geo = geometry.build(mesh)
                n = len(mesh.elements)
                fields = {key: np.arange(n, dtype=float) * (q + 1) + 0.5 for q, (key, _) in enumerate(plots.FIELD_LABELS)}
                centres = np.array([[e.x, e.y, e.z] for e in mesh.elements])
                if kind == 'profiles':
                    self.assertEqual(geo.dims, (2,))
                    fig = plots.profile_figure(geo, [(3.0e7, fields)], centres[:, 2], 2)
                    for q, ax in enumerate(fig.qx_axes):
                        # a depth profile: values along x, depth upright
                        v, z = ax.lines[0].get_xdata(), ax.lines[0].get_ydata()
                        self.assertEqual(ax.get_ylabel(), 'z (m)')
                        for e in range(n):
                            self.assertEqual(v[list(z).index(centres[e, 2])], fields[plots.FIELD_LABELS[q][0]][e])
                    self.assertEqual(legend_texts(fig), ['t = 347.2 days'])
                    continue
                self.assertEqual(len(geo.dims), 2)
                fig = plots.map_figure(geo, fields, 3.0e9, geo.dims)
                self.assertIn('years', fig._suptitle.get_text())
                a, b = geo.dims
                for q, ax in enumerate(fig.qx_axes):
                    qm = ax.collections[0]
                    xy = qm.get_coordinates()
                    xe, ye = xy[0, :, 0], xy[:, 0, 1]
                    vals = qm.get_array().reshape(len(ye) - 1, len(xe) - 1)
                    for e in range(n):
                        col = int(np.searchsorted(xe, centres[e, a])) - 1
                        row = int(np.searchsorted(ye, centres[e, b])) - 1
                        self.assertEqual(vals[row, col], fields[plots.FIELD_LABELS[q][0]][e])
                    self.assertRegex(ax.get_xlabel(), UNIT)
                    self.assertRegex(ax.get_ylabel(), UNIT)
                if name == 'map-rz':
                    self.assertEqual(fig.qx_axes[0].get_xscale(), 'log')
                    self.assertEqual(fig.qx_axes[0].get_xlabel(), 'Radius r (m)')


class IncompleteRuns(unittest.TestCase):
    """Folders of runs that stopped early or lack files: what can be made,
    one line per missing part, status 0, never a traceback."""

    def check(self, d, expect, unexpected=(), status=0):
        rc, out, err = view(d)
        self.assertEqual(rc, status, err)
        if status:
            self.assertIn('view: nothing to show', err)
        self.assertNotIn('Traceback', err + out)
        for text in expect:
            self.assertIn(text, out)
        for text in unexpected:
            self.assertNotIn(text, out)
        return out

    def test_report_cut_off_in_the_element_table(self):
        d = scratch('view-cut')
        # cut after the row of ELM 1 of the second print time
        report = small_run(d, cut=lambda r: r.index(' ELM 1     1 0.12345E+06') + 60, save=False)
        out = self.check(d, ['view: missing: report cut off in the element table of print time 2',
                             '3 of 4 elements without values', 'view: missing: SAVE is missing'])
        entries = pvd_entries(os.path.join(d, 'view', 'elements.pvd'))
        self.assertEqual([t for t, _ in entries], print_times(report))
        g = vtu(entries[1][1])
        self.assertEqual(cell_array(g, 'P (PA)')[0], 1.2345e5)
        self.assertTrue(np.all(np.isnan(cell_array(g, 'P (PA)')[1:])))
        self.assertIn('profiles.png', out)

    def test_report_cut_off_in_the_middle_of_a_row(self):
        d = scratch('view-cut-row')
        small_run(d, cut=lambda r: r.index(' ELM 2     2 0.12200E+06', r.index('0.160000E+02 DAYS')) + 40)
        self.check(d, ['report cut off in the element table of print time 2'])
        g = vtu(pvd_entries(os.path.join(d, 'view', 'elements.pvd'))[1][1])
        self.assertEqual(cell_array(g, 'T (DEG-C)')[1], 40.5)
        self.assertTrue(math.isnan(cell_array(g, 'XRN2(LIQ)')[1]))

    def test_iteration_printouts_keep_the_converged_one(self):
        d = scratch('view-iterations')
        report = small_run(d)
        k = report.index('OUTPUT DATA AFTER (  13,  2)')
        k = report.rindex('\n', 0, k)
        second = report[k:]
        iterate = second.replace(')-2-TIME STEPS', ')-1-TIME STEPS').replace(' ELM 1     1 0.12345E+06', ' ELM 1     1 0.99999E+06')
        write(os.path.join(d, 'report.out'), report[:k] + iterate + second + iterate.replace('(  13,  2)', '(  13,  3)'))
        self.check(d, [], ['missing'])
        entries = pvd_entries(os.path.join(d, 'view', 'elements.pvd'))
        self.assertEqual([t for t, _ in entries], [1.296e6, 1.3824e6])
        self.assertEqual(cell_array(vtu(entries[1][1]), 'P (PA)')[0], 1.2345e5)

    def test_folder_without_time_series(self):
        d = scratch('view-noseries')
        small_run(d, series=False)
        # series the deck did not name are no missing parts
        out = self.check(d, [], ['FOFT', 'COFT', 'GOFT'])
        self.assertFalse(os.path.exists(os.path.join(d, 'view', 'series_foft.png')))
        self.assertTrue(os.path.exists(os.path.join(d, 'view', 'steps.png')))
        self.assertIn('elements.pvd', out)

    def test_folders_with_little_or_nothing(self):
        cases = [
            ('empty', {}, ['report', 'is missing', 'MESH and MINC are missing', 'SAVE is missing']),
            ('mesh-only', {'MESH': fixture_mesh()}, ['no print times and no SAVE']),
            ('banner-only', {'MESH': fixture_mesh(), 'report.out': ' banner\n'},
             ['has no printout of results', 'has no time-step lines']),
            ('cut-mesh', {'MESH': fixture_mesh()[:150]}, ['ends inside its element records']),
            ('garbage', {'MESH': 'ELEME\n\x00\x01garbage' * 3, 'report.out': '\f@@@\n OUTPUT DATA AFTER (\n',
                         'FOFT': ' , , ,\n1 , x\n', 'SAVE': 'INCON\nELM 1     \n'},
             ['FOFT holds no complete record', 'ends before its restart record']),
            ('empty-files', {n: '' for n in ('MESH', 'report.out', 'SAVE', 'FOFT', 'COFT', 'GOFT')},
             ['MESH and MINC are missing or empty', 'SAVE is empty', 'FOFT is empty']),
        ]
        nothing = ('empty', 'empty-files')   # no file to write: status 1
        for name, files, expect in cases:
            with self.subTest(folder=name):
                d = scratch('view-' + name)
                for f, text in files.items():
                    write(os.path.join(d, f), text)
                self.check(d, expect, status=1 if name in nothing else 0)

    def test_report_given_as_argument_and_usage(self):
        d = scratch('view-arg')
        small_run(d)
        os.rename(os.path.join(d, 'report.out'), os.path.join(d, 'other.txt'))
        rc, out, err = view(d, os.path.join(d, 'other.txt'))
        self.assertEqual(rc, 0, err)
        self.assertNotIn('missing: report', out)
        self.assertEqual(len(pvd_entries(os.path.join(d, 'view', 'elements.pvd'))), 2)
        self.assertEqual(view(os.path.join(d, 'no-such-folder'))[0], 2)
        p = subprocess.run([VIEW], capture_output=True, text=True)
        self.assertEqual(p.returncode, 2)
        self.assertIn('usage', p.stderr)

    def test_internal_error_is_one_line(self):
        d = scratch('view-internal')
        old = qmain.run

        def broken(*a, **k):
            raise KeyError('boom')
        qmain.run = broken
        try:
            import contextlib
            import io
            err = io.StringIO()
            os.environ.pop('QXVIEW_DEBUG', None)
            with contextlib.redirect_stderr(err):
                self.assertEqual(qmain.main([d]), 3)
            self.assertIn('view: internal error: KeyError', err.getvalue())
            self.assertEqual(len(err.getvalue().splitlines()), 1)
        finally:
            qmain.run = old


class CutFiles(unittest.TestCase):
    """Every file of a real run cut off at several places: the tool still
    writes what it can, names what is missing, and raises nothing."""

    def test_cut_anywhere(self):
        import contextlib
        import io
        src = scratch('view-cut-source')
        self.assertEqual(run_deck(read(RunChecks.deck), src), 0)
        cases = {'report.out': (0.3, 0.8, 0.97), 'MESH': (0.5, 0.97), 'SAVE': (0.6,), 'FOFT': (0.55,), 'GOFT': (0.05, 0.97)}
        for name, fractions in cases.items():
            text = read(os.path.join(src, name))
            for frac in fractions:
                with self.subTest(file=name, at=frac):
                    d = scratch('view-cut-file')
                    for f in ('report.out', 'MESH', 'SAVE', 'FOFT', 'COFT', 'GOFT', 'GENER'):
                        shutil.copy(os.path.join(src, f), d)
                    write(os.path.join(d, name), text[:int(frac * len(text))])
                    out = io.StringIO()
                    r = qmain.run(d, debug=True, stream=out)
                    self.assertTrue(r.missing, out.getvalue())
                    self.assertIn('view: missing: ', out.getvalue())
                    if name != 'MESH':
                        self.assertTrue(os.path.isfile(os.path.join(d, 'view', 'elements.pvd')))


class Parsers(unittest.TestCase):
    def test_golden_report_tables(self):
        rep = read_report(os.path.join(GOLDEN, 'out_small.report'))
        self.assertEqual(len(rep.prints), 1)
        pt = rep.prints[0]
        self.assertEqual((pt.time, pt.kcyc, pt.iter, pt.kon), (1.296e6, 12, 3, 2))
        cases = [('element', 10, 4, 'DL (KG/M**3)'), ('primary', 10, 4, 'VIS(LIQ.)'),
                 ('connection', 8, 3, 'FLOH/FLOF (J/KG)'), ('diffusion', 10, 3, 'DIFFUSION PHASE 1 COMP 5 (KG/S)'),
                 ('source', 5, 5, 'GENERATION RATE (KG/S) OR (W)')]
        for kind, ncol, nrow, column in cases:
            with self.subTest(table=kind):
                t = pt.tables[kind]
                self.assertEqual((len(t.columns), len(t.rows)), (ncol, nrow))
                self.assertIn(column, t.columns)
                self.assertTrue(t.closed)
        src = pt.tables['source'].rows
        self.assertEqual(src[0][0], ('ELM 1', 'INJ 1'))
        self.assertTrue(math.isnan(src[0][2][2]))   # an injector prints no FF columns
        self.assertEqual(src[2][2][4], 1.5e5)

    def test_diffusion_columns_per_phase_and_in_total(self):
        from qxview.report import _diffusion_columns
        cases = [('               -1-  -1-    -1-  -2-    -2-  -5- ',
                  ['DIFFUSION PHASE 1 COMP 1 (KG/S)', 'DIFFUSION PHASE 1 COMP 2 (KG/S)', 'DIFFUSION PHASE 2 COMP 5 (KG/S)']),
                 ('               all  -1-    all  -4- ', ['DIFFUSION COMP 1 (KG/S)', 'DIFFUSION COMP 4 (KG/S)'])]
        for labels, names in cases:
            self.assertEqual(_diffusion_columns(labels), names)

    def test_long_series_records_continue_on_further_lines(self):
        d = scratch('view-series')
        group = ' , %5d , 0.1000E+01 , 0.2000E+01 , 0.3000E+01 , 0.4000E+01 , 0.5000E+01'
        rec = '    1 , 0.100000E+01' + ''.join(group % n for n in range(1, 101)) + ' , \n'
        rec += ''.join(group % n for n in range(101, 121)) + ' , \n'
        write(os.path.join(d, 'GOFT'), rec + rec.replace('0.100000E+01', '0.200000E+01', 1))
        s = read_series('GOFT', os.path.join(d, 'GOFT'))
        self.assertEqual(len(s.values), 120)
        self.assertEqual(s.labels[100], 101)
        np.testing.assert_array_equal(s.times, [1.0, 2.0])
        self.assertEqual(s.problems, [])


class Collect(qmain.Run):
    """A view that keeps its figures instead of writing them."""

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.figs = {}

    def _plot(self, name, builder, *args):
        self.figs[name] = builder(*args)


def example_view(deck):
    d = scratch('view-plots-' + deck)
    assert run_deck(read(os.path.join(TOP, 'examples', deck + '.in')), d) == 0, deck
    r = Collect(d, debug=True)
    r.read()
    r.write_plots()
    return r


def legend_texts(fig):
    """The entries of the one legend of a figure, wherever it stands."""
    legends = [ax.get_legend() for ax in fig.axes if ax.get_legend() is not None]
    assert len(legends) == 1, len(legends)
    return [t.get_text() for t in legends[0].get_texts()]


def titles(fig):
    return [ax.get_title() for ax in fig.qx_axes]


def tick_boxes(fig):
    """Window extents of every visible, non-empty tick label of the data
    panels, with the panel and axis they belong to."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    out = []
    for k, ax in enumerate(fig.qx_axes):
        for name, axis in (('x', ax.xaxis), ('y', ax.yaxis)):
            lo, hi = sorted(axis.get_view_interval())
            tol = 1e-9 * max(abs(lo), abs(hi), 1e-300)
            for tick in axis.get_major_ticks() + axis.get_minor_ticks():
                t = tick.label1
                # ticks outside the panel are not drawn
                if lo - tol <= tick.get_loc() <= hi + tol and t.get_visible() and t.get_text().strip():
                    out.append(((k, name), t.get_text(), t.get_window_extent(renderer)))
    return out


class Plots(unittest.TestCase):
    """One test per kind of plot, on the example decks: the data shown,
    the labels, a sane range, and tick labels that do not run into each
    other."""

    @classmethod
    def setUpClass(cls):
        cls.v = {deck: example_view(deck) for deck in ('theis', 'section', 'gas_injection', 'fractured', 'column')}

    def test_no_tick_labels_collide(self):
        for deck, r in self.v.items():
            for name, fig in r.figs.items():
                with self.subTest(deck=deck, plot=name):
                    boxes = tick_boxes(fig)
                    self.assertTrue(boxes)
                    for i in range(len(boxes)):
                        for j in range(i + 1, len(boxes)):
                            (wa, ta, a), (wb, tb, b) = boxes[i], boxes[j]
                            self.assertFalse(a.overlaps(b), '%s %r and %s %r overlap' % (wa, ta, wb, tb))

    def test_well_test_shows_the_drawdown_against_log_time(self):
        fig = self.v['theis'].figs['series_foft.png']
        self.assertIn('well test', fig._suptitle.get_text())
        ax = fig.qx_axes[0]
        self.assertEqual(ax.get_ylabel(), 'Drawdown P0 - P (Pa)')
        self.assertEqual(ax.get_xscale(), 'log')
        t, s = ax.lines[0].get_xdata(), ax.lines[0].get_ydata()   # the well block A1  1
        self.assertEqual(ax.get_legend().get_texts()[0].get_text(), 'A1  1')
        self.assertTrue(np.all(s > 0) and np.all(np.diff(s) >= -1.0), 'drawdown grows')
        # late times: a straight line in log time, q mu ln(10) / (4 pi k H rho) per decade
        slope = np.interp(1.0e5, t, s) - np.interp(1.0e4, t, s)
        self.assertAlmostEqual(slope / 9.2e4, 1.0, delta=0.1)
        # brine and radionuclide panels would be all zero; the temperature never changes
        self.assertEqual(titles(fig), ['Drawdown P0 - P'])
        self.assertIn('Temperature 20 °C', ' '.join(t.get_text() for t in fig.texts))

    def test_series_of_other_runs_use_linear_time(self):
        fig = self.v['section'].figs['series_foft.png']
        self.assertNotIn('well test', fig._suptitle.get_text())
        self.assertTrue(all(ax.get_xscale() == 'linear' for ax in fig.qx_axes))
        self.assertEqual(fig.qx_axes[0].get_ylabel(), 'Pressure (Pa)')

    def test_sources_have_a_scale_per_quantity(self):
        fig = self.v['section'].figs['series_goft.png']
        panels = dict(zip(titles(fig), fig.qx_axes))
        water, rn1 = panels['Rate of water (MASS)'], panels['Rate of RN1 (COM3)']
        self.assertEqual(rn1.get_ylabel(), 'Rate of RN1 (COM3) (kg/s)')
        lo, hi = rn1.get_ylim()
        self.assertTrue(lo < 1.0e-7 < hi and hi - lo < 1.0e-6, (lo, hi))
        lo, hi = water.get_ylim()
        self.assertTrue(lo < -0.01 and 0.01 < hi and hi - lo < 0.1, (lo, hi))
        self.assertEqual(sorted(t.get_text() for t in water.get_legend().get_texts()),
                         ['A11 1 (inj 1)', 'A5110 (pro 1)'])

    def test_profiles_overlay_the_print_times(self):
        fig = self.v['gas_injection'].figs['profiles.png']
        self.assertEqual(titles(fig), ['Pressure', 'Gas saturation'])
        for ax in fig.qx_axes:
            self.assertEqual(len(ax.lines), 3)
            self.assertEqual(len({tuple(l.get_color()) for l in ax.lines}), 3, 'one colour per time')
        self.assertEqual(legend_texts(fig), ['t = 1 day', 't = 5 days', 't = 20 days'])
        sg = np.concatenate([l.get_ydata() for l in fig.qx_axes[1].lines])
        self.assertTrue(0 <= sg.min() and 0 < sg.max() < 1)
        self.assertIn('Temperature 20 °C', ' '.join(t.get_text() for t in fig.texts))

    def test_profiles_of_a_column_without_coordinates(self):
        # the elements are placed along their chain of vertical connections
        fig = self.v['column'].figs['profiles.png']
        ax = fig.qx_axes[0]
        self.assertEqual((ax.get_title(), ax.get_ylabel()), ('Pressure', 'z (m)'))
        p, z = ax.lines[-1].get_xdata(), ax.lines[-1].get_ydata()
        np.testing.assert_array_equal(z, [-3.0, -2.0, -1.0, 0.0])
        np.testing.assert_allclose(np.diff(p), -9.79e3, rtol=0.01)   # hydrostatic, boundary at the bottom
        self.assertEqual(len(ax.lines), 10)
        # ten print times: the legend names six of them, the first and the last among them
        texts = legend_texts(fig)
        self.assertEqual((len(texts), texts[0], texts[-1]), (6, 't = 100 s', 't = 1000 s'))

    def test_maps_at_every_print_time_share_sane_colour_scales(self):
        figs = [self.v['section'].figs['maps_%02d.png' % k] for k in (1, 2, 3)]
        self.assertEqual(['maps_01.png', 'maps_02.png', 'maps_03.png'],
                         sorted(n for n in self.v['section'].figs if n.startswith('maps')))
        for fig in figs:
            panels = dict(zip(titles(fig), fig.qx_axes))
            kind, norm = panels['Gas saturation'].qx_colour
            self.assertEqual(kind, 'constant')   # no gas anywhere: one colour, labelled 0
            cb = panels['Gas saturation'].collections[0].colorbar
            self.assertEqual([t.get_text() for t in cb.ax.get_yticklabels()], ['0'])
            kind, norm = panels['RN1 mass fraction in liquid'].qx_colour
            self.assertEqual(kind, 'log')
            self.assertLessEqual(norm.vmax / norm.vmin, 1.0001e4)
            self.assertAlmostEqual(norm.vmax, 3.1e-6, delta=1.0e-6)
        # the same colour means the same value at every time
        scales = {(fig.qx_axes[3].qx_colour[1].vmin, fig.qx_axes[3].qx_colour[1].vmax) for fig in figs}
        self.assertEqual(len(scales), 1)
        self.assertIn('347.2 days', figs[-1]._suptitle.get_text())

    def test_minc_shells_side_by_side(self):
        names = sorted(n for n in self.v['fractured'].figs if n.startswith('minc_'))
        self.assertEqual(names, ['minc_01.png', 'minc_02.png', 'minc_03.png'])
        fig = self.v['fractured'].figs[names[-1]]
        self.assertEqual(titles(fig), ['Temperature', 'Pressure'])
        temp, pres = fig.qx_axes
        self.assertEqual(temp.get_xlabel(), 'Distance from the fractures (m)')
        self.assertEqual(len(temp.lines), 10)   # ten primary blocks
        for line in temp.lines:
            x, y = line.get_xdata(), line.get_ydata()
            self.assertEqual(len(x), 4)         # the fractures and three matrix shells
            self.assertEqual(x[0], 0.0)
            self.assertTrue(np.all(np.diff(x) > 0) and x[-1] < 2.5)   # within half the spacing of 5 m
            self.assertTrue(np.all((19 < y) & (y <= 150)))
        # the injection block: cold fractures, warmer matrix inside
        x, y = temp.lines[0].get_xdata(), temp.lines[0].get_ydata()
        self.assertLess(y[0], y[-1])
        self.assertTrue(all(4.0e6 < v < 6.0e6 for l in pres.lines for v in l.get_ydata()))


class Freshness(unittest.TestCase):
    """Only the files of the run pointed at are shown; the view folder
    starts empty; a folder without anything to show is an error."""

    def test_series_older_than_the_run_are_not_plotted(self):
        d = scratch('view-stale')
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'section.in')), d), 0)
        old = os.path.getmtime(os.path.join(d, 'report.out')) - 3600
        os.utime(os.path.join(d, 'COFT'), (old, old))
        rc, out, err = view(d)
        self.assertEqual(rc, 0, err)
        lines = [l for l in out.splitlines() if 'not plotted' in l]
        self.assertEqual(lines, ['view: note: not written by the run of report.out, not plotted: COFT (older than the run)'])
        made = os.listdir(os.path.join(d, 'view'))
        self.assertIn('series_foft.png', made)
        self.assertNotIn('series_coft.png', made)

    def test_series_of_a_deck_that_named_none(self):
        d = scratch('view-foreign')
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'heat1d.in')), d), 0)
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'column.in')), d), 0)
        rc, out, err = view(d)
        self.assertEqual(rc, 0, err)
        self.assertIn('not plotted: FOFT (the deck named no time series)', out)
        self.assertNotIn('series_foft.png', os.listdir(os.path.join(d, 'view')))

    def test_series_of_another_run_end_elsewhere(self):
        d = scratch('view-other-end')
        self.assertEqual(run_deck(read(os.path.join(TOP, 'examples', 'section.in')), d), 0)
        foft = read(os.path.join(d, 'FOFT'))
        shorter = read(os.path.join(TOP, 'examples', 'section.in')).replace('      3.e7      1.e4', '      2.e7      1.e4')
        self.assertEqual(run_deck(shorter.replace('\nFOFT ', '\nFOFX '), d), 0)
        write(os.path.join(d, 'FOFT'), foft)   # as fresh as the run, but from the earlier one
        rc, out, err = view(d)
        self.assertIn('FOFT (it ends at t = 347.2 days, the run at t = 231.5 days)', out)

    def test_view_folder_is_cleared_first(self):
        d = scratch('view-clear')
        small_run(d)
        os.makedirs(os.path.join(d, 'view'))
        for name in ('maps_09.png', 'elements_0042.vtu', 'old.pvd', 'notes.txt'):
            write(os.path.join(d, 'view', name), 'x')
        rc, out, err = view(d)
        self.assertEqual(rc, 0, err)
        made = set(os.listdir(os.path.join(d, 'view')))
        self.assertFalse(made & {'maps_09.png', 'elements_0042.vtu', 'old.pvd'})
        self.assertIn('notes.txt', made)   # not a file of the view
        self.assertIn('elements.pvd', made)

    def test_nothing_to_show_is_an_error(self):
        d = scratch('view-nothing')
        write(os.path.join(d, 'report.out'), '')
        rc, out, err = view(d)
        self.assertEqual(rc, 1)
        self.assertIn('view: nothing to show in', err)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit('usage: test_view.py QUORAX_BINARY VIEW_FIXTURE_BINARY')
    QUORAX = os.path.abspath(sys.argv.pop(1))
    FIXTURE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
