#!/usr/bin/env bash
# ./test.sh: installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" build
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
