#!/usr/bin/env bash
# punchvane_db_tests.exe under Wine, in a throwaway Wine prefix, with the German locale. The exe's
# harness runs its throwaway MariaDB servers (scripts/mariadb-sandbox.sh) and openssl on this
# side through a channel directory that this script watches (tests/windows/test_host_windows.cpp
# says how): each request N.sh that appears there is renamed N.run and run with bash, and its
# standard output, standard error and last its exit status come back as N.out, N.err and
# N.status. The servers live in one directory and are stopped when the run ends (and should this
# script die, by the sandbox's watcher of this script's process).
#
#   db_tests_test.sh PUNCHVANE_DB_TESTS_EXE [GTEST ARGS...]
#
# Everything lives in a work directory under /tmp, removed at the end (kept when the run failed or
# PUNCHVANE_KEEP=1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The whole binary runs in one Wine call.
WINE_RUN_TIMEOUT=${WINE_RUN_TIMEOUT:-900}
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"

if [ $# -lt 1 ]; then
  echo "usage: db_tests_test.sh PUNCHVANE_DB_TESTS_EXE [GTEST ARGS...]" >&2
  exit 2
fi
tests=$1
shift
[ -f "$tests" ] || { echo "db_tests_test: no $tests (build it with scripts/build-windows.sh)" >&2; exit 2; }
for tool in openssl mariadbd mariadb mariadb-install-db; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "db_tests_test: '$tool' is not installed (scripts/install-deps.sh)" >&2; exit 2; }
done
wine_require
sandbox_script=$(cd "$here/../.." && pwd)/scripts/mariadb-sandbox.sh

# A short path: the servers' sockets live below it.
work=$(mktemp -d /tmp/pv-wdb.XXXXXX)
channel=$work/channel
servers=$work/s
mkdir -p "$channel" "$servers" "$work/tmp"
watcher=

cleanup() {
  local rc=$? dir
  if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; fi
  wine_cleanup
  for dir in "$servers"/*/; do
    [ -d "$dir" ] && bash "$sandbox_script" stop "$dir" --hard >/dev/null 2>&1 || true
  done
  if [ "$rc" -eq 0 ] && [ "${PUNCHVANE_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  else
    echo "work directory kept: $work" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Serves the channel until this script ends it. The requests come one at a time from the tests.
serve_channel() {
  local request name
  # A server started for the exe stops when this script ends.
  export SANDBOX_OWNER_PID=$$
  while :; do
    for request in "$channel"/*.sh; do
      [ -e "$request" ] || continue
      name=${request%.sh}
      mv "$request" "$name.run"
      local status=0
      (cd "$work" && bash "$name.run") >"$name.out" 2>"$name.err" </dev/null || status=$?
      echo "$status" >"$name.new-status"
      mv "$name.new-status" "$name.status"
    done
    sleep 0.05
  done
}

export LANG=de_DE.UTF-8
unset LC_ALL LC_COLLATE LC_TIME
wine_setup "$work"
serve_channel &
watcher=$!

PUNCHVANE_TEST_CHANNEL=$(wine_path "$channel")
PUNCHVANE_TEST_SERVERS=$(wine_path "$servers")
PUNCHVANE_TEST_TEMP=$(wine_path "$work/tmp")
export PUNCHVANE_TEST_CHANNEL PUNCHVANE_TEST_SERVERS PUNCHVANE_TEST_TEMP
wine_run "$tests" "$@" 2>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
