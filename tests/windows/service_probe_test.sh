#!/usr/bin/env bash
# service_probe.exe as a Windows service under Wine: --install-service registers it (stopped,
# demand start, LocalSystem, its binary path with --service --name --dir, its event source),
# net start runs it, net stop ends it after the step it is in, --remove-service deletes it and
# its event source. Then the same exe in the console, stopped with Ctrl+C.
#
#   service_probe_test.sh SERVICE_PROBE_EXE
#
# Wine ends services.exe and its services when its last ordinary process ends, so every sc, net
# and reg call runs in one `wine cmd /c` script; its output is checked afterwards. Wine keeps no
# event log (wevtutil qe prints nothing): ReportEventW writes each entry on Wine's "eventlog"
# debug channel instead, information as trace, warning as warn, error as err, and the test reads
# the levels there. Everything lives in a work directory under /tmp, removed at the end (kept
# when the run failed or PUNCHVANE_KEEP=1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: service_probe_test.sh SERVICE_PROBE_EXE" >&2
  exit 2
fi
[ -f "$1" ] || { echo "service_probe_test: no $1 (build it with scripts/build-windows.sh)" >&2; exit 2; }
wine_require

work=$(mktemp -d /tmp/pv-wine-service.XXXXXX)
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

# expect NAME PATTERN: the script's output between "=== NAME" and the next marker matches the
# extended regular expression PATTERN.
expect() {
  local section
  section=$(awk -v name="=== $1" '$0 == name { on = 1; next } /^=== / { on = 0 } on' "$work/run.log")
  grep -Eq -- "$2" <<<"$section" || fail "$1: no match for '$2' in:
$section"
}

mkdir -p "$work/bin"
cp "$1" "$work/bin/service_probe.exe"
name=pvprobe
probe=$(wine_path "$work/bin/service_probe.exe")
dir=$(wine_path "$work/program dir")
steps_file=$work/program\ dir/service_probe.txt
services_key='HKLM\SYSTEM\CurrentControlSet\Services'
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Punchvane$'$name

wine_setup "$work"

# The script waits for the service's third step, and for its stop, with bounded polls (find or
# sc query, then a one-second ping).
cat >"$work/run.cmd" <<SCRIPT
@echo off
echo === install
"$probe" --install-service --name $name --dir "$dir"
echo rc=%ERRORLEVEL%
echo === installed
sc query $name
reg query $services_key\\$name
reg query $source_key
echo === start
net start $name
echo rc=%ERRORLEVEL%
set tries=0
:wait
find "step 3 done" "$dir\\service_probe.txt" >nul 2>nul
if not errorlevel 1 goto ready
set /a tries=tries+1
if %tries% geq 60 goto ready
ping -n 2 127.0.0.1 >nul
goto wait
:ready
echo === running
sc query $name
echo === stop
net stop $name
echo rc=%ERRORLEVEL%
rem Wine's net stop may return while the service still finishes its step (STOP_PENDING).
set tries=0
:stopping
sc query $name | find "STOPPED" >nul
if not errorlevel 1 goto stopped
set /a tries=tries+1
if %tries% geq 60 goto stopped
ping -n 2 127.0.0.1 >nul
goto stopping
:stopped
echo === stopped
sc query $name
echo === remove
"$probe" --remove-service --name $name
echo rc=%ERRORLEVEL%
echo === removed
sc query $name
echo rc=%ERRORLEVEL%
reg query $source_key
echo rc=%ERRORLEVEL%
echo === remove again
"$probe" --remove-service --name $name 2>&1
echo rc=%ERRORLEVEL%
echo === wrong option
"$probe" --install-service --nmae $name 2>&1
echo rc=%ERRORLEVEL%
echo === end
exit /b 0
SCRIPT
sed -i 's/$/\r/' "$work/run.cmd"

rc=0
WINEDEBUG=-all,trace+eventlog,warn+eventlog,err+eventlog \
  wine_run cmd /c "$(wine_path "$work/run.cmd")" >"$work/run.log" 2>"$work/wine.log" || rc=$?
tr -d '\r' <"$work/run.log" >"$work/run.log.tmp" && mv "$work/run.log.tmp" "$work/run.log"
[ "$rc" -eq 0 ] || fail "wine cmd /c run.cmd ended with $rc"

expect install '^rc=0$'
expect install "service $name created \(manual start, account LocalSystem\)"
expect installed 'STATE +: 1 +STOPPED'
expect installed 'Start +REG_DWORD +0x3$'
expect installed 'ObjectName +REG_SZ +LocalSystem$'
expect installed "ImagePath +REG_(EXPAND_)?SZ +\"[^\"]*service_probe\.exe\" --service --name $name --dir \"[^\"]*program dir\"$"
expect installed 'EventMessageFile +REG_EXPAND_SZ +.*service_probe\.exe$'
expect start '^rc=0$'
expect running 'STATE +: 4 +RUNNING'
expect stop '^rc=0$'
expect stopped 'STATE +: 1 +STOPPED'
expect stopped 'WIN32_EXIT_CODE +: 0 '
expect remove '^rc=0$'
expect remove "service $name deleted"
expect removed '^rc=[1-9]'
expect removed 'Unable to find|not find|rc=1'
expect 'remove again' "^service_probe: cannot open service $name: .+ \(Win32 error 1060\)$"
expect 'remove again' '^rc=1$'
expect 'wrong option' '^service_probe: unknown argument: --nmae$'
expect 'wrong option' '^usage: service_probe '
expect 'wrong option' '^rc=2$'
[ "$(grep -c '^rc=[1-9]' <<<"$(awk '/^=== removed/ { on = 1; next } /^=== / { on = 0 } on' "$work/run.log")")" -eq 2 ] ||
  fail "removed: sc query and reg query of the event source should both fail"

# Every step complete and in order, then the stop after the last one.
if [ -f "$steps_file" ]; then
  last=$(grep -c '^step [0-9]* done$' "$steps_file" || true)
  expected=$(for ((i = 1; i <= last; i++)); do echo "step $i done"; done
    echo "stopped after step $last")
  [ "$last" -ge 3 ] || fail "fewer than three steps in $steps_file"
  [ "$(cat "$steps_file")" = "$expected" ] || fail "$steps_file is not $last complete steps and the stop:
$(cat "$steps_file")"
else
  fail "no $steps_file"
fi

# The entries at their levels, as Wine's eventlog channel shows them.
for entry in "trace:eventlog:ReportEventW L\"service_probe $name started in .* \\(information\\)\"" \
  "warn:eventlog:ReportEventW L\"service_probe $name writes a warning \\(warning\\)\"" \
  "err:eventlog:ReportEventW L\"service_probe $name writes an error \\(error\\)\"" \
  "trace:eventlog:ReportEventW L\"service_probe $name stopped after step [0-9]+\""; do
  grep -Eq -- "$entry" "$work/wine.log" || fail "no event log entry matching '$entry'"
done

# The same body in the console (not started by the SCM): Wine turns SIGINT into Ctrl+C, which
# asks the body to stop after its running step.
console_file=$work/console/service_probe.txt
wine "$probe" --dir "$(wine_path "$work/console")" >"$work/console.out" 2>"$work/console.err" &
console_pid=$!
for ((i = 0; i < 240; i++)); do
  grep -qx 'step 2 done' "$console_file" 2>/dev/null && break
  kill -0 "$console_pid" 2>/dev/null || break
  sleep 0.25
done
kill -INT "$console_pid" 2>/dev/null || true
for ((i = 0; i < 240; i++)); do
  kill -0 "$console_pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$console_pid" 2>/dev/null; then
  kill -KILL "$console_pid" 2>/dev/null || true
  fail "the console run did not end after Ctrl+C"
fi
console_rc=0
wait "$console_pid" || console_rc=$?
[ "$console_rc" -eq 0 ] || fail "the console run ended with $console_rc"
if [ -f "$console_file" ]; then
  last=$(grep -c '^step [0-9]* done$' "$console_file" || true)
  if [ "$last" -lt 2 ] || [ "$(tail -n 1 "$console_file")" != "stopped after step $last" ]; then
    fail "the console run's file does not end with its stop after complete steps:
$(cat "$console_file")"
  fi
else
  fail "the console run wrote no $console_file"
fi
tr -d '\r' <"$work/console.err" |
  grep -Eq '^[0-9-]+ [0-9:]+ warning: service_probe punchvaned writes a warning \(warning\)$' || fail "the console run did not echo its entries to standard error:
$(cat "$work/console.err")"

if [ "$failures" -ne 0 ]; then
  echo "--- script output" >&2
  cat "$work/run.log" >&2
  exit 1
fi
echo "service_probe_test: passed"
