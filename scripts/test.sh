#!/usr/bin/env bash
# Sets everything up and runs every test: installs the dependencies (as root, or through sudo),
# builds into build/ and runs the test suite with CTest (unit, database and window tests, the
# short crash test, the file faults), then a short run of every fuzz target (build-fuzz/) and the
# whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
else
  sudo bash scripts/install-deps.sh
fi

build_dir=${PUNCHVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure --timeout 1800
bash scripts/fuzz.sh
bash scripts/sanitize.sh
echo "All tests passed."
