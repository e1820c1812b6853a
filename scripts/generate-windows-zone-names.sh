#!/usr/bin/env bash
# Writes src/platform/windows_zone_names.h, the Windows build's table of the Windows time zone of
# every zone name that the Linux build takes, from the installed ICU (its CLDR windowsZones
# mapping): builds tests/platform/generate_windows_zone_names.cpp in the Linux build and runs it.
# Run it after an ICU update when the unit test IcuWindowsZones.CommittedTableIsWhatIcuMaps fails,
# look at the difference (git diff) and commit it.
#
#   scripts/generate-windows-zone-names.sh
#
# Environment: PUNCHVANE_BUILD_DIR (the Linux build, default build in the repository).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PUNCHVANE_BUILD_DIR:-build}
case "$build" in
  /*) ;;
  *) build=$source_dir/$build ;;
esac
[ -f "$build/build.ninja" ] || {
  echo "generate-windows-zone-names.sh: no Linux build in $build (cmake -S . -B build -G Ninja)" >&2
  exit 1
}
ninja -C "$build" generate_windows_zone_names >/dev/null
target=$source_dir/src/platform/windows_zone_names.h
"$build/tests/generate_windows_zone_names" >"$target.new"
mv "$target.new" "$target"
echo "wrote $target"
