#!/usr/bin/env bash
# Peer comparison: runs OPM Flow (`flow`, Debian libopm-simulators-bin) on
# the two-phase deck resized to NX x NY x NZ cells and prints its seconds
# per Newton iteration per cell-equation beside ours, taken from the line
# of bench/run_deck for a mesh of the same size.
#
#   bench/run_opm.sh DECK NX NY NZ WORKDIR "RUN_DECK LINE"
set -euo pipefail
src=$1 nx=$2 ny=$3 nz=$4 work=$5 ours=$6
cells=$((nx * ny * nz))
top=$((nx * ny))
rm -rf "$work"; mkdir -p "$work"
deck="$work/TWOPHASE.DATA"
# DIMENS and the cell counts resized; TOPS for the top layer only (the
# deeper layers follow from DZ); the wells in opposite corners through all
# layers
sed -e "s/^ 40 40 1 \// $nx $ny $nz \//" \
    -e "s/^ 2 1 1 2 \// 2 $nz 1 2 \//" \
    -e "s/1600\*1000/$top*1000/" \
    -e "s/1600\*/$cells*/g" \
    -e "s/'PROD' 'G' 40 40/'PROD' 'G' $nx $ny/" \
    -e "s/'INJ' 1 1 1 1 /'INJ' 1 1 1 $nz /" \
    -e "s/'PROD' 40 40 1 1 /'PROD' $nx $ny 1 $nz /" \
    "$src" > "$deck"
# one thread, as our program runs
( cd "$work" && OMP_NUM_THREADS=1 /usr/bin/time -v flow --threads-per-process=1 --output-dir=out TWOPHASE.DATA > flow.log 2> time.log ) || {
  echo "OPM Flow failed; see $work/flow.log" >&2
  tail -20 "$work/flow.log" >&2
  exit 0
}
# Newton iterations and the simulation time from the run's closing summary;
# the whole-process CPU time from time -v.
newton=$(awk -F: '/Overall Newton Iterations/ { split($2, a, " "); print a[1] }' "$work/flow.log")
lin=$(awk -F: '/Overall Linear Iterations/ { split($2, a, " "); print a[1] }' "$work/flow.log")
linsolve=$(awk -F: '/Linear solve time/ { split($2, a, " "); print a[1] }' "$work/flow.log")
assembly=$(awk -F: '/^ Assembly time/ { split($2, a, " "); print a[1] }' "$work/flow.log")
cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$work/time.log")
rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.log")
read -r nel _ newton_q _ total_q _ teos tmulti tlineq _ <<< "$ours"
echo
echo "Peer comparison on $cells cells (OPM Flow: oil-water, 2 equations per cell; ours: 6 equations per element)"
printf '%-10s %8s %6s %8s %10s %12s %16s %8s\n' program cells eqs newton "cpu s" "s/newton" "us/(newton*eq)" "RSS MB"
awk -v c="$cells" -v n="${newton:-0}" -v t="$cpu" -v r="$rss" -v li="${lin:-?}" -v ls="${linsolve:-?}" -v as="${assembly:-?}" 'BEGIN {
  if (n > 0) printf "%-10s %8d %6d %8d %10.3f %12.4f %16.4f %8.1f   (linear iterations %s, assembly %s s, linear solve %s s)\n", "OPM Flow", c, 2, n, t, t / n, 1e6 * t / (n * c * 2), r / 1024, li, as, ls }'
awk -v c="$nel" -v n="$newton_q" -v t="$total_q" -v tm="$tmulti" -v tl="$tlineq" -v te="$teos" 'BEGIN {
  printf "%-10s %8d %6d %8d %10.3f %12.4f %16.4f %8s   (assembly %.2f s, linear solve %.2f s, EOS %.2f s)\n", "QUORAX", c, 6, n, t, t / n, 1e6 * t / (n * c * 6), "-", tm, tl, te }'
