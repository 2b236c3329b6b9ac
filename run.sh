#!/usr/bin/env bash
# ./run.sh DECK [DIR]: installs what running needs when it is missing,
# builds the simulator and the property tool (not the tests or the
# benchmarks), and runs the simulator on DECK in working directory DIR
# (default runs/<deck name>).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: ./run.sh DECK [DIR]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")" && pwd)
deck=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$deck" ] || { echo "no such deck: $1" >&2; exit 2; }
"$top/scripts/deps.sh" run
build=$top/build
# A first configuration leaves the tests and benchmarks out (./test.sh
# turns them on); a build folder configured before keeps its options.
opts=()
[ -f "$build/CMakeCache.txt" ] || opts=(-DQX_TESTS=OFF -DQX_BENCH=OFF)
echo "run.sh: configuring $build" >&2
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${opts[@]}" > "$top/build.log" 2>&1 \
  || { tail -50 "$top/build.log" >&2; exit 1; }
echo "run.sh: building quorax and quorax-props (log: $top/build.log)" >&2
# one line per compiled file shows the progress
if ! cmake --build "$build" -j"$(nproc)" --target quorax quorax-props 2>&1 | tee -a "$top/build.log" | sed -un -E '/^\[ *[0-9]+%\] (Building|Linking)/p' >&2; then
  tail -50 "$top/build.log" >&2; exit 1
fi
name=$(basename "$deck"); name=${name%.*}
dir=${2:-$top/runs/$name}
mkdir -p "$dir"
cd "$dir"
status=0
# files of an earlier run in DIR are not reported as this run's
stamp=$(mktemp "$dir/.run-start.XXXXXX")
trap 'rm -f "$stamp"' EXIT
# the progress of the time steps shows on the terminal (standard error)
echo "run.sh: running $deck in $dir" >&2
"$top/build/quorax" < "$deck" > report.out || status=$?
echo "report: $dir/report.out (exit status $status)"
written() { [ -s "$1" ] && [ "$1" -nt "$stamp" ]; }
if written SAVE; then echo "restart file: $dir/SAVE (copy it to INCON to continue the run)"; fi
for f in FOFT COFT GOFT; do
  if written "$f"; then echo "time series: $dir/$f"; fi
done
exit $status
