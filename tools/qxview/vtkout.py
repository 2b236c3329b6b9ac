"""ParaView files: one .vtu per print time (meshio) and .pvd collections."""
import os
import xml.etree.ElementTree as ET

import meshio
import numpy as np


def write_cells(path, geometry, cell_data):
    """Writes the cells of `geometry` with per-element arrays (element order;
    vectors as (nelements, 3))."""
    blocks = geometry.blocks
    sizes = [len(conn) for _, conn in blocks]
    bounds = np.cumsum([0] + sizes)
    data = {}
    for name, arr in cell_data.items():
        arr = np.asarray(arr, dtype=float)
        data[name] = [arr[bounds[q]:bounds[q + 1]] for q in range(len(blocks))]
    mesh = meshio.Mesh(geometry.points, [(t, np.asarray(c, dtype=np.int64)) for t, c in blocks], cell_data=data)
    meshio.write(path, mesh, file_format='vtu')


def write_lines(path, centres, pairs, cell_data):
    """Connection lines between element centres, one cell per connection."""
    conn = np.asarray(pairs, dtype=np.int64).reshape(-1, 2)
    data = {name: [np.asarray(arr, dtype=float)] for name, arr in cell_data.items()}
    mesh = meshio.Mesh(np.asarray(centres, dtype=float), [('line', conn)], cell_data=data)
    meshio.write(path, mesh, file_format='vtu')


def write_pvd(path, entries):
    """entries: [(time in seconds, file name relative to the .pvd)]."""
    root = ET.Element('VTKFile', type='Collection', version='0.1', byte_order='LittleEndian')
    coll = ET.SubElement(root, 'Collection')
    for t, name in entries:
        ET.SubElement(coll, 'DataSet', timestep=repr(float(t)), group='', part='0', file=os.path.basename(name))
    ET.indent(root)
    ET.ElementTree(root).write(path, xml_declaration=True, encoding='utf-8')
