"""Elements and connections of a MESH or MINC file."""
from dataclasses import dataclass, field as dcfield

from .numbers import fnum, field, fint


@dataclass
class Element:
    name: str
    material: str
    volume: float
    hxarea: float
    pmod: float
    x: float
    y: float
    z: float


@dataclass
class Connection:
    name1: str
    name2: str
    isot: int
    del1: float
    del2: float
    area: float
    beta: float


@dataclass
class Mesh:
    path: str
    header: str
    elements: list = dcfield(default_factory=list)
    connections: list = dcfield(default_factory=list)
    problems: list = dcfield(default_factory=list)

    def index_of(self):
        """Element name -> 0-based position (the first of equal names)."""
        out = {}
        for i, e in enumerate(self.elements):
            out.setdefault(e.name, i)
        return out

    def radial_header(self):
        """(NR, RAD(1), RAD(NR+1)) from the header of a radial mesh, else None."""
        h = self.header
        if not h.startswith('ELEME ---'):
            return None
        try:
            nr = int(h[10:15])
            return nr, float(h[30:40]), float(h[40:50])
        except ValueError:
            return None


def read_mesh(path):
    """Reads MESH/MINC; a cut-off file gives what was read plus a problem."""
    with open(path, encoding='latin-1') as f:
        lines = f.read().splitlines()
    mesh = Mesh(path=path, header=lines[0] if lines else '')
    i = 1
    ended = False
    while i < len(lines):
        line = lines[i]
        i += 1
        if field(line, 0, 5).strip() == '':
            ended = True
            break
        mesh.elements.append(Element(
            name=field(line, 0, 5), material=field(line, 15, 20),
            volume=fnum(field(line, 20, 30)), hxarea=fnum(field(line, 30, 40)),
            pmod=fnum(field(line, 40, 50)), x=fnum(field(line, 50, 60)),
            y=fnum(field(line, 60, 70)), z=fnum(field(line, 70, 80))))
    if not lines:
        mesh.problems.append('%s is empty' % path)
        return mesh
    if not ended:
        mesh.problems.append('%s ends inside its element records' % path)
        return mesh
    if i >= len(lines) or not lines[i].startswith('CONNE'):
        mesh.problems.append('%s has no connection section' % path)
        return mesh
    i += 1
    ended = False
    index_list = False
    while i < len(lines):
        line = lines[i]
        i += 1
        head = field(line, 0, 5)
        if head.strip() == '' or head.startswith('+'):
            ended = True
            index_list = head.startswith('+')
            break
        mesh.connections.append(Connection(
            name1=field(line, 0, 5), name2=field(line, 5, 10),
            isot=fint(field(line, 25, 30), 0), del1=fnum(field(line, 30, 40)),
            del2=fnum(field(line, 40, 50)), area=fnum(field(line, 50, 60)),
            beta=fnum(field(line, 60, 70))))
    if not ended:
        mesh.problems.append('%s ends inside its connection records' % path)
    elif index_list:
        # two element indices per connection, sixteen to a record
        count = sum(len(l.split()) for l in lines[i:])
        if count < 2 * len(mesh.connections):
            mesh.problems.append('%s: the index list after "+++" is cut off (%d of %d indices)'
                                 % (path, count, 2 * len(mesh.connections)))
    return mesh
