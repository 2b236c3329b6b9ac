#!/usr/bin/env bash
# Runs the mesh-loading benchmark (1500 and 15000 elements) in the default
# build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.cmake.log 2>&1 || { cat build.cmake.log; exit 1; }
cmake --build build -j2 --target bench_loader > build.bench.log 2>&1 || { tail -30 build.bench.log; exit 1; }
"build/bench/bench_loader" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
