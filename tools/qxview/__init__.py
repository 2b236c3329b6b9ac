"""Post-processing of a QUORAX run folder: ParaView time series and PNG plots.

Entry point: ``python3 -m qxview RUNDIR [REPORT]`` (``./view.sh`` at the top
of the source tree).  The modules:

- ``numbers``   fixed-field number parsing (E, D and three-digit exponents)
- ``meshfile``  elements and connections of MESH / MINC
- ``geometry``  cells for rectilinear, radial and other meshes
- ``report``    print times, tables and step lines of the report
- ``series``    FOFT, COFT and GOFT time series
- ``savefile``  the restart file SAVE
- ``vtkout``    the ParaView files (meshio .vtu, .pvd collections)
- ``plots``     the PNG figures (matplotlib, no pyplot state)
- ``main``      the command: reads what is there, writes what can be made
"""
