#!/usr/bin/env bash
# punchvaned.exe as a Windows service under Wine, against a throwaway MariaDB on 127.0.0.1
# (scripts/mariadb-sandbox.sh). A site of its own: --install-service --name --dir registers it
# (stopped, manual start, LocalSystem, its binary path, its event source); started, the service
# exports the program directory's bookings (a few thousand, some failing) into buchungen.txt and
# marks them; a stop sent while that cycle works ends the service once the cycle is done, so
# every good booking is either in the file and marked 999 or neither; --check beside the running
# service reads what it did; a wrong password gives error entries without the password in them;
# --remove-service deletes it and its event source; a second removal and a wrong option fail with
# their texts. --install-service refuses, installing nothing, a --dir that does not exist, one
# that is a file, and the site's folder for a second service (named in other letter case, with /
# and a trailing /), and installed again under the site's own name it updates the service. The
# event log entries are read at their levels from Wine's eventlog channel (Wine keeps no event
# log: ReportEventW traces information, warns warnings, errs errors).
# The stop comes while the cycle waits for a row that a transaction of the test holds, so it
# surely comes during the cycle.
#
#   punchvaned_service_test.sh PUNCHVANED_EXE
#
# Wine ends services.exe with its last ordinary process, so the Windows commands run in one
# `wine cmd /c` script; it waits for flag files from this script, which watches the export
# directory and sends the stop during the cycle with `wine sc stop` (Wine's cmd polls too slowly
# for that).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: punchvaned_service_test.sh PUNCHVANED_EXE" >&2
  exit 2
fi
punchvane=$1
wine_require
rel_setup wine-service
trap 'rc=$?; wine_cleanup; (exit $rc); rel_cleanup' EXIT

readonly bookings=4000
readonly password=Geheim-4711
name=pvsite
site=$work/site\ b
export_dir=$work/export
flags=$work/flags
mkdir -p "$work/bin" "$export_dir" "$flags"
cp "$punchvane" "$work/bin/punchvaned.exe"
write_program_dir "$site" "$(wine_path "$export_dir")"
printf '\r\n[ExportIntervall]\r\nIntervall=1000\r\n' >>"$site/Konfig.ini"
add_employees
add_good_bookings 1 "$bookings"
add_odd_bookings 2

exe=$(wine_path "$work/bin/punchvaned.exe")
dir=$(wine_path "$site")
# The site's folder as another administrator might name it.
dir_variant=$(tr '[:lower:]' '[:upper:]' <<<"${dir//\\//}")/
flag=$(wine_path "$flags")
services_key='HKLM\SYSTEM\CurrentControlSet\Services'
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Punchvane$'$name

wine_setup "$work"

cat >"$work/run.cmd" <<SCRIPT
@echo off
echo === install
"$exe" --install-service --name $name --dir "$dir"
echo rc=%ERRORLEVEL%
echo === installed
sc query $name
reg query $services_key\\$name
reg query "$source_key"
echo === refused
"$exe" --install-service --name $name-nowhere --dir "$dir\\nowhere" 2>&1
echo rc=%ERRORLEVEL%
"$exe" --install-service --name $name-twin --dir "$dir_variant" 2>&1
echo rc=%ERRORLEVEL%
"$exe" --install-service --name $name-file --dir "$dir\\Konfig.ini" 2>&1
echo rc=%ERRORLEVEL%
echo === not installed
sc query $name-nowhere >nul 2>&1
echo nowhere rc=%ERRORLEVEL%
sc query $name-twin >nul 2>&1
echo twin rc=%ERRORLEVEL%
sc query $name-file >nul 2>&1
echo file rc=%ERRORLEVEL%
reg query "$source_key-twin" >nul 2>&1
echo twin source rc=%ERRORLEVEL%
echo === reinstall
"$exe" --install-service --name $name --dir "$dir"
echo rc=%ERRORLEVEL%
sc query $name
echo === start
net start $name
echo rc=%ERRORLEVEL%
echo started> "$flag\\started"
rem The stop comes from the test while the first cycle works.
call :waitfile "$flag\\stop-sent" 120
call :waitstopped
echo === stopped
sc query $name
echo stopped> "$flag\\stopped"
call :waitfile "$flag\\checked" 60
echo === beside
net start $name
ping -n 3 127.0.0.1 >nul
"$exe" --check --dir "$dir"
echo rc=%ERRORLEVEL%
sc query $name
net stop $name
call :waitstopped
echo === password
>>"$dir\\Datenbank.ini" echo Password=$password
net start $name
echo rc=%ERRORLEVEL%
ping -n 5 127.0.0.1 >nul
net stop $name
call :waitstopped
sc query $name
echo === remove
"$exe" --remove-service --name $name
echo rc=%ERRORLEVEL%
echo === removed
sc query $name
echo rc=%ERRORLEVEL%
reg query "$source_key"
echo rc=%ERRORLEVEL%
echo === remove again
"$exe" --remove-service --name $name 2>&1
echo rc=%ERRORLEVEL%
echo === wrong option
"$exe" --install-service --nmae $name 2>&1
echo rc=%ERRORLEVEL%
echo === end
exit /b 0

:waitfile
set tries=0
:waitfile_loop
if exist "%~1" exit /b 0
set /a tries=tries+1
if %tries% geq %2 exit /b 1
ping -n 2 127.0.0.1 >nul
goto waitfile_loop

rem Wine's net stop may return while the service still finishes its cycle (STOP_PENDING).
:waitstopped
set tries=0
:waitstopped_loop
sc query $name | find "STOPPED" >nul
if not errorlevel 1 exit /b 0
set /a tries=tries+1
if %tries% geq 120 exit /b 1
ping -n 2 127.0.0.1 >nul
goto waitstopped_loop
SCRIPT

log=$work/run.log
WINE_RUN_TIMEOUT=600 WINEDEBUG=-all,trace+eventlog,warn+eventlog,err+eventlog \
  svc_run_script "$work/run.cmd" "$log" "$work/wine.log" &
script=$!
rel_jobs+=("$script")

# The stop, sent while the first cycle works: a transaction of the test holds booking 1's row, so
# the cycle waits in marking its rows, with the export directory's lock held, until the test lets
# it go on. Meanwhile the service reports STOP_PENDING.
mkfifo "$work/hold"
{ echo "begin; select id from checkinout where id = 1 for update;"; cat "$work/hold"; } |
  sql >/dev/null &
holder=$!
rel_jobs+=("$holder")
for _ in $(seq 1 100); do
  [ "$(sql -e 'select count(*) from information_schema.innodb_trx')" -ge 1 ] && break
  sleep 0.1
done
lock=$export_dir/punchvane.lock
if svc_wait_file "$flags/started" 180 && svc_wait_file "$lock" 120; then
  # The cycle has fetched its rows when it waits for the row.
  for _ in $(seq 1 300); do
    [ "$(sql -e "select count(*) from information_schema.innodb_trx where trx_state = 'LOCK WAIT'")" -ge 1 ] && break
    sleep 0.1
  done
  timeout -k 5 60 wine sc stop "$name" >"$work/sc-stop.log" 2>&1 || true
  timeout -k 5 60 wine sc query "$name" >"$work/sc-pending.log" 2>&1 || true
  [ -e "$lock" ] || fail "the cycle ended before the stop was sent: the test shows nothing"
  grep -Eq 'STATE +: 3 +STOP_PENDING' "$work/sc-pending.log" ||
    fail "no STOP_PENDING while the cycle works: $(tr -d '\r' <"$work/sc-pending.log")"
else
  fail "the service did not start a cycle"
fi
echo "commit;" >"$work/hold"
wait "$holder" || fail "the test's transaction ended with an error"
touch "$flags/stop-sent"

# Once the service has stopped: every good booking in the file and marked, or neither.
if svc_wait_file "$flags/stopped" 180; then
  expected_lines checkinout | awk -F'\t' '$2 == "999" { print $3 "\r" }' | LC_ALL=C sort >"$work/marked.txt"
  LC_ALL=C sort "$export_dir/buchungen.txt" >"$work/written.txt" 2>/dev/null || true
  check_equal_files "after the stop: the lines of the marked bookings" "$work/marked.txt" \
    "$work/written.txt"
  [ -s "$work/marked.txt" ] || fail "after the stop: no booking exported"
  check_whole_line_file "$export_dir/buchungen.txt" >/dev/null || fail "buchungen.txt: torn lines"
else
  fail "the service did not stop"
fi
touch "$flags/checked"

rc=0
wait "$script" || rc=$?
[ "$rc" -eq 0 ] || fail "wine cmd /c run.cmd ended with $rc"

svc_expect "$log" install '^rc=0$'
svc_expect "$log" install "service $name created \(manual start, account LocalSystem\)"
svc_expect "$log" installed 'STATE +: 1 +STOPPED'
svc_expect "$log" installed 'Start +REG_DWORD +0x3$'
svc_expect "$log" installed 'ObjectName +REG_SZ +LocalSystem$'
svc_expect "$log" installed "ImagePath +REG_(EXPAND_)?SZ +\"[^\"]*punchvaned\.exe\" --service --name $name --dir \"[^\"]*site b\"$"
svc_expect "$log" installed 'EventMessageFile +REG_EXPAND_SZ +.*punchvaned\.exe$'
refused=$(svc_section "$log" refused)
# The second service's folder as the program names it: absolute, with \ and no trailing one.
twin_dir=${dir_variant%/}
twin_dir=${twin_dir//\//\\}
expected_refused="punchvaned: cannot install service $name-nowhere: the program directory does not exist: \"$dir\\nowhere\"
rc=1
punchvaned: cannot install service $name-twin: service $name serves the program directory already: \"$twin_dir\"; one service per program directory
rc=1
punchvaned: cannot install service $name-file: the program directory is a file, not a folder: \"$dir\\Konfig.ini\"
rc=1"
[ "$refused" = "$expected_refused" ] || fail "refused: expected
$expected_refused
but got
$refused"
svc_expect "$log" 'not installed' '^nowhere rc=[1-9]'
svc_expect "$log" 'not installed' '^twin rc=[1-9]'
svc_expect "$log" 'not installed' '^file rc=[1-9]'
svc_expect "$log" 'not installed' '^twin source rc=[1-9]'
svc_expect "$log" reinstall '^rc=0$'
svc_expect "$log" reinstall "^service $name exists: program path and settings updated, start type kept$"
svc_expect "$log" reinstall 'STATE +: 1 +STOPPED'
svc_expect "$log" start '^rc=0$'
svc_expect "$log" stopped 'STATE +: 1 +STOPPED'
svc_expect "$log" stopped 'WIN32_EXIT_CODE +: 0 '
svc_expect "$log" beside '^PUNCHVANE (OK|WARNING) - '
svc_expect "$log" beside '^rc=[01]$'
svc_expect "$log" beside 'STATE +: 4 +RUNNING'
svc_expect "$log" password '^rc=0$'
svc_expect "$log" password 'STATE +: 1 +STOPPED'
svc_expect "$log" remove '^rc=0$'
svc_expect "$log" remove "service $name deleted"
svc_expect "$log" removed '^rc=[1-9]'
[ "$(svc_section "$log" removed | grep -c '^rc=[1-9]')" -eq 2 ] ||
  fail "removed: sc query and reg query of the event source should both fail"
svc_expect "$log" 'remove again' "^punchvaned: cannot open service $name: .+ \(Win32 error 1060\)$"
svc_expect "$log" 'remove again' '^rc=1$'
svc_expect "$log" 'wrong option' "^punchvaned: unknown option '--nmae'$"
svc_expect "$log" 'wrong option' '^Usage: punchvaned '
svc_expect "$log" 'wrong option' '^rc=2$'

# The journal's texts at the journal's levels.
for entry in 'trace:eventlog:ReportEventW L"started in ' \
  'trace:eventlog:ReportEventW L"settings: database icdat on 127.0.0.1:[0-9]+ as root, ' \
  'trace:eventlog:ReportEventW L"lines written: [0-9]+, rows exported: [0-9]+, rows failed: [0-9]+, export file: ' \
  'warn:eventlog:ReportEventW L"row [0-9]+ not exported: ' \
  'err:eventlog:ReportEventW L"Fehler in der Routine onshow: MySQL50Connection1 : ' \
  'err:eventlog:ReportEventW L"export cycle failed: ' \
  'trace:eventlog:ReportEventW L"stopped"'; do
  grep -Eq -- "$entry" "$work/wine.log" || fail "no event log entry matching '$entry'"
done
! grep -q -- "$password" "$work/wine.log" || fail "the password is in the event log"

if [ "$rel_fail_count" -ne 0 ]; then
  echo "--- script output" >&2
  cat "$log" >&2
  echo "punchvaned_service_test: $rel_fail_count check(s) failed" >&2
  exit 1
fi
echo "punchvaned_service_test: passed"
