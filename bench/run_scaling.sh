#!/usr/bin/env bash
# Whole-run performance at about 1500, 15000 and 150000 elements.
#
# Builds the measurement driver (bench/run_deck.cpp) once (the state is sized
# for each deck when it is loaded), generates with the mesh maker a 3-D
# rectilinear mesh of each size (two-phase, non-isothermal, hot water
# injected in the middle), runs a fixed number of time steps and prints one
# table: elements, Newton iterations, seconds per Newton iteration, the
# shares of EOS, MULTI, LINEQ and the rest with their CPU microseconds per
# element and Newton iteration, the peak resident set size of the run and
# that size per element.  Then the linear solvers side by side on the Jacobian of
# the last state of the 15000- and 150000-element runs (PETSc when the
# driver was built with it), and OPM Flow on a grid of 15000 cells when the
# program `flow` is installed (bench/deps.sh installs both).
#
# Then, per linear solver (DSLUCS, DLUSTB, the solver on PETSc and the direct solver where
# it fits), whole runs of the same deck and of the stiff heated block (a
# 1 kW heater in a corner of a block of 1 m elements, permeability 1e-14
# m2, DELTEN 1e5 s) at each size, side by side: linear iterations per
# solve, failed solves, seconds per Newton iteration and of the whole run.
#
#   bench/run_scaling.sh [STEPS]       (default 5 time steps)
#   QX_SCALING_SIZES="1500 15000"      to leave out the largest mesh
#   QX_SCALING_JOBS=6                  build parallelism
#   QX_SCALING_SOLVERS="3 5 7 1"       solvers (MATSLV) of the whole runs per solver
#   QX_SCALING_DIRECT_MAX=1500         largest mesh run with the direct solver (MATSLV 1)
#   QX_SCALING_RUN_S=1800              CPU-second limit of one run per solver
#
# Runs on several processes instead, when asked (and nothing else then):
#   QX_SCALING_RANKS="1 2 4 8 14" bench/run_scaling.sh [STEPS]   (default 5 steps, as the
#                                      heated-block deck of the solver measurements)
# runs the heated block of QX_SCALING_RANK_SIZE elements (default 150000)
# with the solver on PETSc (MATSLV 7) as `mpiexec -n P quorax < deck` for
# each P and prints one table: Newton iterations, wall seconds of the run and
# of the input stage, wall seconds per Newton iteration of the time stepping,
# the speed-up over the first P, the shares of EOS, MULTI, LINEQ and the
# rest in rank 0's CPU time of the time stepping (when the report prints
# them), and the peak resident memory of rank 0 (which holds the whole mesh
# for the input stage) and of the largest and the mean other rank.
#   QX_SCALING_MILLION=14              also the heated block of 100x100x100
#                                      elements on that many processes
#   QX_SCALING_MPIEXEC_ARGS="..."      more options of mpiexec (a hostfile)
#   QX_SCALING_BIND=none               --bind-to of mpiexec (none, core, socket)
#   QX_SCALING_MIN_FREE_MB=1500        a run is stopped when the machine's available
#                                      memory falls below this
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
steps=${1:-5}
jobs=${QX_SCALING_JOBS:-6}
sizes=${QX_SCALING_SIZES:-"1500 15000 150000"}
work=${QX_SCALING_WORK:-$root/build-scaling}
mkdir -p "$work"

# Mesh of each size: NX NY NZ.
shape() {
  case $1 in
    1500) echo "15 10 10" ;;
    15000) echo "30 25 20" ;;
    150000) echo "60 50 50" ;;
    *) echo "unknown size $1" >&2; exit 2 ;;
  esac
}

# The deck: MESHM XYZ of NX*NY*NZ blocks of 10 m x 10 m x 5 m, one rock, air
# and water two-phase at 80 C and 1 bar, 1 kg/s of water of 1 MJ/kg injected
# in the middle block, STEPS steps of 1e5 s, one printout at the end.
deck() {
  local nx=$1 ny=$2 nz=$3 nsteps=$4
  local na=123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
  local i=$(( (nx + 1) / 2 )) j=$(( (ny + 1) / 2 )) k=$(( (nz + 1) / 2 ))
  [ $i -gt 99 ] && i=99; [ $j -gt 35 ] && j=35; [ $k -gt 35 ] && k=35
  local src; src="A${na:$((k - 1)):1}${na:$((j - 1)):1}$(printf '%2d' $i)"
  echo "Scaling: ${nx}x${ny}x${nz} two-phase, non-isothermal, hot water injection"
  echo "MESHM"
  echo "XYZ"
  echo "        0."
  printf 'NX   %5d%10s\n' "$nx" "10."
  printf 'NY   %5d%10s\n' "$ny" "10."
  printf 'NZ   %5d%10s\n' "$nz" "5."
  echo ""
  echo ""
  echo "MULTI"
  echo "    5    6    2    8"
  echo "ROCKS"
  echo "SAND     0     2600.       0.1    1.e-13    1.e-13    1.e-13       2.0     1000."
  echo ""
  echo "SELEC"
  echo "    6"
  echo ""
  echo ""
  echo ""
  echo "                     2.13e-5"
  echo "    1.e10      100."
  echo "    1.e10      100."
  echo "PARAM"
  printf ' 8 1%4d   0%4d000000000000000000000000\n' "$nsteps" "$nsteps"
  echo "        0.        0.     1.e5        0.               -9.81        4.        1."
  echo ""
  echo " 1.0000000000000E+05 0.0000000000000E+00 0.0000000000000E+00 0.0000000000000E+00"
  echo " 1.0500000000000E+01 8.0000000000000E+01"
  echo "START"
  echo "GENER"
  echo "${src}inj 1    0    0    0    1     COM1        1.     1.e6"
  echo ""
  echo "ENDCY"
}

# The heated block: NX*NY*NZ elements of 1 m made by the mesh maker, water
# at 1 MPa and 20 C, a 1 kW heater in the first element, STEPS steps from
# DELTEN = 1e5 s.
heated_deck() {
  local nx=$1 ny=$2 nz=$3 nsteps=$4
  echo "Heated block ${nx}x${ny}x${nz}"
  printf '%s\n' MULTI "    5    6    2    6" SELEC "    6"
  for i in 1 2 3 4; do echo "       0.0       0.0       0.0       0.0       0.0       0.0       0.0       0.0"; done
  echo " 1.000e+10     237.0       0.0       0.0       0.0       0.0       0.0       0.0"
  echo " 1.000e+10     233.0       0.0       0.0       0.0       0.0       0.0       0.0"
  echo "ROCKS"
  echo "ROCK     1    2600.0       0.1    1.e-14    1.e-14    1.e-14       2.0    1000.0"
  echo "     1.e-9"
  echo ""
  echo "PARAM"
  printf ' 8 1%4d   0   5000000000000000000000000\n' "$nsteps"
  echo "       0.0       0.0  100000.0       0.0                 0.0       0.0       0.0"
  echo "     1.e-6       0.0                                     0.0"
  echo " 1.0000000000000e+06 0.0000000000000e+00 0.0000000000000e+00 0.0000000000000e+00"
  echo " 0.0000000000000e+00 2.0000000000000e+01"
  printf '%s\n' MESHM XYZ "       0.0"
  printf 'NX   %5d       1.0\n' "$nx"
  printf 'NY   %5d       1.0\n' "$ny"
  printf 'NZ   %5d       1.0\n' "$nz"
  printf '\n\n'
  echo "GENER"
  echo "A11 1HTR 1                         HEAT     1000.0"
  echo ""
  echo "START"
  echo "ENDCY"
}

# The deck on standard input with MOP(21) (column 37 of the first PARAM
# record) set to $1.
with_solver() {
  awk -v m="$1" 'prev == "PARAM" { while (length($0) < 37) $0 = $0 " "; $0 = substr($0, 1, 36) m substr($0, 38) }
                 { print; prev = substr($0, 1, 5) }'
}

# One whole run of deck $1 in directory $2 with solver $3 under a CPU limit:
# elements, Newton iterations, solves, linear iterations per solve, failed
# solves, seconds per Newton iteration, seconds of the run, seconds in
# LINEQ (or "out-of-time" past the CPU limit, "failed STATUS" otherwise).
solver_run() {
  local deckfile=$1 dir=$2 m=$3 size=$4 out nel newton total tlineq solves its fails
  rm -rf "$dir"; mkdir -p "$dir"
  with_solver "$m" < "$deckfile" > "$dir/deck.in"
  local rc=0
  ( ulimit -t "${QX_SCALING_RUN_S:-1800}"; exec "$driver" "$dir/deck.in" "$dir" ) > "$dir/stdout" 2> "$dir/stderr" || rc=$?
  out=$(head -1 "$dir/stdout")
  # the CPU limit ends the driver by SIGXCPU (or SIGKILL past the hard limit)
  if [ "$rc" -eq $((128 + 24)) ] || [ "$rc" -eq $((128 + 9)) ]; then echo "out-of-time"; return; fi
  if [ -z "$out" ]; then echo "failed $rc"; return; fi
  read -r nel _ newton _ total _ _ _ tlineq _ <<< "$out"
  if [ "$m" = 1 ]; then
    solves=$newton; its=1
    fails=$(grep -c 'LINEQ1 FAILS' "$dir/OUTPUT" || true)
  else
    solves=$(grep -c 'IERR=' "$dir/LINEQ" || true)
    fails=$(grep -c 'IERR=[1-9]' "$dir/LINEQ" || true)
    its=$(grep 'IERR=' "$dir/LINEQ" | tail -1 | sed 's/.*ITC= *//')
    its=$(awk -v a="${its:-0}" -v b="$solves" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
  fi
  awk -v nel="$nel" -v nw="$newton" -v s="$solves" -v i="$its" -v f="$fails" -v t="$total" -v tl="$tlineq" \
    'BEGIN { printf "%d %d %d %s %d %.4f %.3f %.3f\n", nel, nw, s, i, f, (nw > 0 ? t / nw : 0), t, tl }'
}

dir="$work/build"
driver="$dir/bench/run_deck"
echo "== building the driver" >&2
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_TESTS=OFF > "$dir.cmake.log" 2>&1 || { cat "$dir.cmake.log"; exit 1; }

# ---------------------------------------------------------------- on P processes

# The heated block (NX NY NZ) with the solver on PETSc on each number of
# processes of $1, STEPS time steps; rows of the table on standard output.
rank_rows() {
  local ranks=$1 nx=$2 ny=$3 nz=$4 nsteps=$5 tag=$6
  local quorax="$dir/quorax" deckfile="$work/ranks-$tag.in" mpi=(mpiexec --oversubscribe)
  [ "$(id -u)" -eq 0 ] && mpi+=(--allow-run-as-root)
  # a rank bound to a core that other work keeps busy waits for it; on a
  # machine of its own, QX_SCALING_BIND=core may gain a little
  mpi+=(--bind-to "${QX_SCALING_BIND:-none}")
  # shellcheck disable=SC2206
  mpi+=(${QX_SCALING_MPIEXEC_ARGS:-})
  heated_deck "$nx" "$ny" "$nz" "$nsteps" | with_solver 7 > "$deckfile"
  local first=""
  for p in $ranks; do
    local run="$work/ranks-$tag-$p"
    rm -rf "$run"; mkdir -p "$run"
    echo "== heated block ${nx}x${ny}x${nz}, $p processes, $nsteps time steps" >&2
    local t0 t1 rc=0 pid load short=""
    load=$(cut -d' ' -f1 /proc/loadavg)
    t0=$(date +%s.%N)
    # every rank under /usr/bin/time for its peak resident memory (KB);
    # mpiexec hands standard input to rank 0.  The run has a process group
    # of its own: should the machine's available memory fall below
    # QX_SCALING_MIN_FREE_MB, the whole run is stopped at once rather than
    # the machine's other work
    (cd "$run" && exec setsid "${mpi[@]}" -n "$p" sh -c 'exec /usr/bin/time -f %M -o "peak.$OMPI_COMM_WORLD_RANK" "$0"' \
       "$quorax" < "$deckfile" > report.out 2> errors.out) &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
      if [ "$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)" -lt "${QX_SCALING_MIN_FREE_MB:-1500}" ]; then
        local held
        held=$(ps -o rss= -g "$pid" 2> /dev/null | awk '{ s += $1 } END { printf "%.0f", s / 1024 }')
        kill -KILL -- "-$pid" 2> /dev/null || true
        short="stopped: the machine's available memory fell below ${QX_SCALING_MIN_FREE_MB:-1500} MB, the run held $held MB"
        break
      fi
      sleep 0.5
    done
    wait "$pid" || rc=$?
    t1=$(date +%s.%N)
    if [ -n "$short" ] || [ "$rc" -ne 0 ] || [ ! -s "$run/SAVE" ]; then
      printf '%5d %8s  %s\n' "$p" "$((nx * ny * nz))" "${short:-failed (status $rc, see $run/errors.out)}"
      continue
    fi
    # Newton iterations: ITERC of the restart record that ends SAVE
    local iterc tinput teos tmulti tlineq tcalc
    iterc=$(awk 'NF == 5 && $1 ~ /^[0-9]+$/ { n = $2 } END { print n + 0 }' "$run/SAVE")
    tinput=$(sed -n 's/.*DATA INPUT TIME = *\([0-9.]*\).*/\1/p' "$run/report.out" | tail -1)
    tcalc=$(sed -n 's/.*CALCULATION TIME = *\([0-9.]*\).*/\1/p' "$run/report.out" | tail -1)
    # CPU seconds of rank 0 in the phases of the Newton iterations, when
    # the report gives them: "... EOS = x SEC-- MULTI = y SEC-- LINEQ = z SEC"
    teos=$(sed -n 's/.* EOS = *\([0-9.]*\) SEC.*/\1/p' "$run/report.out" | tail -1)
    tmulti=$(sed -n 's/.* MULTI = *\([0-9.]*\) SEC.*/\1/p' "$run/report.out" | tail -1)
    tlineq=$(sed -n 's/.* LINEQ = *\([0-9.]*\) SEC.*/\1/p' "$run/report.out" | tail -1)
    # the wall time the report gives (from the start of the program), else
    # the time mpiexec took
    local twall
    twall=$(sed -n 's/.*WALL-CLOCK TIME OF THE RUN = *\([0-9.]*\).*/\1/p' "$run/report.out" | tail -1)
    [ -n "$twall" ] || twall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    local peaks
    peaks=$(for r in $(seq 0 $((p - 1))); do printf '%s ' "$(tail -1 "$run/peak.$r" 2> /dev/null || echo 0)"; done)
    awk -v p="$p" -v nel="$((nx * ny * nz))" -v it="$iterc" -v wall="$twall" -v tin="${tinput:-0}" \
        -v tc="${tcalc:-0}" -v te="${teos:-}" -v tm="${tmulti:-}" -v tl="${tlineq:-}" -v peaks="$peaks" \
        -v first="${first:-}" -v out="$run/spn" -v load="$load" 'BEGIN {
      n = split(peaks, k, " "); mx = 0; sum = 0
      for (i = 2; i <= n; ++i) { if (k[i] > mx) mx = k[i]; sum += k[i] }
      spn = it > 0 ? (wall - tin) / it : 0
      split(first, f0, " ")
      su = (first != "" && spn > 0) ? sprintf("%7.2f", f0[1] / spn) : sprintf("%7.2f", 1)
      # the Newton iterations alone (EOS, MULTI, LINEQ on rank 0), without
      # the input stage and the final printout and files, which rank 0
      # writes alone
      spi = (te != "" && it > 0) ? (te + tm + tl) / it : 0
      sui = (first != "" && spi > 0 && f0[2] > 0) ? sprintf("%7.2f", f0[2] / spi) : (spi > 0 ? sprintf("%7.2f", 1) : sprintf("%7s", "-"))
      if (te != "" && tc > 0) {
        rest = tc - te - tm - tl
        ph = sprintf("%6.1f %6.1f %6.1f %6.1f", 100 * te / tc, 100 * tm / tc, 100 * tl / tc, 100 * rest / tc)
      } else ph = sprintf("%6s %6s %6s %6s", "-", "-", "-", "-")
      printf "%5d %8d %7d %8.2f %8.2f %9.3f %s %9.3f %s | %s | %8.1f %8s %8s | %5.1f\n", p, nel, it, wall, tin, spn, su,
        spi, sui, ph, k[1] / 1024, (n > 1 ? sprintf("%8.1f", mx / 1024) : "-"),
        (n > 1 ? sprintf("%8.1f", sum / (n - 1) / 1024) : "-"), load
      print spn, spi > out
    }'
    if [ -z "$first" ]; then first=$(cat "$run/spn"); fi
  done
}

if [ -n "${QX_SCALING_RANKS:-}${QX_SCALING_MILLION:-}" ]; then
  rsteps=${1:-5}
  echo "== building the program" >&2
  cmake --build "$dir" -j"$jobs" --target quorax > "$dir.build.log" 2>&1 || { tail -30 "$dir.build.log"; exit 1; }
  header() {
    echo
    echo "$1, $rsteps time steps, MATSLV 7 (PETSc); wall seconds of the run and of the input stage on rank 0;"
    echo "s/newton: wall seconds of the time stepping per Newton iteration (with the final printout and files);"
    echo "s/iter: rank 0's CPU seconds in EOS, MULTI and LINEQ per Newton iteration (the ranks wait for each other"
    echo "busily, so this is their wall time too), and its speed-up; phases: shares of rank 0's CPU time"
    echo "of the time stepping; peak resident MB of rank 0, of the largest and the mean other rank; load: the"
    echo "machine's load average before the run (other work on the machine slows the runs on many processes)"
    printf '%5s %8s %7s %8s %8s %9s %7s %9s %7s | %6s %6s %6s %6s | %8s %8s %8s | %5s\n' ranks elements newton "wall s" \
      "input s" s/newton speedup s/iter speedup "EOS%" "MULTI%" "LINEQ%" "rest%" "rank0 MB" "max MB" "mean MB" load
  }
  if [ -n "${QX_SCALING_RANKS:-}" ]; then
    rsize=${QX_SCALING_RANK_SIZE:-150000}
    read -r nx ny nz <<< "$(shape "$rsize")"
    rows=$(rank_rows "$QX_SCALING_RANKS" "$nx" "$ny" "$nz" "$rsteps" "$rsize")
    header "Heated block of $rsize elements on P processes"
    echo "$rows"
  fi
  if [ -n "${QX_SCALING_MILLION:-}" ]; then
    rows=$(rank_rows "$QX_SCALING_MILLION" 100 100 100 "$rsteps" 1000000)
    header "Heated block of 1000000 elements (100x100x100)"
    echo "$rows"
  fi
  exit 0
fi
cmake --build "$dir" -j"$jobs" --target run_deck > "$dir.build.log" 2>&1 || { tail -30 "$dir.build.log"; exit 1; }

declare -A line solvers byrun
for size in $sizes; do
  read -r nx ny nz <<< "$(shape "$size")"
  run="$work/run-$size"
  rm -rf "$run"; mkdir -p "$run"
  deck "$nx" "$ny" "$nz" "$steps" > "$run/deck.in"
  opts=()
  opts+=(--solvers)
  # the sparse direct factors of the largest mesh do not fit in memory
  [ "$size" = 150000 ] && opts+=(--no-direct)
  [ "$size" != 150000 ] && opts+=(--direct-s="${QX_SCALING_DIRECT_S:-120}")
  echo "== running $size elements, $steps time steps" >&2
  out=$("$driver" "$run/deck.in" "$run" "${opts[@]}")
  line[$size]=$(head -1 <<< "$out")
  solvers[$size]=$(grep '^SOLVER' <<< "$out" || true)

  # whole runs per solver: this deck and the heated block
  heated_deck "$nx" "$ny" "$nz" "$steps" > "$run/heated.in"
  for m in ${QX_SCALING_SOLVERS:-3 5 7 1}; do
    [ "$m" = 1 ] && [ "$size" -gt "${QX_SCALING_DIRECT_MAX:-1500}" ] && continue
    for d in deck heated; do
      echo "== $d, $size elements, MATSLV $m" >&2
      byrun["$d $size $m"]=$(solver_run "$run/$d.in" "$run/$d-$m" "$m" "$size")
    done
  done
done

echo
echo "Whole runs, $steps time steps (CPU seconds; us = microseconds per element and Newton iteration)"
printf '%8s %8s %7s %9s | %6s %7s | %6s %7s | %6s %7s | %6s %7s | %7s %8s %8s\n' \
  elements conns newton s/newton "EOS%" "EOS us" "MULTI%" "MLT us" "LINEQ%" "LIN us" "rest%" "rest us" "input s" "RSS MB" "KB/elem"
for size in $sizes; do
  read -r nel ncon newton iterc total tinput teos tmulti tlineq rss <<< "${line[$size]}"
  awk -v nel="$nel" -v ncon="$ncon" -v nw="$newton" -v tot="$total" -v tin="$tinput" -v te="$teos" \
      -v tm="$tmulti" -v tl="$tlineq" -v rss="$rss" 'BEGIN {
    rest = tot - te - tm - tl; per = 1e6 / (nel * nw)
    printf "%8d %8d %7d %9.4f | %6.1f %7.2f | %6.1f %7.2f | %6.1f %7.2f | %6.1f %7.2f | %7.3f %8.1f %8.2f\n",
      nel, ncon, nw, tot / nw, 100 * te / tot, te * per, 100 * tm / tot, tm * per, 100 * tl / tot, tl * per,
      100 * rest / tot, rest * per, tin, rss / 1024, rss / nel }'
done

echo
echo "Whole runs per solver, $steps time steps (CPU seconds): the deck above (injection) and the heated block;"
echo "its/solve: linear iterations per solve (LINEQ1: 1), failed: solves that did not converge (LINEQ1: its failures);"
echo "out-of-time: the run passed the CPU limit of ${QX_SCALING_RUN_S:-1800} s"
printf '%-9s %8s %-8s %7s %7s %9s %7s %10s %10s %10s\n' deck elements solver newton solves its/solve failed s/newton "run s" "LINEQ s"
name_of() { case $1 in 1) echo LINEQ1 ;; 2) echo DSLUBC ;; 3) echo DSLUCS ;; 4) echo DSLUGM ;; 5) echo DLUSTB ;; 7) echo PETSC ;; *) echo "$1" ;; esac; }
for d in deck heated; do
  for size in $sizes; do
    for m in ${QX_SCALING_SOLVERS:-3 5 7 1}; do
      r=${byrun["$d $size $m"]:-}
      [ -n "$r" ] || continue
      label=$([ "$d" = deck ] && echo injection || echo heated)
      if [ "$r" = out-of-time ]; then
        printf '%-9s %8d %-8s %s\n' "$label" "$size" "$(name_of "$m")" "out-of-time (> ${QX_SCALING_RUN_S:-1800} s)"
        continue
      fi
      if [ "${r%% *}" = failed ]; then
        printf '%-9s %8d %-8s %s\n' "$label" "$size" "$(name_of "$m")" "failed (status ${r#failed }, see $work/run-$size/$d-$m/stderr)"
        continue
      fi
      read -r nel nw ns its fails spn tot tl <<< "$r"
      printf '%-9s %8d %-8s %7d %7d %9s %7d %10.4f %10.3f %10.3f\n' "$label" "$nel" "$(name_of "$m")" "$nw" "$ns" "$its" \
        "$fails" "$spn" "$tot" "$tl"
    done
  done
done

echo
echo "Linear solvers on one Jacobian of the last state; seconds: the whole solve from the entry list"
echo "(ours: conversion, ILU(0), iterations; PETSc: ILU(0) and iterations), setup: before the iterations,"
echo "conv: ours the conversion to compressed columns, PETSc its BAIJ matrix built from the entry list (not"
echo "counted in its seconds); LINEQ1-REFACTOR: a factorisation with the stored analysis, the same values;"
echo "x PETSc: seconds and iteration seconds against PETSc's; residual ||b-Ax||/||b||"
printf '%8s %-28s %8s %5s %8s %8s %8s %8s %10s %7s %7s\n' elements solver unknowns its seconds setup iterate conv residual "x PETSc" "x iter"
for size in $sizes; do
  [ -n "${solvers[$size]:-}" ] || continue
  ref=$(awk '$2 == "PETSC-BCGS-BAIJ-ILU0" { print $6, $7 }' <<< "${solvers[$size]}")
  awk -v size="$size" -v ref="${ref:-0 0}" 'BEGIN { split(ref, r, " ") } {
    if (NF < 9) { printf "%8d %s\n", size, substr($0, 8); next }
    if ($2 ~ /^LINEQ1/) {
      printf "%8d %-28s %8d %5d %8.3f %8s %8s %8s %10.3e %s %7s   (%d entries in the factors)\n", size, $2, $3, $5, $6,
        "-", "-", "-", $8, (r[1] > 0 ? sprintf("%7.0f", $6 / r[1]) : "      -"), "-", $9
      next
    }
    it = $7 >= 0 ? $6 - $7 : -1
    rit = r[1] - r[2]
    x1 = r[1] > 0 ? sprintf("%7.2f", $6 / r[1]) : "      -"
    x2 = (rit > 0 && it >= 0) ? sprintf("%7.2f", it / rit) : "      -"
    printf "%8d %-28s %8d %5d %8.3f %8s %8s %8s %10.3e %s %s\n", size, $2, $3, $5, $6,
      ($7 < 0 ? "-" : sprintf("%.3f", $7)), (it < 0 ? "-" : sprintf("%.3f", it)),
      ($9 < 0 ? "-" : sprintf("%.3f", $9)), $8, x1, x2
  }' <<< "${solvers[$size]}"
done

# Peer comparison: OPM Flow on the two-phase deck resized to 30 x 25 x 20.
opm_deck=""
for d in "${QX_OPM_DECK:-}" "$root/../shared/perf" "$root/../../shared/perf"; do
  [ -n "$d" ] && [ -f "$d/opm-two-phase-40x40.DATA" ] && { opm_deck="$d/opm-two-phase-40x40.DATA"; break; }
done
if command -v flow > /dev/null 2>&1 && [ -n "$opm_deck" ] && [ -n "${line[15000]:-}" ]; then
  "$root/bench/run_opm.sh" "$opm_deck" 30 25 20 "$work/opm-15000" "${line[15000]}"
else
  echo; echo "(no peer comparison: needs the program flow, the OPM deck and the 15000-element run)"
fi
