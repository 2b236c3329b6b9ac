#!/usr/bin/env bash
# scripts/deps.sh [GROUP...]: installs the Debian packages of the named
# groups that are missing (default: run).
#   run   building and running the simulator and the property tool
#   test  the tests, the benchmarks and the sanitizer build (./test.sh)
#   view  the plots and ParaView files of ./view.sh
#   fuzz  the libFuzzer build of the deck fuzzer (clang)
set -euo pipefail

# Building and running: compiler, CMake, the linear-algebra libraries.
RUN_PKGS=(cmake make g++
          liblapack-dev libblas-dev libsuitesparse-dev
          petsc-dev libopenmpi-dev openmpi-bin libmetis-dev)
# The tests and benchmarks (GoogleTest, Google Benchmark, Eigen for one
# solver comparison), the water-property check against IAPWS-IF97, and the
# view tests, which also read the ParaView files back with VTK.
TEST_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
           python3 python3-iapws python3-numpy python3-meshio python3-matplotlib python3-vtk9)
# Post-processing by ./view.sh.
VIEW_PKGS=(python3 python3-numpy python3-meshio python3-matplotlib)
# The deck fuzzer.
FUZZ_PKGS=(clang libclang-rt-14-dev)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(run)
PKGS=()
for g in "${groups[@]}"; do
  case "$g" in
    run) PKGS+=("${RUN_PKGS[@]}") ;;
    test) PKGS+=("${TEST_PKGS[@]}") ;;
    view) PKGS+=("${VIEW_PKGS[@]}") ;;
    fuzz) PKGS+=("${FUZZ_PKGS[@]}") ;;
    *) echo "deps.sh: unknown group '$g' (run, test, view, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if [ -z "${QX_APT_UPDATED:-}" ]; then
    $SUDO apt-get update -qq > /dev/null
    export QX_APT_UPDATED=1
  fi
  log=$(mktemp)
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" > "$log" 2>&1; then
    cat "$log"; rm -f "$log"; exit 1
  fi
  rm -f "$log"
fi
