#!/usr/bin/env bash
# punchvaned.exe under Wine against a throwaway MariaDB on 127.0.0.1
# (scripts/mariadb-sandbox.sh), alone and beside the Linux build's punchvaned.
#
# Alone: a program folder with Konfig.ini (Kestrolan) and Datenbank.ini, a few employees and
# bookings. The first run exports every booking into buchungen.txt, byte for byte the Kestrolan
# lines in the line order with CR LF, and marks the rows 999; a second run finds nothing new and
# leaves the file as it is. A server that refuses the connection is named with Windows' text for
# that.
#
# Beside Linux: both programs over the same bookings (good ones in winter and summer and across
# the spring change, and rows that fail conversion), each with a program folder of its own
# holding the same settings (LANG=de_DE.UTF-8, summer time by the zone Europe/Berlin), the
# database's markers set back before each program's run. For Kestrolan, GBODatacomp and XPlan,
# `--once` writes the same buchungen.txt byte for byte; `--once`, `--check`, `--failed`,
# `--reexport` (with and without --dry-run, and the Restoredaten.ini it writes), `--help` (with
# the Windows service's options added on Windows), `--version`, and `--check` with `--dir` naming
# a folder that does not exist print the same texts with the same exit status; the service with `--metrics-file` writes the same metrics and the same
# buchungen.txt, and punchvaned.exe stops cleanly on Ctrl+C (Wine turns SIGINT into the
# console's Ctrl+C event). Before two texts are compared (same_text below), what differs by
# nature is replaced:
#   - each program's folder root (Linux: /tmp/...; Windows: Z:\tmp\...) by <ROOT>, and the
#     separators of the path that follows it by "/": each system names its files with its own
#     separator;
#   - CR LF by LF: the Windows console's line end;
#   - "N s ago" and "last_cycle=Ns" by N: the seconds since the last cycle;
#   - the values of punchvane_last_success_timestamp_seconds and
#     punchvane_cycle_duration_seconds by N: the moment and the length of a cycle.
#
#   punchvaned_test.sh PUNCHVANED_EXE [LINUX_BUILD_DIR]
#
# LINUX_BUILD_DIR (default <source>/build) holds the Linux build's punchvaned.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: punchvaned_test.sh PUNCHVANED_EXE [LINUX_BUILD_DIR]" >&2
  exit 2
fi
punchvane=$1
linux_build=${2:-$source_dir/build}
linux_punchvaned=$linux_build/punchvaned
[ -f "$punchvane" ] || { echo "punchvaned_test: no $punchvane (build it with scripts/build-windows.sh)" >&2; exit 2; }
if [ ! -x "$linux_punchvaned" ]; then
  echo "punchvaned_test: no Linux punchvaned at $linux_punchvaned: build the Linux program first" \
    "(cmake -S . -B build -G Ninja && ninja -C build punchvaned) or name its build folder" >&2
  exit 2
fi

# lib.sh's checks count into this script's failures.
fail() { wine_test_fail "$*"; }

wine_test_begin punchvaned
sandbox_script=$source_dir/scripts/mariadb-sandbox.sh
db_dir=$work/db
wine_test_at_exit 'bash "$sandbox_script" stop "$db_dir" --hard >/dev/null 2>&1'
wine_test_at_exit 'for pid in "${rel_jobs[@]}"; do kill -KILL "$pid" 2>/dev/null; done'
db_port=$(SANDBOX_OWNER_PID=$$ bash "$sandbox_script" start "$db_dir")

export LANG=de_DE.UTF-8 TZ=Europe/Berlin
unset LC_ALL LC_COLLATE LC_TIME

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

# show NAME: the outputs of the run NAME, for a failure.
show() {
  tr -d '\r' <"$work/$1.out" | sed 's/^/  out: /' >&2
  tr -d '\r' <"$work/$1.err" | sed 's/^/  err: /' >&2
}

# run_once NAME [EXPECTED-STATUS]
run_once() {
  local name=$1 want=${2:-0} rc=0
  wine_run "$punchvane" --once --dir "$(wine_path "$program_dir")" \
    >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    fail "$name: exit status $rc, expected $want"
    show "$name"
  fi
}

run_once first
check_equal_files "first run" "$work/expected.txt" "$export_dir/buchungen.txt"
[ "$(pending_good)" -eq 0 ] || fail "first run: $(pending_good) bookings not marked 999"
unmarked=$(sql -e "select count(*) from checkinout where sensorid <> '999'")
[ "$unmarked" -eq 0 ] || fail "first run: $unmarked rows not marked 999"

# The second run finds nothing new: it leaves buchungen.txt and its backup as the first left them
# (the file's identity through the Windows calls, under Wine), same inode and time.
files_stat() { stat -c '%n %i %s %y' "$export_dir/buchungen.txt" "$export_dir/Sicherung Buchungen.txt"; }
before_idle=$(files_stat)
sleep 1
run_once second
check_equal_files "second run" "$work/expected.txt" "$export_dir/buchungen.txt"
[ "$(files_stat)" = "$before_idle" ] ||
  fail "second run (nothing new): buchungen.txt or its backup rewritten: $before_idle -> $(files_stat)"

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

# --- Beside the Linux build ---

# Summer bookings, some across the spring change (31 March 2013, 02:00 is skipped), and rows that
# fail conversion or never qualify.
add_good_bookings 128270 128300
add_good_bookings 260000 260020
add_odd_bookings 6
linux_root=$work/linux
windows_root=$work/windows
windows_root_name=$(wine_path "$windows_root")

# program_folder SYSTEM TYPE: the program folder of one program for one export type, with its
# export folder beside it.
program_folder() {
  local root export_name
  if [ "$1" = linux ]; then root=$linux_root; else root=$windows_root; fi
  mkdir -p "$root/$2/program" "$root/$2/export"
  if [ "$1" = linux ]; then export_name=$root/$2/export; else export_name=$(wine_path "$root/$2/export"); fi
  printf '[Exporttyp]\r\nTyp=%s\r\n\r\n[%s]\r\nExportpfad=%s\r\n\r\n[Sommerzeit]\r\nautomatisch=1\r\nZeitzone=Europe/Berlin\r\n' \
    "$2" "$2" "$export_name" >"$root/$2/program/Konfig.ini"
  printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\n' "$db_port" \
    >"$root/$2/program/Datenbank.ini"
  chmod 644 "$root/$2/program/Konfig.ini" "$root/$2/program/Datenbank.ini"
}

# Every row back to the marker it was inserted with.
reset_markers() { sql -e "update checkinout set sensorid = Reserved"; }

# run_both NAME TYPE ARGS...: runs both programs with ARGS and --dir of TYPE's program folder;
# their outputs go to NAME.linux.{out,err,rc} and NAME.windows.{out,err,rc}. Marker-changing
# runs set the markers back before each program.
run_both() {
  local name=$1 type=$2 rc
  shift 2
  rc=0
  LANG=de_DE.UTF-8 "$linux_punchvaned" "$@" --dir "$linux_root/$type/program" \
    >"$work/$name.linux.out" 2>"$work/$name.linux.err" </dev/null || rc=$?
  echo "$rc" >"$work/$name.linux.rc"
  [ "${name#once-}" = "$name" ] || reset_markers
  rc=0
  wine_run "$punchvane" "$@" --dir "$windows_root_name\\$type\\program" \
    >"$work/$name.windows.out" 2>"$work/$name.windows.err" </dev/null || rc=$?
  echo "$rc" >"$work/$name.windows.rc"
}

# The text of FILE with what differs by nature replaced (see the top of this file); ROOT is the
# folder root of the program that wrote it.
normalized() {
  local file=$1 root=$2
  ROOT=$root perl -pe '
    BEGIN { $root = $ENV{ROOT}; }
    s/\r$//;
    s/\Q$root\E([^\s"]*)/my $p = $1; $p =~ tr{\\}{\/}; "<ROOT>$p"/ge;
    s/\b\d+ s ago\b/N s ago/g;
    s/\blast_cycle=\d+s/last_cycle=Ns/g;
    s/^(punchvane_last_success_timestamp_seconds|punchvane_cycle_duration_seconds) \S+$/$1 N/;
  ' "$file"
}

# same_text WHAT LINUX-FILE WINDOWS-FILE
same_text() {
  if ! diff -u <(normalized "$2" "$linux_root") <(normalized "$3" "$windows_root_name") \
    >"$work/diff.txt"; then
    fail "$1: Linux (-) and Windows (+) differ"
    head -n 30 "$work/diff.txt" >&2
  fi
}

# same_run NAME: the same exit status, standard output and standard error.
same_run() {
  local name=$1
  [ "$(cat "$work/$name.linux.rc")" = "$(cat "$work/$name.windows.rc")" ] ||
    fail "$name: exit status $(cat "$work/$name.linux.rc") on Linux, $(cat "$work/$name.windows.rc") on Windows"
  same_text "$name: standard output" "$work/$name.linux.out" "$work/$name.windows.out"
  same_text "$name: standard error" "$work/$name.linux.err" "$work/$name.windows.err"
}

for type in Kestrolan GBODatacomp XPlan; do
  program_folder linux "$type"
  program_folder windows "$type"
  reset_markers
  run_both "once-$type" "$type" --once
  same_run "once-$type"
  [ "$(cat "$work/once-$type.linux.rc")" = 0 ] || { fail "once-$type: Linux failed"; show "once-$type.linux"; }
  linux_file=$linux_root/$type/export/buchungen.txt
  [ -s "$linux_file" ] || fail "$type: Linux wrote no buchungen.txt"
  check_equal_files "$type: buchungen.txt" "$linux_file" "$windows_root/$type/export/buchungen.txt"
  [ "$(ls "$linux_root/$type/export")" = "$(ls "$windows_root/$type/export")" ] ||
    fail "$type: other files in the export folders"
done

# The operator's tools, on the XPlan folders, the database as both programs left it.
run_both check XPlan --check
same_run check
run_both failed XPlan --failed
same_run failed
grep -q . "$work/failed.linux.out" || fail "failed: nothing listed"
run_both reexport-dry XPlan --reexport 2013-01-01 --dry-run
same_run reexport-dry
run_both reexport XPlan --reexport 2013-01-01 "2013-03-31 12:00:00"
same_run reexport
check_equal_files "Restoredaten.ini" "$linux_root/XPlan/program/Restoredaten.ini" \
  "$windows_root/XPlan/program/Restoredaten.ini"
run_both reexport-reversed XPlan --reexport 2013-02-01 2013-01-01
same_run reexport-reversed
# Windows' help has the Windows service's options besides: every line of Linux's help is there, in
# its order, and only lines are added.
run_both help XPlan --help
[ "$(cat "$work/help.linux.rc")" = "$(cat "$work/help.windows.rc")" ] || fail "help: exit status differs"
same_text "help: standard error" "$work/help.linux.err" "$work/help.windows.err"
if diff -u <(normalized "$work/help.linux.out" "$linux_root") \
  <(normalized "$work/help.windows.out" "$windows_root_name") | tail -n +3 | grep -q '^-'; then
  fail "help: a line of Linux's help is missing on Windows"
fi
grep -q -- '--install-service' "$work/help.windows.out" || fail "help: no --install-service on Windows"
run_both version XPlan --version
same_run version
mkdir -p "$linux_root/missing" "$windows_root/missing"
run_both missing-dir missing --check
same_run missing-dir

# The service with --metrics-file, on the Kestrolan folders: one cycle, then a stop (SIGTERM on
# Linux: a background job of this script ignores SIGINT; Ctrl+C under Wine), exit 0.
# wait_for FILE PATTERN: up to 60 s.
wait_for() {
  for _ in $(seq 1 120); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
completed='^punchvane_cycles_total{result="completed"} 1'
# The first cycle after 5 s, the next 5 s later: time enough to stop between the two.
for root in "$linux_root" "$windows_root"; do
  printf '\r\n[ExportIntervall]\r\nIntervall=5000\r\n' >>"$root/Kestrolan/program/Konfig.ini"
done
reset_markers
"$linux_punchvaned" --dir "$linux_root/Kestrolan/program" --metrics-file "$linux_root/metrics.prom" \
  >"$work/service.linux.out" 2>"$work/service.linux.err" &
linux_service=$!
rel_jobs+=("$linux_service")
wait_for "$linux_root/metrics.prom" "$completed" || fail "Linux service: no completed cycle in its metrics"
kill -TERM "$linux_service"
wait "$linux_service" || fail "Linux service: exit status $? after SIGTERM"

reset_markers
wine "$punchvane" --dir "$windows_root_name\\Kestrolan\\program" \
  --metrics-file "$windows_root_name\\metrics.prom" >"$work/service.out" 2>"$work/service.err" &
service=$!
rel_jobs+=("$service")
wait_for "$windows_root/metrics.prom" "$completed" || fail "service: no completed cycle in its metrics"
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
same_text "metrics file" "$linux_root/metrics.prom" "$windows_root/metrics.prom"
check_equal_files "service: buchungen.txt" "$linux_root/Kestrolan/export/buchungen.txt" \
  "$windows_root/Kestrolan/export/buchungen.txt"
[ "$wine_test_failures" -eq 0 ] || tr -d '\r' <"$work/service.err" | sed 's/^/  service: /'

wine_test_finish "buchungen.txt as expected after every run, every row marked 999; for" \
  "Kestrolan, GBODatacomp and XPlan the same files and texts as the Linux build; the service" \
  "stopped on Ctrl+C"
