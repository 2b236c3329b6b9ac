#!/usr/bin/env bash
# ./run.sh DECK [DIR]: installs what is missing, builds, and runs the
# simulator on DECK in working directory DIR (default runs/<deck name>).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: ./run.sh DECK [DIR]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")" && pwd)
deck=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$deck" ] || { echo "no such deck: $1" >&2; exit 2; }
"$top/scripts/deps.sh"
"$top/scripts/build.sh" build > "$top/build.log" 2>&1 || { tail -50 "$top/build.log"; exit 1; }
name=$(basename "$deck"); name=${name%.*}
dir=${2:-$top/runs/$name}
mkdir -p "$dir"
cd "$dir"
status=0
# files of an earlier run in DIR are not reported as this run's
stamp=$(mktemp "$dir/.run-start.XXXXXX")
trap 'rm -f "$stamp"' EXIT
# the progress of the time steps shows on the terminal (standard error)
"$top/build/quorax" < "$deck" > report.out || status=$?
echo "report: $dir/report.out (exit status $status)"
written() { [ -s "$1" ] && [ "$1" -nt "$stamp" ]; }
if written SAVE; then echo "restart file: $dir/SAVE (copy it to INCON to continue the run)"; fi
for f in FOFT COFT GOFT; do
  if written "$f"; then echo "time series: $dir/$f"; fi
done
exit $status
