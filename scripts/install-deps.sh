#!/usr/bin/env bash
# Installs everything Punchvane needs to build, test and run, from Debian's packages.
# Runs as root on a fresh Debian 12 machine; safe to run again (apt-get skips what is there).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libmariadb-dev mariadb-server mariadb-client
  libicu-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  locales xvfb xauth
  procps psmisc time
  libsystemd-dev systemd openssl dpkg-dev fakeroot lintian file
  systemd-container mmdebstrap
  # The Windows build (scripts/build-windows.sh) and its tests under Wine (tests/windows/).
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root (it installs Debian packages)." >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # The server package would start a system-wide MariaDB; the tests and the demo start their own.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A German and a US English UTF-8 locale for the tests of the line order and regional texts.
wanted=(de_DE en_US)
regenerate=0
for l in "${wanted[@]}"; do
  if ! locale -a 2>/dev/null | grep -qi "^${l}\.utf-\?8$"; then
    grep -q "^${l}.UTF-8 UTF-8" /etc/locale.gen || echo "${l}.UTF-8 UTF-8" >> /etc/locale.gen
    regenerate=1
  fi
done
if [ "$regenerate" -eq 1 ]; then
  locale-gen
fi

# The Windows build compiles MariaDB Connector/C from Debian's own source package "mariadb" (its
# libmariadb/ folder). That needs a deb-src entry beside the deb ones; the libmariadb/ folder of
# the package's upstream tarball is unpacked once into the cache below, which
# scripts/build-windows.sh reads (PUNCHVANE_CONNECTOR_C_SOURCE names another place).
connector_cache=/var/cache/punchvane/connector-c-source
deb_sources=/etc/apt/sources.list.d/debian.sources
src_sources=/etc/apt/sources.list.d/punchvane-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  [ -r "$deb_sources" ] || { echo "install-deps.sh: no $deb_sources to copy a deb-src entry from" >&2; exit 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$deb_sources" > "$src_sources"
  apt-get update
fi
if [ ! -f "$connector_cache/libmariadb/CMakeLists.txt" ] || [ ! -s "$connector_cache/VERSION" ]; then
  # The newest source version first; a security suite's newest may not be downloadable, so the
  # older ones are tried in turn.
  source_versions() { apt-cache showsrc mariadb 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V; }
  mapfile -t versions < <(source_versions)
  if [ ${#versions[@]} -eq 0 ]; then
    # The deb-src entry was there, but its package lists were not fetched yet.
    apt-get update
    mapfile -t versions < <(source_versions)
  fi
  [ ${#versions[@]} -gt 0 ] || { echo "install-deps.sh: apt knows no source package mariadb (deb-src entry?)" >&2; exit 1; }
  download=$(mktemp -d)
  chmod 755 "$download"
  fetched=
  for v in "${versions[@]}"; do
    if (cd "$download" && apt-get source --download-only "mariadb=$v") >"$download/apt.log" 2>&1; then
      fetched=$v
      break
    fi
    echo "install-deps.sh: source mariadb=$v could not be downloaded, trying an older one" >&2
    rm -f "$download"/mariadb_*
  done
  [ -n "$fetched" ] || { cat "$download/apt.log" >&2; echo "install-deps.sh: no version of the mariadb source could be downloaded" >&2; exit 1; }
  tarball=$(find "$download" -maxdepth 1 -name 'mariadb_*.orig.tar.*' ! -name '*.asc' | head -n 1)
  [ -n "$tarball" ] || { echo "install-deps.sh: the mariadb source $fetched holds no upstream tarball" >&2; exit 1; }
  mkdir -p "$download/unpacked"
  tar -xf "$tarball" -C "$download/unpacked" --wildcards '*/libmariadb/*'
  top=$(ls "$download/unpacked")
  [ -f "$download/unpacked/$top/libmariadb/CMakeLists.txt" ] || { echo "install-deps.sh: $tarball holds no libmariadb/" >&2; exit 1; }
  rm -rf "$connector_cache"
  mkdir -p "$connector_cache"
  mv "$download/unpacked/$top/libmariadb" "$connector_cache/libmariadb"
  echo "$fetched" > "$connector_cache/VERSION"
  chmod -R a+rX "$connector_cache"
  rm -rf "$download"
  echo "MariaDB Connector/C source of mariadb $fetched is in $connector_cache."
fi
echo "Dependencies are installed."
