#!/usr/bin/env bash
# ./test.sh: installs what building, the tests and the sanitizer build
# need when it is missing, builds everything (simulator, tools, tests,
# benchmarks), and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh" run test
"$top/scripts/build.sh" build -DQX_TESTS=ON -DQX_BENCH=ON
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
