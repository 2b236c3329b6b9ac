#!/usr/bin/env bash
# Runs the mesh-loading benchmark in the default build (1500 elements) and
# in a build with raised capacities (15000 elements, 50000 connections).
set -euo pipefail
cd "$(dirname "$0")/.."
for cfg in "build" "build-large -DQX_MNEL=15000 -DQX_MNCON=50000"; do
  read -r dir opts <<< "$cfg"
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $opts > "$dir.cmake.log" 2>&1 || { cat "$dir.cmake.log"; exit 1; }
  cmake --build "$dir" -j2 --target bench_loader > "$dir.bench.log" 2>&1 || { tail -30 "$dir.bench.log"; exit 1; }
  echo "== $dir ($opts)"
  "$dir/bench/bench_loader" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
done
