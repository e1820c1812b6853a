#!/usr/bin/env bash
# Cross-builds Punchvane for 64-bit Windows with Debian's MinGW-w64 (cmake/windows-toolchain.cmake)
# into build-windows/, and runs its tests under Wine on request.
#
#   scripts/build-windows.sh          Builds MariaDB Connector/C for Windows (once per source
#                                     version; later runs reuse it) and the project.
#   scripts/build-windows.sh --test   The same, then the tests under Wine (ctest label "wine").
#                                     The test of punchvaned.exe compares it with the Linux
#                                     build's punchvaned, which must be built first (build/, or
#                                     the folder PUNCHVANE_BUILD_DIR names, as for
#                                     scripts/test.sh).
#
# Connector/C (static, Schannel TLS, every client plugin built in, no OpenSSL) comes from the
# libmariadb/ folder of Debian's "mariadb" source package, which scripts/install-deps.sh unpacks
# into /var/cache/punchvane/connector-c-source (PUNCHVANE_CONNECTOR_C_SOURCE names another folder
# holding libmariadb/ and VERSION). It is installed twice:
#   build-windows/connector-c/install/       as it comes: what Windows programs link.
#   build-windows/connector-c-wine/install/  with tests/windows/connector-c-wine-chain-engine.patch,
#                                            which Wine's certificate chain engine needs; only the
#                                            programs of the tests under Wine
#                                            (connect_probe_wine.exe, punchvane_db_tests.exe) link it.
# The project's Windows build: punchvaned.exe (one static exe, the export service on the Windows
# service host of src/winservice, shipped stripped with its debug info beside it), the window
# punchvane.exe (src/winui, the Win32 controls), punchvane_unit_tests.exe and
# punchvane_db_tests.exe (with GoogleTest from /usr/src/googletest), the probe and test drivers of
# tests/windows/ and the installer build-windows/punchvane-setup.exe (packaging/windows/punchvane.nsi).
#
# Environment: BUILD_WINDOWS_DIR (default build-windows in the repository), PUNCHVANE_BUILD_DIR
# (the Linux build, default build in the repository), PUNCHVANE_JOBS (parallel compile jobs,
# default 2; the builds run under nice).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${BUILD_WINDOWS_DIR:-$source_dir/build-windows}
connector_source=${PUNCHVANE_CONNECTOR_C_SOURCE:-/var/cache/punchvane/connector-c-source}
toolchain=$source_dir/cmake/windows-toolchain.cmake
wine_patch=$source_dir/tests/windows/connector-c-wine-chain-engine.patch
jobs=${PUNCHVANE_JOBS:-2}
linux_build=${PUNCHVANE_BUILD_DIR:-build}
case "$linux_build" in
  /*) ;;
  *) linux_build=$source_dir/$linux_build ;;
esac

run_tests=0
case "${1:-}" in
  "") ;;
  --test) run_tests=1 ;;
  *) echo "usage: build-windows.sh [--test]" >&2; exit 2 ;;
esac

die() {
  echo "build-windows.sh: $*" >&2
  exit 1
}

for tool in cmake ninja x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix \
  x86_64-w64-mingw32-windres x86_64-w64-mingw32-windmc makensis patch sha256sum nice; do
  command -v "$tool" >/dev/null 2>&1 ||
    die "'$tool' is not installed (scripts/install-deps.sh installs it as root)"
done
if [ ! -f "$connector_source/libmariadb/CMakeLists.txt" ] || [ ! -s "$connector_source/VERSION" ]; then
  die "no MariaDB Connector/C source in $connector_source (libmariadb/ and VERSION): run scripts/install-deps.sh as root, or set PUNCHVANE_CONNECTOR_C_SOURCE"
fi
connector_version=$(cat "$connector_source/VERSION")
# What this release brings (Debian 12: GCC 12, mariadb 10.11, Wine 8; Debian 13: GCC 14, 11.8,
# Wine 10), for the log.
release=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}") || release=
echo "build-windows.sh: ${release:-this system}: MinGW-w64 GCC $(x86_64-w64-mingw32-g++-posix -dumpversion)," \
  "Connector/C of mariadb $connector_version$(if [ "$run_tests" -eq 1 ]; then
    echo ", $(wine --version 2>/dev/null || echo 'no wine')"; fi)"

connector_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF
  -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
  -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
  -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=STATIC
  -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC -DCLIENT_PLUGIN_PVIO_NPIPE=STATIC
)

# The stamp of a Connector/C build: source version, patch, toolchain and options.
connector_stamp() {
  local patch_file=${1:-}
  echo "mariadb $connector_version; patch $(if [ -n "$patch_file" ]; then
    sha256sum <"$patch_file" | cut -d' ' -f1; else echo none; fi); toolchain $(sha256sum <"$toolchain" |
    cut -d' ' -f1); options ${connector_options[*]}"
}

# True when $out/NAME/install holds a Connector/C built with the given stamp.
connector_up_to_date() {
  local dir=$out/$1 stamp=$2
  [ -f "$dir/install/lib/mariadb/libmariadbclient.a" ] && [ -f "$dir/stamp" ] &&
    [ "$(cat "$dir/stamp")" = "$stamp" ]
}

# Both Connector/C builds, in one build tree: first as it comes, installed into connector-c/install;
# then the source is patched, the build brought up to date (the one patched file and the
# libraries) and installed into connector-c-wine/install. The build tree is left patched; only
# the install folders count.
build_connectors() {
  local stamp wine_stamp dir=$out/connector-c started=$SECONDS
  stamp=$(connector_stamp)
  wine_stamp=$(connector_stamp "$wine_patch")
  if connector_up_to_date connector-c "$stamp" && connector_up_to_date connector-c-wine "$wine_stamp"; then
    echo "build-windows.sh: Connector/C (mariadb $connector_version) is built already in $out/connector-c*/install"
    return 0
  fi
  echo "build-windows.sh: building Connector/C of mariadb $connector_version in $dir"
  rm -rf "$dir" "$out/connector-c-wine"
  mkdir -p "$dir" "$out/connector-c-wine"
  cp -R "$connector_source/libmariadb" "$dir/source"
  nice -n 10 cmake -S "$dir/source" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$dir/install" "${connector_options[@]}" >"$dir/configure.log" 2>&1 ||
    { tail -n 40 "$dir/configure.log" >&2; die "configuring Connector/C failed (log: $dir/configure.log)"; }
  install_connector "$dir/install" "$stamp" "$dir/build.log"
  patch -d "$dir/source" -p1 --quiet <"$wine_patch" ||
    die "$wine_patch does not apply to mariadb $connector_version"
  install_connector "$out/connector-c-wine/install" "$wine_stamp" "$dir/build-wine.log"
  echo "build-windows.sh: Connector/C built in $((SECONDS - started))s"
}

# install_connector PREFIX STAMP LOG: brings the build tree up to date and installs it into PREFIX.
install_connector() {
  local prefix=$1 stamp=$2 log=$3 build=$out/connector-c/build
  { nice -n 10 cmake --build "$build" -j "$jobs" && cmake --install "$build" --prefix "$prefix"; } \
    >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "building Connector/C failed (log: $log)"; }
  [ -f "$prefix/lib/mariadb/libmariadbclient.a" ] ||
    die "the Connector/C build installed no $prefix/lib/mariadb/libmariadbclient.a"
  echo "$stamp" >"$(dirname "$prefix")/stamp"
}

mkdir -p "$out"
build_connectors

started=$SECONDS
nice -n 10 cmake -S "$source_dir" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DPUNCHVANE_CONNECTOR_C_DIR="$out/connector-c/install" \
  -DPUNCHVANE_CONNECTOR_C_WINE_DIR="$out/connector-c-wine/install" \
  -DPUNCHVANE_LINUX_BUILD_DIR="$linux_build"
nice -n 10 cmake --build "$out" -j "$jobs"
echo "build-windows.sh: project built in $((SECONDS - started))s into $out"

if [ "$run_tests" -eq 1 ]; then
  [ -x "$linux_build/punchvaned" ] ||
    die "no Linux punchvaned in $linux_build, which the test of punchvaned.exe compares with: build the Linux program first (scripts/test.sh does), or set PUNCHVANE_BUILD_DIR"
  started=$SECONDS
  ctest --test-dir "$out" -L wine --output-on-failure
  echo "build-windows.sh: tests under Wine took $((SECONDS - started))s"
fi
