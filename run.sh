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
"$top/build/quorax" < "$deck" > report.out || status=$?
echo "report: $dir/report.out (exit status $status)"
exit $status
