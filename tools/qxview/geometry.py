"""Cells for the elements of a mesh.

Rectilinear meshes (centres on a tensor grid, half-widths from the
connection distances) become hexahedra, or quadrilaterals when fewer than
three axes vary; radial meshes (one radial column per mesh-maker annulus,
layers in z) become annular cells drawn as quadrilaterals in the r-z plane
(x = r); everything else, and the elements that do not fit the grid, become
vertex cells at their centres.  A reconstruction is accepted only when the
cells reproduce every element volume.
"""
from dataclasses import dataclass, field

import numpy as np

# Volumes and distances are printed with four significant digits.
VOLUME_TOLERANCE = 1.0e-2
PI_MESH = 3.14159265  # the mesh maker's value of pi

AXES = 'xyz'


@dataclass
class Geometry:
    kind: str                  # 'rectilinear', 'radial' or 'points'
    points: np.ndarray         # (npoints, 3)
    blocks: list               # [(meshio cell type, connectivity array)], element order
    nstructured: int           # elements 0..nstructured-1 are in the first block
    dims: tuple = ()           # varying axes (0 x / radius, 1 y, 2 z)
    edges: dict = field(default_factory=dict)    # axis -> cell edges (ascending)
    ijk: np.ndarray = None     # (nstructured, 3) grid indices of the structured elements
    thickness: np.ndarray = None  # width along the collapsed axis of quadrilateral cells
    centres: np.ndarray = None    # (nelements, 3) element coordinates from the mesh file
    plane: tuple = ()             # the two axes of quadrilateral cells

    def cell_volumes(self):
        """Volumes of the structured cells computed from the cell geometry."""
        if self.kind == 'points':
            return np.zeros(0)
        w = [np.diff(self.edges[a]) for a in range(3)]
        i, j, k = self.ijk[:, 0], self.ijk[:, 1], self.ijk[:, 2]
        if self.kind == 'radial':
            r = self.edges[0]
            return PI_MESH * (r[i + 1] ** 2 - r[i] ** 2) * w[2][k]
        return w[0][i] * w[1][j] * w[2][k]


def _tensor_indices(coords):
    """Grid indices (n, 3) when the centres form a complete tensor grid."""
    uniq = [np.unique(coords[:, a]) for a in range(3)]
    if int(np.prod([len(u) for u in uniq])) != len(coords):
        return None, None
    ijk = np.stack([np.searchsorted(uniq[a], coords[:, a]) for a in range(3)], axis=1)
    keys = {tuple(r) for r in ijk}
    if len(keys) != len(coords):
        return None, None
    return uniq, ijk


def _half_widths(elements, connections, index, ijk, nvals):
    """Half-widths per axis and grid index from the connection distances of
    neighbours that differ along exactly one axis."""
    got = [[[] for _ in range(n)] for n in nvals]
    for c in connections:
        a, b = index.get(c.name1), index.get(c.name2)
        if a is None or b is None:
            continue
        d = ijk[b] - ijk[a]
        nz = np.nonzero(d)[0]
        if len(nz) != 1 or abs(d[nz[0]]) != 1:
            continue
        ax = nz[0]
        if c.del1 > 0:
            got[ax][ijk[a][ax]].append(c.del1)
        if c.del2 > 0:
            got[ax][ijk[b][ax]].append(c.del2)
    return [[float(np.median(v)) if v else None for v in axis] for axis in got]


def _edges(centres, half):
    """Cell edges from centres and half-widths: interfaces halfway between
    the two estimates of the neighbours, outer edges from the end cells."""
    n = len(centres)
    e = np.empty(n + 1)
    e[0] = centres[0] - half[0]
    e[n] = centres[-1] + half[-1]
    for i in range(1, n):
        e[i] = 0.5 * ((centres[i - 1] + half[i - 1]) + (centres[i] - half[i]))
    if np.any(np.diff(e) <= 0):
        return None
    return e


def _volumes_match(expected, got):
    expected = np.asarray(expected)
    return bool(np.all(np.abs(got - expected) <= VOLUME_TOLERANCE * np.abs(expected)))


def rectilinear(elements, connections):
    coords = np.array([[e.x, e.y, e.z] for e in elements], dtype=float)
    if len(coords) == 0 or not np.all(np.isfinite(coords)):
        return None
    uniq, ijk = _tensor_indices(coords)
    if uniq is None:
        return None
    nvals = [len(u) for u in uniq]
    index = {e.name: i for i, e in enumerate(elements)}
    if len(index) != len(elements):
        return None
    half = _half_widths(elements, connections, index, ijk, nvals)
    vol = np.array([e.volume for e in elements])
    unknown = []
    for a in range(3):
        if nvals[a] == 1 and half[a][0] is None:
            # the mesh maker puts the first centre half a width from 0
            c = abs(uniq[a][0])
            if c > 0:
                half[a][0] = c
            else:
                unknown.append(a)
        if nvals[a] > 1 and any(h is None for h in half[a]):
            return None
    if len(unknown) > 1:
        return None
    if unknown:
        a = unknown[0]
        others = [2.0 * half[b][ijk[0][b]] for b in range(3) if b != a]
        half[a][0] = 0.5 * vol[0] / (others[0] * others[1])
    edges = {}
    for a in range(3):
        e = _edges(uniq[a], half[a])
        if e is None:
            return None
        edges[a] = e
    dims = tuple(a for a in range(3) if nvals[a] > 1)
    geo = Geometry(kind='rectilinear', points=None, blocks=[], nstructured=len(elements),
                   dims=dims, edges=edges, ijk=ijk, centres=coords)
    if not _volumes_match(vol, geo.cell_volumes()):
        return None
    if len(dims) == 3 or len(dims) == 0:
        _hexahedra(geo)
    else:
        plane = dims if len(dims) == 2 else ((dims[0], 2) if dims[0] != 2 else (0, 2))
        _quads(geo, plane)
    return geo


def _hexahedra(geo):
    ex, ey, ez = geo.edges[0], geo.edges[1], geo.edges[2]
    ny = len(ey)
    X, Y, Z = np.meshgrid(ex, ey, ez, indexing='ij')
    geo.points = np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)

    def p(i, j, k):
        return (i * ny + j) * len(ez) + k

    i, j, k = geo.ijk[:, 0], geo.ijk[:, 1], geo.ijk[:, 2]
    conn = np.stack([p(i, j, k), p(i + 1, j, k), p(i + 1, j + 1, k), p(i, j + 1, k),
                     p(i, j, k + 1), p(i + 1, j, k + 1), p(i + 1, j + 1, k + 1), p(i, j + 1, k + 1)], axis=1)
    geo.blocks = [('hexahedron', conn)]


def _quads(geo, plane):
    """Quadrilaterals in the plane of axes plane=(a, b); the third axis is
    collapsed onto its centre value (its width becomes the thickness)."""
    a, b = plane
    c = 3 - a - b
    ea, eb = geo.edges[a], geo.edges[b]
    nb = len(eb)
    A, B = np.meshgrid(ea, eb, indexing='ij')
    pts = np.zeros((A.size, 3))
    pts[:, a] = A.ravel()
    pts[:, b] = B.ravel()
    pts[:, c] = 0.5 * (geo.edges[c][0] + geo.edges[c][-1])
    geo.points = pts

    def p(i, j):
        return i * nb + j

    i, j = geo.ijk[:, a], geo.ijk[:, b]
    conn = np.stack([p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)], axis=1)
    geo.blocks = [('quad', conn)]
    geo.thickness = np.diff(geo.edges[c])[geo.ijk[:, c]]
    geo.plane = plane


def radial(elements, connections, header=None):
    """Annuli of the mesh maker's radial meshes: x is the nodal radius, z the
    layer centre, y unused."""
    coords = np.array([[e.x, e.y, e.z] for e in elements], dtype=float)
    if len(coords) == 0 or not np.all(np.isfinite(coords)):
        return None
    if np.any(coords[:, 1] != coords[0, 1]) or np.any(coords[:, 0] <= 0):
        return None
    uniq, ijk = _tensor_indices(coords)
    if uniq is None:
        return None
    nvals = [len(u) for u in uniq]
    index = {e.name: i for i, e in enumerate(elements)}
    if len(index) != len(elements):
        return None
    vol = np.array([e.volume for e in elements])
    half = _half_widths(elements, connections, index, ijk, nvals)
    nr, nlay = nvals[0], nvals[2]
    if nlay == 1 and half[2][0] is None:
        half[2][0] = abs(uniq[2][0])
    if any(h is None or h <= 0 for h in half[2]):
        return None
    ez = _edges(uniq[2], half[2])
    if ez is None:
        return None
    if header is not None and header[0] == nr:
        r_in, r_out = header[1], header[2]
    else:
        r_in = r_out = None
    if nr == 1 and r_in is None:
        # one annulus: its half-width from the volume of the first layer
        h = ez[ijk[0][2] + 1] - ez[ijk[0][2]]
        d = vol[0] / (h * 4.0 * PI_MESH * uniq[0][0])
        half[0][0] = d
    if any(h is None for h in half[0]):
        if nr == 1 and r_in is not None:
            half[0][0] = 0.5 * (r_out - r_in)
        else:
            return None
    er = _edges(uniq[0], half[0])
    if er is None:
        return None
    if r_in is not None:
        er[0], er[-1] = r_in, r_out
    if er[0] < 0:
        return None
    geo = Geometry(kind='radial', points=None, blocks=[], nstructured=len(elements),
                   dims=tuple(a for a in (0, 2) if nvals[a] > 1),
                   edges={0: er, 1: np.array([0.0, 1.0]), 2: ez}, ijk=ijk, centres=coords)
    if not _volumes_match(vol, geo.cell_volumes()):
        return None
    nb = len(ez)
    R, Z = np.meshgrid(er, ez, indexing='ij')
    geo.points = np.stack([R.ravel(), np.zeros(R.size), Z.ravel()], axis=1)
    i, k = ijk[:, 0], ijk[:, 2]
    conn = np.stack([i * nb + k, (i + 1) * nb + k, (i + 1) * nb + k + 1, i * nb + k + 1], axis=1)
    geo.blocks = [('quad', conn)]
    geo.plane = (0, 2)
    return geo


def points(elements, start=0):
    coords = np.array([[e.x, e.y, e.z] for e in elements], dtype=float).reshape(-1, 3)
    coords = np.nan_to_num(coords)
    return coords, np.arange(start, start + len(coords)).reshape(-1, 1)


def build(mesh):
    """The cells of a mesh: structured where the elements allow it (all of
    them, or the active ones before the first element of volume 0 or less),
    vertex cells for the rest."""
    els, cons = mesh.elements, mesh.connections
    header = mesh.radial_header()
    nactive = next((i for i, e in enumerate(els) if not e.volume > 0), len(els))
    candidates = [len(els)] + ([nactive] if 0 < nactive < len(els) else [])
    makers = [radial, rectilinear] if header else [rectilinear, radial]
    for n in candidates:
        for make in makers:
            geo = make(els[:n], cons, header) if make is radial else make(els[:n], cons)
            if geo is None:
                continue
            geo.centres = np.array([[e.x, e.y, e.z] for e in els], dtype=float).reshape(-1, 3)
            if n < len(els):
                pts, conn = points(els[n:], start=len(geo.points))
                geo.points = np.vstack([geo.points, pts])
                geo.blocks.append(('vertex', conn))
            return geo
    pts, conn = points(els)
    return Geometry(kind='points', points=pts, blocks=[('vertex', conn)], nstructured=0,
                    centres=pts.copy())


def point_layout(centres):
    """Varying axes of an unstructured set of centres: a tuple of axes when
    every centre is distinct and at most two axes vary, else None."""
    if len(centres) < 2:
        return None
    varying = tuple(a for a in range(3) if np.ptp(centres[:, a]) > 0)
    if not varying or len(varying) > 2:
        return None
    if len({tuple(r) for r in centres[:, list(varying)]}) != len(centres):
        return None
    return varying


def chain_positions(mesh):
    """Positions of the elements of a mesh without coordinates that is a
    single chain of connections (a column or a tube written by hand):
    (axis, positions) with the centres placed at the connection distances
    D1 + D2 along x (horizontal links) or down z (links with gravity cosine
    +-1, BETA = 1 when the second element lies below the first); None for
    any other mesh or when the links are both horizontal and vertical."""
    els = mesh.elements
    index = mesh.index_of()
    if len(els) < 2 or len(index) != len(els):
        return None
    links = {k: [] for k in range(len(els))}
    vertical = set()
    for c in mesh.connections:
        a, b = index.get(c.name1), index.get(c.name2)
        if a is None or b is None or a == b:
            return None
        step = c.del1 + c.del2
        if not (np.isfinite(step) and step > 0 and np.isfinite(c.beta)):
            return None
        vertical.add(abs(c.beta) > 0.999)
        links[a].append((b, step, c.beta))
        links[b].append((a, step, -c.beta))
    if len(vertical) != 1 or any(len(v) > 2 for v in links.values()):
        return None
    ends = [k for k, v in links.items() if len(v) == 1]
    if len(ends) != 2:
        return None
    down = vertical.pop()
    pos = np.full(len(els), np.nan)
    k, prev, pos[ends[0]] = ends[0], None, 0.0
    while True:
        nxt = [(n, s, beta) for n, s, beta in links[k] if n != prev]
        if not nxt:
            break
        n, s, beta = nxt[0]
        if np.isfinite(pos[n]):
            return None    # a ring, not a chain
        pos[n] = pos[k] - s * beta if down else pos[k] + s
        prev, k = k, n
    if not np.all(np.isfinite(pos)):
        return None        # elements off the chain
    if down:
        pos -= pos.max()   # the top of the column at z = 0
    return (2 if down else 0), pos
