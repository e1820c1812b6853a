#!/usr/bin/env bash
# punchvane-setup.exe under Wine, against a throwaway MariaDB on 127.0.0.1
# (scripts/mariadb-sandbox.sh): a silent install puts punchvaned.exe, README.txt (the
# administrator's guide docs/windows-admin.md with CR LF, byte for byte) and the uninstaller into
# C:\Program Files\Punchvane, creates C:\ProgramData\Punchvane and registers the service punchvaned
# there, stopped and manual start; with Konfig.ini and Datenbank.ini in the program directory the
# started service exports the bookings into buchungen.txt and marks them; a second install over the running service keeps the settings and
# leaves the service running again (it started twice); the silent uninstall stops and removes
# the service and the program's files and keeps the program directory.
#
#   installer_test.sh PUNCHVANE_SETUP_EXE [window]
#
# With `window` (the build had the window program) the installer must also install punchvane.exe
# with the Start menu entry "Punchvane", and the uninstaller remove both; without it neither may be
# there.
# Every Windows command runs in one `wine cmd /c` script (Wine ends its services with its last
# ordinary process); its output is checked afterwards. The uninstaller runs with _?= so that it
# runs in place and cmd waits for it; it then cannot delete itself, so uninstall.exe stays.
# Wine's icacls does nothing, so the program directory's rights are not checked.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != window ]; }; then
  echo "usage: installer_test.sh PUNCHVANE_SETUP_EXE [window]" >&2
  exit 2
fi
with_window=${2:-}
[ -f "$1" ] || { echo "installer_test: no $1 (build it with scripts/build-windows.sh)" >&2; exit 2; }
setup_exe=$1
wine_require
# rel_setup checks that the program it is given runs: here Wine runs the installer.
punchvane=$(command -v wine)
rel_setup wine-installer
trap 'rc=$?; wine_cleanup; (exit $rc); rel_cleanup' EXIT

export_dir=$work/export
mkdir -p "$export_dir"
write_program_dir "$work/settings" "$(wine_path "$export_dir")"
printf '\r\n[ExportIntervall]\r\nIntervall=1000\r\n' >>"$work/settings/Konfig.ini"
add_employees
add_good_bookings 1 40
expected_lines checkinout | cut -f3 | LC_ALL=C sort | sed 's/$/\r/' >"$work/expected.txt"
sed 's/\r*$/\r/' "$source_dir/docs/windows-admin.md" >"$work/README.expected.txt"

cp "$setup_exe" "$work/punchvane-setup.exe"
setup=$(wine_path "$work/punchvane-setup.exe")
settings=$(wine_path "$work/settings")
copies=$(wine_path "$work")
export_win=$(wine_path "$export_dir")
install_dir='C:\Program Files\Punchvane'
start_entry='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Punchvane.lnk'
program_dir='C:\ProgramData\Punchvane'
service_key='HKLM\SYSTEM\CurrentControlSet\Services\punchvaned'

wine_setup "$work"

cat >"$work/run.cmd" <<SCRIPT
@echo off
echo === install
start /wait "" "$setup" /S
echo rc=%ERRORLEVEL%
echo === installed
if exist "$install_dir\\punchvaned.exe" echo exe installed
if exist "$install_dir\\uninstall.exe" echo uninstaller installed
if exist "$program_dir\\" echo program directory created
if exist "$install_dir\\punchvane.exe" echo window installed
if exist "$start_entry" echo start menu entry created
copy "$install_dir\\README.txt" "$copies\\README.installed.txt" >nul
sc query punchvaned
reg query $service_key
echo === start
copy "$settings\\Konfig.ini" "$program_dir\\" >nul
copy "$settings\\Datenbank.ini" "$program_dir\\" >nul
net start punchvaned
echo rc=%ERRORLEVEL%
set tries=0
:exported
if exist "$export_win\\buchungen.txt" goto update
set /a tries=tries+1
if %tries% geq 60 goto update
ping -n 2 127.0.0.1 >nul
goto exported
:update
echo === update
start /wait "" "$setup" /S
echo rc=%ERRORLEVEL%
echo === updated
sc query punchvaned
if exist "$program_dir\\Konfig.ini" echo settings kept
echo === uninstall
"$install_dir\\uninstall.exe" /S _?=$install_dir
echo rc=%ERRORLEVEL%
echo === uninstalled
sc query punchvaned
echo rc=%ERRORLEVEL%
if exist "$install_dir\\punchvaned.exe" echo exe still there
if exist "$install_dir\\punchvane.exe" echo window still there
if exist "$start_entry" echo start menu entry still there
if exist "$program_dir\\Konfig.ini" echo settings kept
if exist "$program_dir\\Datenbank.ini" echo password file kept
reg query HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Punchvane >nul 2>nul
echo uninstall key rc=%ERRORLEVEL%
echo === end
exit /b 0
SCRIPT

log=$work/run.log
rc=0
WINEDEBUG=-all,trace+eventlog,warn+eventlog,err+eventlog \
  svc_run_script "$work/run.cmd" "$log" "$work/wine.log" || rc=$?
[ "$rc" -eq 0 ] || fail "wine cmd /c run.cmd ended with $rc"

svc_expect "$log" install '^rc=0$'
svc_expect "$log" installed '^exe installed$'
svc_expect "$log" installed '^uninstaller installed$'
svc_expect "$log" installed '^program directory created$'
if [ -n "$with_window" ]; then
  svc_expect "$log" installed '^window installed$'
  svc_expect "$log" installed '^start menu entry created$'
else
  svc_expect_not "$log" installed '^(window installed|start menu entry created)$'
fi
svc_expect "$log" installed 'STATE +: 1 +STOPPED'
svc_expect "$log" installed 'Start +REG_DWORD +0x3$'
svc_expect "$log" installed 'ObjectName +REG_SZ +LocalSystem$'
svc_expect "$log" installed 'ImagePath +REG_(EXPAND_)?SZ +"C:.Program Files.Punchvane.punchvaned\.exe" --service --name punchvaned --dir "C:.ProgramData.Punchvane"$'
check_equal_files "README.txt (docs/windows-admin.md)" "$work/README.expected.txt" \
  "$work/README.installed.txt"
svc_expect "$log" start '^rc=0$'
svc_expect "$log" update '^rc=0$'
svc_expect "$log" updated 'STATE +: 4 +RUNNING'
svc_expect "$log" updated '^settings kept$'
svc_expect "$log" uninstall '^rc=0$'
svc_expect "$log" uninstalled '^rc=[1-9]'
svc_expect_not "$log" uninstalled '^(exe|window|start menu entry) still there$'
svc_expect "$log" uninstalled '^settings kept$'
svc_expect "$log" uninstalled '^password file kept$'
svc_expect "$log" uninstalled '^uninstall key rc=[1-9]'

# The service exported and marked every booking; it started before the update and again after
# it, and stopped each time (for the update, and for the uninstaller).
check_equal_files "buchungen.txt" "$work/expected.txt" "$export_dir/buchungen.txt"
[ "$(pending_good)" -eq 0 ] || fail "$(pending_good) bookings not marked 999"
started=$(grep -c 'trace:eventlog:ReportEventW L"started in C:\\\\ProgramData\\\\Punchvane' "$work/wine.log" || true)
stopped=$(grep -c 'trace:eventlog:ReportEventW L"stopped"' "$work/wine.log" || true)
if [ "$started" -ne 2 ] || [ "$stopped" -ne 2 ]; then
  fail "the service should have started and stopped twice, not $started and $stopped times"
fi

if [ "$rel_fail_count" -ne 0 ]; then
  echo "--- script output" >&2
  cat "$log" >&2
  echo "installer_test: $rel_fail_count check(s) failed" >&2
  exit 1
fi
echo "installer_test: passed"
