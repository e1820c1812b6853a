#!/usr/bin/env bash
# punchvane-setup.exe under Wine: a silent install registers the service (stopped, manual start)
# and creates the program directory; a second install over the first, with the service running,
# keeps the program directory's files and leaves the service running again; the silent uninstall
# removes the service and the program's files and keeps the program directory.
#
#   installer_test.sh PUNCHVANE_SETUP_EXE SERVICE_EXE_NAME
#
# SERVICE_EXE_NAME is the name the installer gives the service's exe (service_probe.exe for now:
# it writes service_probe.txt into the program directory). Every Wine call runs in one
# `wine cmd /c` script (Wine ends its services with its last ordinary process); its output is
# checked afterwards. The uninstaller runs with _?= so that it runs in place and cmd waits for
# it; it then cannot delete itself, so uninstall.exe stays. Wine's icacls does nothing, so the
# program directory's rights are not checked. The work directory under /tmp is removed at the end
# (kept when the run failed or PUNCHVANE_KEEP=1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: installer_test.sh PUNCHVANE_SETUP_EXE SERVICE_EXE_NAME" >&2
  exit 2
fi
[ -f "$1" ] || { echo "installer_test: no $1 (build it with scripts/build-windows.sh)" >&2; exit 2; }
service_exe=$2
wine_require

work=$(mktemp -d /tmp/pv-wine-installer.XXXXXX)
chmod 755 "$work"
failures=0

cleanup() {
  local rc=$?
  wine_cleanup
  if [ "$rc" -eq 0 ] && [ "$failures" -eq 0 ] && [ "${PUNCHVANE_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  else
    echo "work directory kept: $work" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The script's output between "=== NAME" and the next marker.
section() {
  awk -v name="=== $1" '$0 == name { on = 1; next } /^=== / { on = 0 } on' "$work/run.log"
}

# expect NAME PATTERN: that output matches the extended regular expression PATTERN.
expect() {
  grep -Eq -- "$2" <<<"$(section "$1")" || fail "$1: no match for '$2' in:
$(section "$1")"
}

# expect_not NAME PATTERN: it does not.
expect_not() {
  ! grep -Eq -- "$2" <<<"$(section "$1")" || fail "$1: a match for '$2' in:
$(section "$1")"
}

cp "$1" "$work/punchvane-setup.exe"
setup=$(wine_path "$work/punchvane-setup.exe")
install_dir='C:\Program Files\Punchvane'
program_dir='C:\ProgramData\Punchvane'
service_key='HKLM\SYSTEM\CurrentControlSet\Services\punchvaned'

wine_setup "$work"

cat >"$work/run.cmd" <<SCRIPT
@echo off
echo === install
start /wait "" "$setup" /S
echo rc=%ERRORLEVEL%
echo === installed
if exist "$install_dir\\$service_exe" echo exe installed
if exist "$install_dir\\uninstall.exe" echo uninstaller installed
if exist "$program_dir\\" echo program directory created
sc query punchvaned
reg query $service_key
echo === start
echo keep> "$program_dir\\Konfig.ini"
net start punchvaned
echo rc=%ERRORLEVEL%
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
if exist "$install_dir\\$service_exe" echo exe still there
if exist "$program_dir\\Konfig.ini" echo settings kept
reg query HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Punchvane >nul 2>nul
echo uninstall key rc=%ERRORLEVEL%
echo === end
exit /b 0
SCRIPT
sed -i 's/$/\r/' "$work/run.cmd"

rc=0
wine_run cmd /c "$(wine_path "$work/run.cmd")" >"$work/run.log" 2>"$work/wine.log" || rc=$?
tr -d '\r' <"$work/run.log" >"$work/run.log.tmp" && mv "$work/run.log.tmp" "$work/run.log"
[ "$rc" -eq 0 ] || fail "wine cmd /c run.cmd ended with $rc"

expect install '^rc=0$'
expect installed '^exe installed$'
expect installed '^uninstaller installed$'
expect installed '^program directory created$'
expect installed 'STATE +: 1 +STOPPED'
expect installed 'Start +REG_DWORD +0x3$'
expect installed "ImagePath +REG_(EXPAND_)?SZ +\"C:.Program Files.Punchvane.$service_exe\" --service --name punchvaned --dir \"C:.ProgramData.Punchvane\"$"
expect start '^rc=0$'
expect update '^rc=0$'
expect updated 'STATE +: 4 +RUNNING'
expect updated '^settings kept$'
expect uninstall '^rc=0$'
expect uninstalled '^rc=[1-9]'
expect_not uninstalled '^exe still there$'
expect uninstalled '^settings kept$'
expect uninstalled '^uninstall key rc=[1-9]'

# The service ran before the update, was stopped for it after a complete step, and ran again
# until the uninstaller stopped it: two runs, each ending in its stop line.
steps_file=$WINEPREFIX/drive_c/ProgramData/Punchvane/service_probe.txt
if [ "$service_exe" = service_probe.exe ]; then
  if [ -f "$steps_file" ]; then
    [ "$(grep -c '^stopped after step [0-9]*$' "$steps_file")" -eq 2 ] ||
      fail "service_probe.txt does not show two runs that each stopped:
$(cat "$steps_file")"
  else
    fail "no service_probe.txt in the program directory"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "--- script output" >&2
  cat "$work/run.log" >&2
  exit 1
fi
echo "installer_test: passed"
