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
echo "Dependencies are installed."
