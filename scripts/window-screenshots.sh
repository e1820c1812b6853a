#!/usr/bin/env bash
# Takes the pictures of punchvane.exe's window on Windows for the README, under Wine in Xvfb:
# the main window over a few pending bookings of a throwaway MariaDB (scripts/mariadb-sandbox.sh)
# and its parameter dialog, each with Wine's own frame, as
#   docs/window-windows.png and docs/parameter-dialog-windows.png.
#
#   scripts/window-screenshots.sh [PUNCHVANE_EXE WINDOW_DRIVER_EXE]
#
# Without arguments it takes both programs from build-windows/ (scripts/build-windows.sh).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
punchvane=${1:-$source_dir/build-windows/src/winui/punchvane.exe}
driver=${2:-$source_dir/build-windows/src/winui/window_driver.exe}
[ -f "$driver" ] || { echo "window-screenshots.sh: no $driver (scripts/build-windows.sh)" >&2; exit 2; }
# shellcheck source=tests/windows/wine_test_lib.sh
source "$source_dir/tests/windows/wine_test_lib.sh"
# shellcheck source=tests/reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"
wine_require
rel_setup window-screenshots
trap 'rc=$?; wine_cleanup; ui_display_stop; (exit $rc); rel_cleanup' EXIT

program_dir=$work/program
export_dir=$work/export
mkdir -p "$program_dir" "$export_dir"
printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=C:\\Punchvane\\Export\r\n\r\n[ExportIntervall]\r\nIntervall=60000\r\n' \
  >"$program_dir/Konfig.ini"
printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\n' "$db_port" \
  >"$program_dir/Datenbank.ini"
add_employees
add_good_bookings 1 40

wine_setup "$work"
ui_display_start "$work"
ui_virtual_desktop 1024x768

drive() { wine_run "$driver" "$@" | tr -d '\r'; }

LANG=de_DE.UTF-8 wine "$punchvane" --dir "$(wine_path "$program_dir")" >"$work/window.out" 2>&1 &
rel_jobs+=("$!")
drive wait PunchvaneMainWindow 60 >/dev/null
for _ in $(seq 1 20); do
  [ "$(drive rows PunchvaneMainWindow)" = 40 ] && break
  sleep 0.5
done
drive picture PunchvaneMainWindow "$(wine_path "$source_dir/docs/window-windows.png")"
drive click PunchvaneMainWindow Parameter
drive wait PunchvaneParameterDialog 20 >/dev/null
drive picture PunchvaneParameterDialog \
  "$(wine_path "$source_dir/docs/parameter-dialog-windows.png")"
drive click PunchvaneParameterDialog Abbruch
drive gone PunchvaneParameterDialog 10
drive click PunchvaneMainWindow Ende
drive gone PunchvaneMainWindow 30
echo "window-screenshots.sh: docs/window-windows.png and docs/parameter-dialog-windows.png"
