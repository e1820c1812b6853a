#!/usr/bin/env bash
# Installs everything Punchvane needs to build, test and run, from Debian's packages.
# Runs as root on a fresh Debian 12 (bookworm) or Debian 13 (trixie) machine; safe to run again
# (apt-get skips what is there).
#
#   install-deps.sh                     everything: the Linux build and its tests, and the
#                                       Windows build with its tests under Wine
#   install-deps.sh --without-windows   leaves out what only scripts/build-windows.sh needs (MinGW-w64,
#                                       Wine, NSIS and the Connector/C source); scripts/test.sh
#                                       then fails at the Windows build
#   install-deps.sh --list              prints the packages it would install (with
#                                       --without-windows: without those) and exits
#
# The same package names serve both releases: where Debian names a default (clang, Qt, ICU,
# MariaDB, Wine), the default is named, and the sanitizer and fuzzing runtime is
# libclang-rt-dev, which belongs to the release's default clang (clang 14 on Debian 12, clang 19
# on Debian 13). The Connector/C source is the release's own "mariadb" source package (10.11
# on Debian 12, 11.8 on Debian 13); where the mirror serves no tarball of it (seen for 11.8),
# Debian 12's, with a note. Another release is tried all the same, with a note.
set -euo pipefail

with_windows=1
list_only=0
for arg in "$@"; do
  case "$arg" in
    --without-windows) with_windows=0 ;;
    --list) list_only=1 ;;
    *) echo "usage: install-deps.sh [--without-windows] [--list]" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libmariadb-dev mariadb-server mariadb-client
  libicu-dev
  libgtest-dev googletest
  clang libclang-rt-dev
  locales xvfb xauth
  procps psmisc time
  libsystemd-dev systemd openssl dpkg-dev fakeroot lintian file
  systemd-container mmdebstrap
)
# The Windows build (scripts/build-windows.sh) and its tests under Wine (tests/windows/).
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis)
if [ "$with_windows" -eq 1 ]; then
  packages+=("${windows_packages[@]}")
fi

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

release=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-unknown}") || release=unknown
case "$(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_ID:-}")" in
  debian:12 | debian:13) echo "install-deps.sh: $release" ;;
  *) echo "install-deps.sh: $release is neither Debian 12 nor 13; trying Debian's package names" >&2 ;;
esac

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

if [ "$with_windows" -eq 1 ]; then
  # The Windows build compiles MariaDB Connector/C from Debian's own source package "mariadb" (its
  # libmariadb/ folder). That needs a deb-src entry beside the deb ones; the libmariadb/ folder of
  # the package's upstream tarball is unpacked once into the cache below, which
  # scripts/build-windows.sh reads (PUNCHVANE_CONNECTOR_C_SOURCE names another place).
  connector_cache=/var/cache/punchvane/connector-c-source
  deb_sources=/etc/apt/sources.list.d/debian.sources
  src_sources=/etc/apt/sources.list.d/punchvane-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # A fresh installation keeps its entries in debian.sources (deb822); an older one, or a root
    # made by debootstrap or mmdebstrap, in one-line form in sources.list.
    if [ -r "$deb_sources" ]; then
      sed 's/^Types: deb$/Types: deb-src/' "$deb_sources" > "$src_sources"
    elif grep -qs '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "${src_sources%.sources}.list"
    else
      echo "install-deps.sh: neither $deb_sources nor /etc/apt/sources.list has a deb entry to copy a deb-src entry from" >&2
      exit 1
    fi
    apt-get update
  fi
  # The newest source version first; a security suite's newest may not be downloadable, so the
  # older ones are tried in turn.
  source_versions() { apt-cache showsrc mariadb 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V; }
  # A source of another release's series (10.11 is Debian 12's, 11.8 Debian 13's) is replaced by
  # this release's: a machine upgraded from Debian 12 builds with Debian 13's.
  series() { sed -E 's/^[0-9]+://; s/^([0-9]+\.[0-9]+).*/\1/'; }
  # Where the release's own source cannot be had: Debian 12's, through apt options that keep its
  # package list in a folder of its own (@DIR@).
  fallback_release=12
  fallback_suite=bookworm
  fallback_series=10.11
  apt_alone=(-o Dir::Etc::SourceList=@DIR@/sources.list -o Dir::Etc::SourceParts=@DIR@/none
    -o Dir::State::Lists=@DIR@/lists -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
  # A fallback source (below) stays while the release's newest source is the one that could not
  # be downloaded when it was fetched.
  if [ -s "$connector_cache/VERSION" ] && ! { [ -s "$connector_cache/UNAVAILABLE" ] &&
    [ "$(source_versions | head -n 1)" = "$(cat "$connector_cache/UNAVAILABLE")" ]; }; then
    cached_series=$(series <"$connector_cache/VERSION")
    release_series=$(source_versions | series | sort -u | paste -s -d' ')
    if [ -n "$release_series" ] && ! tr ' ' '\n' <<<"$release_series" | grep -qxF "$cached_series"; then
      echo "install-deps.sh: $connector_cache holds the Connector/C of mariadb $(cat "$connector_cache/VERSION"), this release's mariadb is $release_series: fetching that"
      rm -rf "$connector_cache"
    fi
  fi
  if [ ! -f "$connector_cache/libmariadb/CMakeLists.txt" ] || [ ! -s "$connector_cache/VERSION" ]; then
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
    unavailable=
    if [ -z "$fetched" ] && [ "$(series <<<"${versions[0]}")" != "$fallback_series" ]; then
      # Seen on Debian 13: the mirror lists 11.8's source but serves no tarball of it. Debian 12's
      # source (Connector/C 3.3, which the Windows build and its tests pass with) is fetched
      # instead, through a package list of its own: the system's apt sources stay as they are.
      echo "install-deps.sh: no source of mariadb ${versions[0]} could be downloaded; taking Debian $fallback_release's ($fallback_suite) instead" >&2
      unavailable=${versions[0]}
      fallback_apt=("${apt_alone[@]/@DIR@/$download/apt}")
      mkdir -p "$download/apt/lists/partial"
      mirror=$( { sed -n 's/^URIs: *//p' "$deb_sources" 2>/dev/null;
        sed -n 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null; } |
        tr ' ' '\n' | grep -v -e security -e '^$' | head -n 1)
      echo "deb-src ${mirror:-http://deb.debian.org/debian} $fallback_suite main" >"$download/apt/sources.list"
      if apt-get "${fallback_apt[@]}" update >"$download/apt.log" 2>&1; then
        mapfile -t versions < <(apt-cache "${fallback_apt[@]}" showsrc mariadb 2>/dev/null |
          sed -n 's/^Version: //p' | sort -u -r -V)
        for v in "${versions[@]}"; do
          if (cd "$download" && apt-get "${fallback_apt[@]}" source --download-only "mariadb=$v") >>"$download/apt.log" 2>&1; then
            fetched=$v
            break
          fi
          rm -f "$download"/mariadb_*
        done
      fi
    fi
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
    if [ -n "$unavailable" ]; then echo "$unavailable" > "$connector_cache/UNAVAILABLE"; fi
    chmod -R a+rX "$connector_cache"
    rm -rf "$download"
    echo "MariaDB Connector/C source of mariadb $fetched is in $connector_cache."
  fi
fi

# What the release's defaults come to, for the log.
clang_package=$(dpkg-query -W -f='${Depends}' libclang-rt-dev 2>/dev/null | grep -o 'libclang-rt-[0-9]*-dev' | head -n 1) || true
echo "install-deps.sh: sanitizer and fuzzing runtime ${clang_package:-?} for $(clang --version 2>/dev/null | head -n 1)"
echo "Dependencies are installed."
