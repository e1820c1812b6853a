#!/usr/bin/env bash
# punchvane.exe's window under Wine in Xvfb, driven as a person would through its controls by
# window_driver.exe, against a throwaway MariaDB on 127.0.0.1 (scripts/mariadb-sandbox.sh):
#   - a start-up that cannot reach the server writes its one line to fehler.txt, and the first
#     cycle's failure comes as the error report, whose OK leaves the export stopped;
#   - on the fixture the grid shows the pending bookings (a Windows-1252 "ü" among their texts),
#     the first cycle exports them into buchungen.txt (byte for byte, CR LF) in an export
#     directory whose name holds an "ä", and the grid empties;
#   - without Konfig.ini a box names the missing file and the folder, the export stays stopped
#     with the text in the status line, and the window goes on by itself once the file is there;
#   - Stop switches the caption to Start and the export off, Start switches both back;
#   - another exporter holding the lock is no error: no box, the status line names the holder,
#     the export keeps running and exports once the lock is free;
#   - the parameter dialog shows Konfig.ini's values (the path's Windows-1252 "ä" included),
#     and a new interval applied writes Konfig.ini byte for byte as the Qt dialog does and
#     shows on the status line;
#   - Ende closes the window and the program ends with status 0.
#
#   window_test.sh PUNCHVANE_EXE WINDOW_DRIVER_EXE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: window_test.sh PUNCHVANE_EXE WINDOW_DRIVER_EXE" >&2
  exit 2
fi
punchvane=$1
driver=$2
wine_require
rel_setup wine-window
trap 'rc=$?; wine_cleanup; ui_display_stop; (exit $rc); rel_cleanup' EXIT

main_class=PunchvaneMainWindow
dialog_class=PunchvaneParameterDialog

# drive COMMAND ARGS: the driver's output with CR removed; its status is the driver's.
drive() {
  local out rc=0
  out=$(wine_run "$driver" "$@" 2>"$work/driver.err") || rc=$?
  printf '%s' "$out" | tr -d '\r'
  return "$rc"
}

# expect WHAT EXPECTED COMMAND ARGS: the driver's output must be EXPECTED.
expect() {
  local what=$1 expected=$2 actual
  shift 2
  actual=$(drive "$@") || true
  [ "$actual" = "$expected" ] ||
    fail "$what: '$actual', expected '$expected' ($(tr -d '\r' <"$work/driver.err"))"
}

# eventually WHAT SECONDS TEST...: waits for a shell test to hold.
eventually() {
  local what=$1 seconds=$2 _
  shift 2
  for _ in $(seq 1 $((seconds * 2))); do
    "$@" && return 0
    sleep 0.5
  done
  fail "$what: not within ${seconds}s"
  return 1
}

rows_are() { [ "$(drive rows "$main_class" || true)" = "$1" ]; }
status_has() { drive status "$main_class" 2>/dev/null | head -n 1 | grep -q -- "$1"; }
status_has_text() { drive status "$main_class" 2>/dev/null | head -n 1 | grep -qF -- "$1"; }

# start_window DIR: punchvane.exe on program directory DIR, in the background.
start_window() {
  LANG=de_DE.UTF-8 wine "$punchvane" --dir "$(wine_path "$1")" \
    >"$work/window.out" 2>"$work/window.err" &
  window=$!
  rel_jobs+=("$window")
  expect "title" "Kestrolan Punchvane" wait "$main_class" 60
}

# end_window: Ende, then the window is gone and the program has ended with status 0.
end_window() {
  drive click "$main_class" Ende || fail "Ende: $(tr -d '\r' <"$work/driver.err")"
  drive gone "$main_class" 30 || fail "Ende: the window stays"
  local rc=0 _
  for _ in $(seq 1 60); do
    kill -0 "$window" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$window" 2>/dev/null; then
    fail "Ende: the program still runs"
  else
    wait "$window" || rc=$?
    [ "$rc" -eq 0 ] || fail "Ende: exit status $rc"
  fi
}

# The program directories. The export directory's name holds an "ä", which Konfig.ini keeps as
# the Windows-1252 byte E4.
export_dir=$work/export-ä
mkdir -p "$export_dir"
program_dir=$work/program
mkdir -p "$program_dir"
konfig() {
  printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=%s\r\n\r\n[ExportIntervall]\r\nIntervall=%s\r\n' \
    "$(wine_path "$export_dir")" "$1" | iconv -f UTF-8 -t WINDOWS-1252
}
konfig 10000 >"$program_dir/Konfig.ini"
printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\n' "$db_port" \
  >"$program_dir/Datenbank.ini"
unreachable_dir=$work/unreachable
mkdir -p "$unreachable_dir"
cp "$program_dir/Konfig.ini" "$unreachable_dir/"
printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=1\r\nUserName=root\r\n' \
  >"$unreachable_dir/Datenbank.ini"

add_employees
add_good_bookings 1 40
# The oldest booking's SN holds a "ü", which the server sends as the latin1 (Windows-1252) byte FC.
sql -e "update checkinout set SN = 'Tür' where Memoinfo = 'good' order by checktime limit 1"
expected_lines checkinout | cut -f3 | LC_ALL=C sort | sed 's/$/\r/' >"$work/expected-first.txt"

wine_setup "$work"
ui_display_start "$work"
ui_virtual_desktop 1024x768

# A start-up that cannot reach the server: its one line in fehler.txt, the window still up.
start_window "$unreachable_dir"
eventually "failed start-up: fehler.txt" 20 test -s "$unreachable_dir/fehler.txt"
startup_line=$(cat "$unreachable_dir/fehler.txt")
case "$startup_line" in
  "Fehler in der Routine onshow: MySQL50Connection1 : Server connect failed. (127.0.0.1:1: "?*$')\r') ;;
  *) fail "failed start-up: fehler.txt holds '$startup_line'" ;;
esac
[ "$(wc -l <"$unreachable_dir/fehler.txt")" -eq 1 ] || fail "failed start-up: not one line"
# The first cycle fails the same way: the error report, whose OK goes on with the export stopped.
report=$(drive box Punchvane 30) || fail "failed cycle: no error report"
case "$report" in
  "MySQL50Connection1 : Server connect failed. (127.0.0.1:1: "?*").

Press OK to ignore and risk data corruption.
Press Cancel to kill the program.") ;;
  *) fail "failed cycle: the report reads '$report'" ;;
esac
drive answer Punchvane OK || fail "failed cycle: OK: $(tr -d '\r' <"$work/driver.err")"
expect "failed cycle: caption" "$(printf 'Parameter\nEnde\nStart')" buttons "$main_class"
end_window

# Without Konfig.ini: a box says which file is missing where, the export stays stopped (Start does
# not start it) with the text in the status line, and the window goes on once the file is there.
waiting_dir=$work/waiting
mkdir -p "$waiting_dir"
cp "$program_dir/Datenbank.ini" "$waiting_dir/"
start_window "$waiting_dir"
missing_head="Konfig.ini is missing in \"$(wine_path "$waiting_dir")\\\": no booking is read"
warning=$(drive box Punchvane 30) || fail "missing Konfig.ini: no box"
[ "$warning" = "$missing_head, exported or marked without it. Write it there, or name the folder that holds it with --dir." ] ||
  fail "missing Konfig.ini: the box reads '$warning'"
drive answer Punchvane OK || fail "missing Konfig.ini: OK: $(tr -d '\r' <"$work/driver.err")"
drive click "$main_class" Start || fail "missing Konfig.ini: Start: $(tr -d '\r' <"$work/driver.err")"
expect "missing Konfig.ini: caption" "$(printf 'Parameter\nEnde\nStart')" buttons "$main_class"
eventually "missing Konfig.ini: status line" 30 status_has_text " (stopped) - $missing_head"
[ "$(rows_are 0 && echo none)" = none ] || fail "missing Konfig.ini: the grid shows rows"
# A long interval, so that no cycle of this window exports the fixture's bookings.
konfig 600000 >"$waiting_dir/Konfig.ini"
eventually "Konfig.ini written: status line" 30 status_has ' (running: 600 Sek\.)$'
expect "Konfig.ini written: caption" "$(printf 'Parameter\nEnde\nStop')" buttons "$main_class"
eventually "Konfig.ini written: grid" 10 rows_are 40
end_window

# On the fixture: the grid over the 40 pending bookings, the buttons, the status line.
start_window "$program_dir"
eventually "grid: 40 rows" 10 rows_are 40
expect "columns" "$(printf '\nid\nuserid\nchecktime\nchecktype\nverifycode\nSN\nsensorid\nWorkCode\nReserved\nbadgenumber')" \
  columns "$main_class"
# The grid shows the newest first: the oldest booking is the last row; SN is its sixth column.
expect "grid: the oldest booking's SN" "Tür" cell "$main_class" 39 6
expect "buttons" "$(printf 'Parameter\nEnde\nStop')" buttons "$main_class"
# The status bar's one part: the time and the run state, from the status timer's first tick on.
# The time follows the locale's time format, whose hour may have no leading zero ("9:07:18").
status_line_running_10() {
  drive status "$main_class" >"$work/status-line" 2>&1 || true
  [[ "$(cat "$work/status-line")" =~ ^[0-9]{1,2}:[0-9]{2}:[0-9]{2}\ \(running:\ 10\ Sek\.\)$ ]]
}
eventually "status line" 30 status_line_running_10 ||
  fail "status line: last read '$(tr -d '\r' <"$work/status-line")'; the program $(kill -0 "$window" 2>/dev/null && echo runs || echo "has ended"); its errors: $(tail -c 2000 "$work/window.err")"

# The first cycle exports them and the grid empties.
eventually "first cycle: buchungen.txt" 30 test -s "$export_dir/buchungen.txt"
eventually "first cycle: the grid empties" 10 rows_are 0
check_equal_files "first cycle" "$work/expected-first.txt" "$export_dir/buchungen.txt"
[ "$(pending_good)" -eq 0 ] || fail "first cycle: $(pending_good) bookings not marked 999"
mv "$export_dir/buchungen.txt" "$work/delivered-first.txt"

# Stop: the caption reads Start, the status line (stopped), and no cycle runs.
drive click "$main_class" Stop || fail "Stop: $(tr -d '\r' <"$work/driver.err")"
expect "Stop's caption" "$(printf 'Parameter\nEnde\nStart')" buttons "$main_class"
eventually "Stop: status line" 30 status_has ' (stopped)$'
add_good_bookings 41 45
sleep 12
[ ! -e "$export_dir/buchungen.txt" ] || fail "Stop: a cycle exported while stopped"
[ "$(pending_good)" -eq 5 ] || fail "Stop: $(pending_good) bookings pending, expected 5"

# Start: the caption reads Stop again and the next cycle exports the new bookings.
drive click "$main_class" Start || fail "Start: $(tr -d '\r' <"$work/driver.err")"
expect "Start's caption" "$(printf 'Parameter\nEnde\nStop')" buttons "$main_class"
eventually "Start: status line" 30 status_has ' (running: 10 Sek\.)$'
eventually "Start: buchungen.txt" 30 test -s "$export_dir/buchungen.txt"
expected_lines checkinout | cut -f3 | LC_ALL=C sort | sed 's/$/\r/' >"$work/expected-all.txt"
LC_ALL=C sort "$work/delivered-first.txt" "$export_dir/buchungen.txt" >"$work/delivered-all.txt"
check_equal_files "Start: both cycles' lines" "$work/expected-all.txt" "$work/delivered-all.txt"
[ "$(wc -l <"$export_dir/buchungen.txt")" -eq 5 ] || fail "Start: not 5 new lines"
[ "$(pending_good)" -eq 0 ] || fail "Start: $(pending_good) bookings not marked 999"

# Another exporter holds the database's lock (a client of the test's stands in for the service
# beside the window): the cycle is skipped without an error box, the status line names the
# holder, the export keeps running, and a cycle after the lock is free exports.
sql -e "do get_lock('punchvane:icdat', 0); do sleep(25)" &
holder=$!
rel_jobs+=("$holder")
add_good_bookings 46 47
eventually "busy: status line" 40 status_has \
  ' (running: 10 Sek\.) - Export cycle skipped: another export holds the lock "punchvane:icdat"'
if drive box Punchvane 2 >/dev/null 2>&1; then fail "busy: an error box"; fi
expect "busy: caption" "$(printf 'Parameter\nEnde\nStop')" buttons "$main_class"
[ "$(pending_good)" -eq 2 ] || fail "busy: $(pending_good) bookings pending, expected 2"
wait "$holder" || true
busy_exported() { [ "$(pending_good)" -eq 0 ]; }
eventually "busy: the next cycle exports" 40 busy_exported
eventually "busy: status line again" 30 status_has ' (running: 10 Sek\.)$'

# The parameter dialog: Konfig.ini's values, then a new interval applied.
drive click "$main_class" Parameter || fail "Parameter: $(tr -d '\r' <"$work/driver.err")"
expect "dialog title" "Form2" wait "$dialog_class" 20
expect "dialog buttons" "$(printf 'Übernehmen\nAbbruch\n')" buttons "$dialog_class"
expect "type field" "Kestrolan" field "$dialog_class" ComboBox 0
expect "path field" "$(wine_path "$export_dir")" field "$dialog_class" Edit 1
expect "interval field" "10" field "$dialog_class" Edit 2
drive type "$dialog_class" Edit 2 20 || fail "interval: $(tr -d '\r' <"$work/driver.err")"
drive click "$dialog_class" "Übernehmen" || fail "Übernehmen: $(tr -d '\r' <"$work/driver.err")"
drive gone "$dialog_class" 30 || fail "Übernehmen: the dialog stays"
konfig 20000 >"$work/expected-konfig.ini"
check_equal_files "Konfig.ini after Übernehmen" "$work/expected-konfig.ini" "$program_dir/Konfig.ini"
eventually "new interval: status line" 30 status_has ' (running: 20 Sek\.)$'

end_window
if [ "$rel_fail_count" -ne 0 ]; then
  tr -d '\r' <"$work/window.err" | tail -n 20 | sed 's/^/  window: /'
  echo "window_test: $rel_fail_count check(s) failed" >&2
  exit 1
fi
echo "window_test: start-up failure in fehler.txt and the error report; a missing Konfig.ini waited for; the grid, the first cycle, Stop and Start, another exporter at work, the parameter dialog and Ende as expected"
