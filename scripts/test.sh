#!/usr/bin/env bash
# Sets everything up and runs every test: installs the dependencies (as root, or through sudo),
# builds into build/ and runs the test suite with CTest (unit, database and window tests, the
# short crash test, the file faults, the service package under systemd, the install script, build
# and tests in a fresh Debian 13 root), then the Windows build
# (build-windows/, cross-built with MinGW-w64) and its tests under Wine (scripts/build-windows.sh
# --test; the test of punchvaned.exe compares it with build/'s punchvaned), then a short run of
# every fuzz target (build-fuzz/) and the whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). Exits non-zero when anything fails.
#
# --quick: builds into build/ and runs the unit tests alone (no server, no window, no sanitizers;
# a few minutes on a built tree), for the loop of changing and testing pure code. The full run
# stays the default, and CI's.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
else
  sudo bash scripts/install-deps.sh
fi

build_dir=${PUNCHVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$quick" -eq 1 ]; then
  ninja -C "$build_dir" punchvane_unit_tests
  ctest --test-dir "$build_dir" --output-on-failure -R '^unit$'
  echo "Unit tests passed."
  exit 0
fi
ninja -C "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure --timeout 1800
PUNCHVANE_BUILD_DIR=$build_dir bash scripts/build-windows.sh --test
bash scripts/fuzz.sh
bash scripts/sanitize.sh
echo "All tests passed."
