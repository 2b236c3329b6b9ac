#!/usr/bin/env bash
# Debian packages needed only by the benchmarks of bench/run_scaling.sh:
# PETSc (linear-solver comparison) and the OPM Flow program (peer
# comparison of whole runs).  The build and the tests need neither.
set -euo pipefail
pkgs=(petsc-dev libopm-simulators-bin time)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
