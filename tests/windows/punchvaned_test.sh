#!/usr/bin/env bash
# punchvaned.exe under Wine against a throwaway MariaDB on 127.0.0.1
# (scripts/mariadb-sandbox.sh): a program folder with Konfig.ini (Kestrolan) and Datenbank.ini,
# a few employees and bookings. The first run exports every booking into buchungen.txt, byte for
# byte the Kestrolan lines in the line order with CR LF, and marks the rows 999; a second run
# finds nothing new and leaves the file as it is. A server that refuses the connection is named
# with Windows' text for that. Run as a service, the program stops cleanly on Ctrl+C (Wine turns
# SIGINT into the console's Ctrl+C event).
#
#   punchvaned_test.sh PUNCHVANED_EXE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: punchvaned_test.sh PUNCHVANED_EXE" >&2
  exit 2
fi
punchvane=$1
wine_require
rel_setup wine-punchvaned
# The Wine prefix goes before the server and the work directory.
trap 'rc=$?; wine_cleanup; (exit $rc); rel_cleanup' EXIT

program_dir=$work/program
export_dir=$work/export
mkdir -p "$export_dir"
write_program_dir "$program_dir" "$(wine_path "$export_dir")"
add_employees
add_good_bookings 1 40

# The expected file: every good booking's line, in the line order (for these lines of digits,
# blanks and hyphens in fixed places that is the byte order), each ended by CR LF.
expected_lines | cut -f3 | LC_ALL=C sort | sed 's/$/\r/' >"$work/expected.txt"
[ "$(wc -l <"$work/expected.txt")" -eq 40 ] || { echo "expected 40 lines" >&2; exit 1; }

wine_setup "$work"

# run_once NAME [EXPECTED-STATUS]
run_once() {
  local name=$1 want=${2:-0} rc=0
  LANG=de_DE.UTF-8 wine_run "$punchvane" --once --dir "$(wine_path "$program_dir")" \
    >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    fail "$name: exit status $rc, expected $want"
    tr -d '\r' <"$work/$name.out" | sed 's/^/  out: /'
    tr -d '\r' <"$work/$name.err" | sed 's/^/  err: /'
  fi
}

run_once first
check_equal_files "first run" "$work/expected.txt" "$export_dir/buchungen.txt"
[ "$(pending_good)" -eq 0 ] || fail "first run: $(pending_good) bookings not marked 999"
unmarked=$(sql -e "select count(*) from checkinout where sensorid <> '999'")
[ "$unmarked" -eq 0 ] || fail "first run: $unmarked rows not marked 999"

run_once second
check_equal_files "second run" "$work/expected.txt" "$export_dir/buchungen.txt"

# Nothing listens on port 1.
sed -i 's/^Port=.*\r$/Port=1\r/' "$program_dir/Datenbank.ini"
run_once refused 1
refused=$(tr -d '\r' <"$work/refused.err")
case "$refused" in
  *"MySQL50Connection1 : Server connect failed. (127.0.0.1:1: Unknown error"*)
    fail "refused: the system's text is missing: $refused" ;;
  *"MySQL50Connection1 : Server connect failed. (127.0.0.1:1: "?*")"*) ;;
  *) fail "refused: $refused" ;;
esac
check_equal_files "refused run" "$work/expected.txt" "$export_dir/buchungen.txt"

# The service, on the server again: it runs its first cycle, waits for the next one and stops on
# Ctrl+C with status 0.
sed -i "s/^Port=1\r\$/Port=$db_port\r/" "$program_dir/Datenbank.ini"
LANG=de_DE.UTF-8 wine "$punchvane" --dir "$(wine_path "$program_dir")" \
  >"$work/service.out" 2>"$work/service.err" &
service=$!
rel_jobs+=("$service")
for _ in $(seq 1 120); do
  grep -q ' info: settings: ' "$work/service.err" 2>/dev/null && break
  sleep 0.5
done
# The Windows program is a process of its own beside the wine command that started it.
windows_pid=$(pgrep -f "punchvaned\.exe --dir .*${work##*/}" | head -n 1 || true)
if [ -z "$windows_pid" ]; then
  fail "service: not running"
else
  kill -INT "$windows_pid"
  for _ in $(seq 1 60); do
    kill -0 "$service" 2>/dev/null || break
    sleep 0.5
  done
  rc=0
  if kill -0 "$service" 2>/dev/null; then
    fail "service: still running after Ctrl+C"
  else
    wait "$service" || rc=$?
    [ "$rc" -eq 0 ] || fail "service: exit status $rc after Ctrl+C"
    grep -q ' info: stopped' "$work/service.err" || fail "service: no 'stopped' in its log"
  fi
fi
check_equal_files "service" "$work/expected.txt" "$export_dir/buchungen.txt"
[ "$rel_fail_count" -eq 0 ] || tr -d '\r' <"$work/service.err" | sed 's/^/  service: /'

if [ "$rel_fail_count" -ne 0 ]; then
  echo "punchvaned_test: $rel_fail_count check(s) failed" >&2
  exit 1
fi
echo "punchvaned_test: buchungen.txt as expected after every run, every row marked 999; the service stopped on Ctrl+C"
