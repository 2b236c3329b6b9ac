#!/usr/bin/env bash
# ./view.sh RUNDIR [REPORT]: ParaView files and PNG plots of a run folder,
# written to RUNDIR/view/ (REPORT defaults to RUNDIR/report.out).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
if ! /usr/bin/python3 -c 'import meshio, numpy, matplotlib' 2> /dev/null; then
  "$top/scripts/deps.sh" view
fi
PYTHONPATH="$top/tools${PYTHONPATH:+:$PYTHONPATH}" exec /usr/bin/python3 -m qxview "$@"
