#!/usr/bin/env bash
# Runs Punchvane against a throwaway MariaDB with sample bookings: installs the dependencies (as
# root, or through sudo), builds into build/, starts a sandbox server, loads a sample icdat, writes
# Konfig.ini and Datenbank.ini into a demo program directory and opens the window on it. Without a
# display it runs one export cycle with --once instead and shows the files written. Ending the
# program (or Ctrl-C) stops the database; the demo folder stays for a look afterwards.
#
#   PUNCHVANE_BUILD_DIR  build directory (default: build)
#   PUNCHVANE_DEMO_DIR   demo folder (default: a new /tmp/punchvane-demo.XXXXXX)
#   PUNCHVANE_DEMO_DB_ONLY=1  prepare the folder and start the database, then wait for Ctrl-C
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
else
  sudo bash scripts/install-deps.sh
fi

build_dir=${PUNCHVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build_dir" punchvane
punchvane=$repo/$build_dir/punchvane

demo=${PUNCHVANE_DEMO_DIR:-$(mktemp -d /tmp/punchvane-demo.XXXXXX)}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
program_dir=$demo/program
export_dir=$demo/export
db_dir=$demo/db
mkdir -p "$program_dir" "$export_dir"

sandbox() { bash "$repo/scripts/mariadb-sandbox.sh" "$@"; }
sleeper=
stop_database() {
  [ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null || true
  sandbox stop "$db_dir" || true
  rm -rf "$db_dir"
  echo "Database stopped. The demo folder stays: $demo"
}
trap stop_database EXIT
trap 'exit 130' INT TERM

echo "Starting a throwaway MariaDB in $db_dir ..."
port=$(SANDBOX_OWNER_PID=$$ sandbox start "$db_dir")

# Sample bookings: twelve employees clocking in and out on the weekdays of the last four weeks;
# two employees whose badge numbers are no numbers (their bookings fail conversion); a few
# bookings before the cut-off of 26.10.2012 10:00:00, which the export never takes.
sample_sql() {
  local e day date
  RANDOM=4711
  echo "INSERT INTO userinfo (userid, badgenumber, Name, Gender) VALUES"
  for e in $(seq 1 12); do
    printf "  (%d, '%d', 'Mitarbeiter %d', 'x'),\n" "$e" $((1000 + e)) "$e"
  done
  echo "  (13, 'A-17', 'Aushilfe A', 'x'), (14, '', 'Aushilfe B', 'x');"
  echo "INSERT INTO checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode, Reserved, Memoinfo) VALUES"
  for day in $(seq 28 -1 1); do
    date=$(date -d "today - $day days" +%F)
    [ "$(date -d "$date" +%u)" -le 5 ] || continue
    for e in $(seq 1 12); do
      printf "  (%d, '%s 07:%02d:%02d', 'I', 1, 'SN0001', '0', '', '', ''),\n" \
        "$e" "$date" $((RANDOM % 50 + 5)) $((RANDOM % 60))
      printf "  (%d, '%s 16:%02d:%02d', 'O', 1, 'SN0001', '0', '', '', ''),\n" \
        "$e" "$date" $((RANDOM % 55)) $((RANDOM % 60))
    done
  done
  for e in 13 14; do
    for day in 3 2 1; do
      printf "  (%d, '%s 08:%02d:00', 'I', 1, 'SN0002', '0', '', '', ''),\n" \
        "$e" "$(date -d "today - $day days" +%F)" $((RANDOM % 60))
    done
  done
  echo "  (1, '2012-10-24 07:12:00', 'I', 1, 'SN0001', '0', '', '', ''),"
  echo "  (2, '2012-10-25 16:40:00', 'O', 1, 'SN0001', '0', '', '', ''),"
  echo "  (3, '2012-10-26 09:59:59', 'I', 1, 'SN0001', '0', '', '', '');"
}
sample_sql | sandbox sql "$db_dir" icdat
pending=$(sandbox sql "$db_dir" icdat -N -e "select count(*) from checkinout")
echo "Loaded $pending sample bookings into icdat (port $port)."

printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=%s\r\n\r\n[ExportIntervall]\r\nIntervall=15000\r\n' \
  "$export_dir" >"$program_dir/Konfig.ini"
printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\nDatabaseName=icdat\r\n' \
  "$port" >"$program_dir/Datenbank.ini"
echo "Program directory: $program_dir (Konfig.ini: Kestrolan into $export_dir, every 15 s)"

if [ "${PUNCHVANE_DEMO_DB_ONLY:-}" = 1 ]; then
  echo "Database ready; press Ctrl-C to stop it."
  # A wait on a background sleep lets the traps run at once.
  while :; do
    sleep 3600 &
    sleeper=$!
    wait "$sleeper" || true
  done
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the window: $punchvane --dir $program_dir"
  echo "The first export runs 15 s after the start; close the window (Ende) to stop the demo."
  "$punchvane" --dir "$program_dir" || true
else
  echo
  echo "No display available (DISPLAY is not set), so the window cannot open."
  echo "Running one export cycle without it instead: $punchvane --dir $program_dir --once"
  "$punchvane" --dir "$program_dir" --once || true
fi

echo
echo "Files in $export_dir:"
ls -l "$export_dir"
for name in buchungen.txt "Sicherung Buchungen.txt" timer.log fehler.txt; do
  file=$export_dir/$name
  [ -f "$file" ] || continue
  echo
  echo "== $name ($(wc -l <"$file") lines)"
  head -n 8 "$file" | tr -d '\r'
  [ "$(wc -l <"$file")" -le 8 ] || echo "..."
done
