#!/usr/bin/env bash
# Crash test: `punchvane --once` killed with SIGKILL at random moments, again and again, while a
# consumer takes buchungen.txt away now and then, as the payroll system does. Afterwards no
# booking may be lost and no collected file may be partial.
#
#   crash_test.sh [--short|--long] PUNCHVANE_BINARY [SOURCE_DIR]
#
# --short (the default, run by the test command): 52 kills. --long: 1000 kills. The environment
# variable PUNCHVANE_CRASH_KILLS sets another number, PUNCHVANE_CRASH_BACKLOG the backlog (3000:
# one slice; beyond 60000 a cycle goes out in three slices or more, the marks of one on their way
# while the next is written). SOURCE_DIR is the repository (default: the
# one holding this script); its scripts/mariadb-sandbox.sh starts the throwaway server.
#
# The run: a server with a backlog of pending bookings (good ones, ones that fail conversion, ones
# before the cut-off, ones without an employee). Before each run the backlog of good bookings is
# topped up to its size, as the clock terminals keep booking. Each run is killed after a random
# delay. The delays are drawn in turn from four windows measured on calibration runs over the
# same backlog: from the start to the file stage (start-up, connect, select, walk), the file
# stage, the updates, and the whole cycle with a fifth added (so some runs end before the kill).
# The file stage lasts a few milliseconds, less than a process start varies, so for its window
# the script watches the export directory and draws the delay from the stage's first change in
# it. What each kill hit is read from what it left: marks in the table, files in the export
# directory. After the kills, one clean cycle and a last collection.
#
# Checks: every good booking is pending or its line is in a collected file; no collected file is
# partial (non-empty, whole Kestrolan lines, each ended by CR LF); no line that belongs to no
# good booking; rows failing conversion end at 998, rows before the cut-off or without an
# employee keep their marker; no buchungen.sic is left; no line is in two collected files (a
# kill after the file write and before the marks leaves the marks to the next cycle, which writes
# no line again). Printed: lost bookings and duplicate lines (both must be 0).
set -euo pipefail
export LC_ALL=C
shopt -s nullglob dotglob

mode=--short
case "${1:-}" in --short | --long) mode=$1; shift ;; esac
[ $# -ge 1 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
punchvane=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=${2:-$(cd "$here/../.." && pwd)}

if [ "$mode" = --long ]; then kills=1000; else kills=52; fi
kills=${PUNCHVANE_CRASH_KILLS:-$kills}
backlog=${PUNCHVANE_CRASH_BACKLOG:-3000}  # good bookings pending before each run
odd_rows=100     # of each odd kind
recalibrate=100  # kills between calibrations (and checkpoints)

# shellcheck source=lib.sh
source "$here/lib.sh"
started=$SECONDS
rel_setup crash

program_dir=$work/program
export_dir=$work/export
collected=$work/collected
mkdir -p "$export_dir" "$collected"
write_program_dir "$program_dir" "$export_dir"

add_employees
add_good_bookings 1 "$backlog"
next_booking=$((backlog + 1))
add_odd_bookings "$odd_rows"
# Checked bookings go here (see checkpoint), out of the program's sight.
sql -e "create table checkinout_checked like checkinout;
        create table collected_lines (line varchar(64) primary key)"

# Microseconds since the epoch, in $now (no subshell: the calibration polls with it).
clock() {
  local t=$EPOCHREALTIME
  now=$((10#${t/./}))
}

seconds_of() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }

random_between() {
  local lo=$(($1 < 0 ? 0 : $1)) hi=$2
  [ "$hi" -gt "$lo" ] || { echo "$lo"; return; }
  echo $((lo + (RANDOM * 32768 + RANDOM) % (hi - lo + 1)))
}

top_up() {
  local pending
  pending=$(pending_good)
  if [ "$pending" -lt "$backlog" ]; then
    local count=$((backlog - pending))
    add_good_bookings "$next_booking" $((next_booking + count - 1))
    next_booking=$((next_booking + count))
  fi
}

# Calibration: five cycles over the current backlog into a scratch directory, timing when
# buchungen.sic appears (the file stage begins), when timer.log appears (it ends) and when the
# process is gone. The rows they mark get their markers back.
calibration_dir=$work/calibration
write_program_dir "$calibration_dir/program" "$calibration_dir/export"
mkdir -p "$calibration_dir/export"
calibrations=0
# A descriptor that never has data: reading it with a time-out pauses without a subshell.
exec {pause_fd}<> <(:)

calibrate() {
  local t0 t_stage t_files t_end pid state stages=() files=() ends=()
  local cal_export=$calibration_dir/export
  top_up
  for _ in 1 2 3 4 5; do
    sql -e "update checkinout set SN = 'cal' where Memoinfo = 'good' and sensorid + 0 < 999"
    printf '13-01-01 00:00  0001 01 0000000000\r\n' >"$cal_export/buchungen.txt"
    rm -f "$cal_export/timer.log"
    # The calibration sets its rows back to pending after each run, behind its own back: each of
    # its cycles reads the whole table.
    rm -f "$calibration_dir/program/Lesestand.txt"
    t_stage=0 t_files=0
    clock
    t0=$now
    "$punchvane" --once --dir "$calibration_dir/program" >"$work/calibration.out" 2>&1 &
    pid=$!
    # Builtins only, and a short wait between looks that leaves the CPU to the program.
    while :; do
      read -r -t 0.0002 -u "$pause_fd" || true
      if [ "$t_stage" -eq 0 ] && [ -e "$cal_export/buchungen.sic" ]; then
        clock
        t_stage=$now
      fi
      if [ -e "$cal_export/timer.log" ]; then
        clock
        t_files=$now
        break
      fi
      # A process that ended without its log stays a zombie until waited for.
      state=Z
      read -r _ _ state _ 2>/dev/null <"/proc/$pid/stat" || true
      [ "$state" != Z ] || break
    done
    wait "$pid" || { cat "$work/calibration.out"; echo "calibration run failed" >&2; exit 1; }
    clock
    t_end=$now
    [ "$t_files" -gt 0 ] || { echo "calibration: no timer.log" >&2; exit 1; }
    # The stage may have been too quick to see buchungen.sic: then it began just before the log.
    [ "$t_stage" -gt 0 ] || t_stage=$t_files
    stages+=($((t_stage - t0)))
    files+=($((t_files - t0)))
    ends+=($((t_end - t0)))
    sql -e "update checkinout set sensorid = Reserved, SN = 'SN' where SN = 'cal'"
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
  stage_at=$(median "${stages[@]}")
  files_at=$(median "${files[@]}")
  end_at=$(median "${ends[@]}")
  calibrations=$((calibrations + 1))
  echo "calibration $calibrations ($(pending_good) pending): file stage from $(seconds_of "$stage_at") s" \
    "to $(seconds_of "$files_at") s, process gone at $(seconds_of "$end_at") s"
}

# Checkpoint: an exported booking whose line is in a collected file stays so (the program never
# touches a row marked 999 again, and collected files are not changed), so it is checked for good
# and moved out of checkinout. This keeps the table, and with it each cycle's select, from growing
# over a long run. The final check takes both tables.
loaded_files=$work/loaded-files
touch "$loaded_files"
checkpoint() {
  local file
  for file in "$collected"/*.txt; do
    [ -e "$file" ] || continue
    grep -qxF "$file" "$loaded_files" && continue
    tr -d '\r' <"$file" | awk '
      NR % 1000 == 1 { if (NR > 1) print ";"; printf "insert ignore into collected_lines values" }
      { printf "%s(\x27%s\x27)", (NR % 1000 == 1 ? "" : ","), $0 }
      END { if (NR > 0) print ";" }' | sql
    echo "$file" >>"$loaded_files"
  done
  sql -e "
    insert into checkinout_checked select io.* from checkinout io
      join userinfo ui on io.userid = ui.userid
      join collected_lines c on c.line = $kestrolan_line_sql
      where io.Memoinfo = 'good' and io.sensorid = '999';
    delete io from checkinout io join checkinout_checked c on c.id = io.id"
}

# The consumer: now and then moves buchungen.txt into the collection folder (a rename, as the
# payroll system takes the file).
consumer() {
  local n=0
  while [ ! -e "$work/stop-consumer" ]; do
    sleep "$(seconds_of $((50000 + RANDOM * 20)))"
    if mv -T "$export_dir/buchungen.txt" "$collected/$(printf '%06d' "$n").txt" 2>/dev/null; then
      n=$((n + 1))
    fi
  done
}

identity() { stat -c '%i:%.9Y' "$1" 2>/dev/null || echo none; }

temporary_files() {
  local files
  files=$(find "$export_dir" -maxdepth 1 -name '.*.tmp' | wc -l)
  echo "$files"
}

windows=("start..walk" "file stage" "updates" "any moment")  # "file stage": from its start
outcomes=("killed before the file stage" "killed in the file stage"
  "killed after the files, before the marks" "killed during the updates"
  "killed after the updates" "ended before the kill (completed)"
  "ended before the kill (failed)")
declare -A hits=()
declare -A failure_texts=()
left_moved=0         # kills that left buchungen.sic behind
left_moved_beside=0  # ... beside a buchungen.txt

calibrate
consumer &
consumer_pid=$!
rel_jobs+=("$consumer_pid")

for ((k = 0; k < kills; k++)); do
  if [ "$k" -gt 0 ] && [ $((k % recalibrate)) -eq 0 ]; then
    checkpoint
    calibrate
  fi
  top_up
  window=$((k % 4))
  case $window in
    0) delay=$(random_between 0 "$stage_at") ;;
    1) delay=$(random_between 0 $((files_at - stage_at + 1000))) ;;  # from the stage's start
    2) delay=$(random_between "$files_at" "$end_at") ;;
    3) delay=$(random_between 0 $((end_at * 6 / 5))) ;;
  esac
  pending_before=$(pending_good)
  log_before=$(identity "$export_dir/timer.log")
  backup_before=$(identity "$export_dir/Sicherung Buchungen.txt")
  export_before=$(identity "$export_dir/buchungen.txt")
  temporary_before=$(temporary_files)

  wait_for=$(seconds_of "$delay")
  names_before=("$export_dir"/*)
  ASAN_OPTIONS=$killable_asan_options "$punchvane" --once --dir "$program_dir" \
    >"$work/run.out" 2>"$work/run.err" &
  pid=$!
  if [ "$window" -eq 1 ]; then
    # The stage's first step renames buchungen.txt aside or creates a temporary file.
    while :; do
      names=("$export_dir"/*)
      [ "${names[*]}" = "${names_before[*]}" ] || break
      state=Z
      read -r _ _ state _ 2>/dev/null <"/proc/$pid/stat" || true
      [ "$state" != Z ] || break
      read -r -t 0.0002 -u "$pause_fd" || true
    done
  fi
  # A builtin wait: starting a sleep process would add its own start-up to the delay.
  read -r -t "$wait_for" -u "$pause_fd" || true
  kill -KILL "$pid" 2>/dev/null || true
  rc=0
  # (The braces keep the shell's own "Killed" notice out of the output.)
  { wait "$pid"; } 2>/dev/null || rc=$?

  pending_after=$(pending_good)
  marked=$((pending_before - pending_after))
  # A buchungen.sic left behind is taken back by the next stage: count how often that is tested.
  if [ -e "$export_dir/buchungen.sic" ]; then
    left_moved=$((left_moved + 1))
    [ ! -e "$export_dir/buchungen.txt" ] || left_moved_beside=$((left_moved_beside + 1))
  fi
  case $rc in
    137)
      record_killed "$pid"
      if [ "$marked" -ge "$pending_before" ]; then
        outcome=4
      elif [ "$marked" -gt 0 ]; then
        outcome=3
      elif [ "$(identity "$export_dir/timer.log")" != "$log_before" ]; then
        outcome=2
      elif [ -e "$export_dir/buchungen.sic" ] ||
        [ "$(temporary_files)" -gt "$temporary_before" ] ||
        [ "$(identity "$export_dir/Sicherung Buchungen.txt")" != "$backup_before" ] ||
        { [ -e "$export_dir/buchungen.txt" ] &&
          [ "$(identity "$export_dir/buchungen.txt")" != "$export_before" ]; }; then
        outcome=1
      else
        outcome=0
      fi
      ;;
    0) outcome=5 ;;
    1)
      # Fails that the consumer can cause: it took buchungen.txt between the program's look and
      # its rename. Nothing is written or marked then; the texts are listed below.
      outcome=6
      text=$(head -c 300 "$work/run.err")
      failure_texts[$text]=$((${failure_texts[$text]:-0} + 1))
      ;;
    *)
      fail "run $k ended with status $rc: $(head -c 300 "$work/run.err")"
      outcome=6
      ;;
  esac
  hits[$window,$outcome]=$((${hits[$window,$outcome]:-0} + 1))
done

touch "$work/stop-consumer"
wait "$consumer_pid" || true

# A last clean cycle, then the last collection.
rc=0
"$punchvane" --once --dir "$program_dir" >"$work/run.out" 2>"$work/run.err" || rc=$?
[ "$rc" -eq 0 ] || fail "the clean cycle after the kills ended with $rc: $(cat "$work/run.err")"
if [ -e "$export_dir/buchungen.txt" ]; then
  mv -T "$export_dir/buchungen.txt" "$collected/final.txt"
fi

# Every collected file must be whole.
collected_files=0
partial_files=0
for file in "$collected"/*.txt; do
  [ -e "$file" ] || continue
  collected_files=$((collected_files + 1))
  if ! reason=$(check_whole_line_file "$file"); then
    partial_files=$((partial_files + 1))
    fail "partial file: $reason"
  fi
done

# Lines of all collected files, and the expected line of every good booking.
collected_list=("$collected"/*.txt)
: >"$work/all-lines"
[ "${#collected_list[@]}" -eq 0 ] || cat "${collected_list[@]}" | tr -d '\r' >"$work/all-lines"
line_count=$(wc -l <"$work/all-lines")
distinct_count=$(sort -u "$work/all-lines" | wc -l)
duplicates=$((line_count - distinct_count))
{ expected_lines checkinout; expected_lines checkinout_checked; } >"$work/expected"
checked=$(sql -e "select count(*) from checkinout_checked")
read -r good exported pending lost foreign < <(
  awk -F '\t' '
    NR == FNR { seen[$0] = 1; next }
    { known[$3] = 1; good++
      if ($3 in seen) exported++
      else if ($2 + 0 < 999) pending++
      else if (++lost <= 20) print "lost: id " $1 ", line " $3 > "/dev/stderr" }
    END { for (line in seen) if (!(line in known) && ++foreign <= 20)
            print "foreign line: " line > "/dev/stderr"
          print good + 0, exported + 0, pending + 0, lost + 0, foreign + 0 }
  ' "$work/all-lines" "$work/expected")
[ "$lost" -eq 0 ] || fail "$lost bookings lost: marked exported, their line in no file"
[ "$foreign" -eq 0 ] || fail "$foreign lines in the collected files belong to no booking"
[ "$pending" -eq 0 ] || fail "$pending good bookings still pending after the clean cycle"
[ "$duplicates" -eq 0 ] || fail "$duplicates lines delivered twice across the collected files"

changed_odd=$(sql -e "select count(*) from checkinout where
  (Memoinfo in ('precut', 'nouser') and sensorid <> Reserved) or
  (Memoinfo = 'bad' and sensorid <> '998')")
[ "$changed_odd" -eq 0 ] || fail "$changed_odd rows that fail or are never selected have a wrong marker"
[ ! -e "$export_dir/buchungen.sic" ] || fail "buchungen.sic left after the clean cycle"
leftover_temporaries=$(temporary_files)

echo
echo "Crash test ($mode): $kills runs killed with SIGKILL at random moments, backlog $backlog" \
  "good bookings before each run, $((SECONDS - started)) s"
printf '  %-45s' "kill delay drawn over"
for ((w = 0; w < 4; w++)); do printf ' %12.12s' "${windows[$w]}"; done
printf ' %8s\n' total
for ((o = 0; o < ${#outcomes[@]}; o++)); do
  printf '  %-45s' "${outcomes[$o]}"
  total=0
  for ((w = 0; w < 4; w++)); do
    n=${hits[$w,$o]:-0}
    total=$((total + n))
    printf ' %12d' "$n"
  done
  printf ' %8d\n' "$total"
done
for text in "${!failure_texts[@]}"; do
  echo "  failed before the kill ${failure_texts[$text]} times with: $text"
done
echo "  kills that left buchungen.sic for the next stage to take back: $left_moved" \
  "($left_moved_beside of them beside a new buchungen.txt)"
echo "  good bookings: $good, exported with their line in a collected file: $exported" \
  "($checked of them checked at checkpoints), pending: $pending"
echo "  collected files: $collected_files, partial: $partial_files, lines: $line_count," \
  "distinct: $distinct_count"
echo "  lost bookings: $lost"
echo "  duplicate lines across the collected files: $duplicates"
echo "  temporary files left by killed writes: $leftover_temporaries"
if [ "$rel_fail_count" -gt 0 ]; then
  echo "crash test FAILED ($rel_fail_count checks)"
  exit 1
fi
echo "crash test passed"
