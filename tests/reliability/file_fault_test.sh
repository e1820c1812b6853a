#!/usr/bin/env bash
# File faults: `punchvane --once` meets an export directory it cannot write.
#
#   file_fault_test.sh PUNCHVANE_BINARY [SOURCE_DIR]
#
# Cases:
#   - a write that fails part-way: a file size limit (ulimit -f, SIGXFSZ ignored) below the size
#     of the merged buchungen.txt;
#   - the export directory disappears (moved away, as an unmounted share);
#   - a read-only export directory, with and without a previous buchungen.txt. As root, which
#     ignores permissions, the program runs as the user nobody for this case.
# For each: from the same start (pending bookings, previous files in the export directory) a clean
# cycle gives the reference files and markers. Then with the fault the cycle must fail with exit
# status 1 and its file error text, change no marker and leave the previous files intact (byte
# for byte; a buchungen.txt already moved aside stays whole as buchungen.sic, which the next stage
# takes back). With the fault removed, the next cycle must give the reference files and markers.
set -euo pipefail
export LC_ALL=C

[ $# -ge 1 ] || { sed -n '2,5p' "$0" >&2; exit 2; }
punchvane=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=${2:-$(cd "$here/../.." && pwd)}

good_rows=200
odd_rows=20
big_file_lines=60000  # about 2.1 MB
size_limit_kb=1024

# shellcheck source=lib.sh
source "$here/lib.sh"
started=$SECONDS
rel_setup files

program_dir=$work/program
export_dir=$work/export
write_program_dir "$program_dir" "$export_dir"
add_employees
add_good_bookings 1 "$good_rows"
add_odd_bookings "$odd_rows"

# Lines of an earlier export that nobody has collected yet: COUNT minutes from 1 November 2012.
old_export_lines() {
  awk -v count="$1" 'BEGIN {
    for (i = 0; i < count; i++) {
      day = int(i / 1440); month = 11
      if (day >= 30) { day -= 30; month = 12 }
      printf "12-%02d-%02d %02d:%02d  0777 01 0000000000\r\n", month, day + 1,
        int(i % 1440 / 60), i % 60
    }
  }'
}

# The start of every run: all markers as first stored, the export directory with the files of an
# earlier cycle (buchungen.txt of LINES lines, none when 0).
prepare() {
  local lines=$1
  sql -e "update checkinout set sensorid = Reserved"
  # The rows went back to pending behind the program's back: its next cycle reads the whole table.
  rm -f "$program_dir/Lesestand.txt"
  rm -rf "$export_dir" "$export_dir.gone"
  mkdir -p "$export_dir"
  old_export_lines 1000 >"$export_dir/Sicherung Buchungen.txt"
  if [ "$lines" -gt 0 ]; then old_export_lines "$lines" >"$export_dir/buchungen.txt"; fi
  printf 'Datens\xc3\xa4tze: 5\r\nLast tick : 01.12.2012 10:00:00\r\n' >"$export_dir/timer.log"
  printf '01.12.2012 10:00:00 4711\r\n' >"$export_dir/fehler.txt"
}

# Runs one cycle; its exit status, output and error output land in $work/run.{rc,out,err}.
# Arguments go before the program (a user switch); the text in shell_setup runs first.
run_cycle() {
  local rc=0
  (
    eval "${shell_setup:-}"
    exec "$@" "$punchvane" --once --dir "$program_dir"
  ) >"$work/run.out" 2>"$work/run.err" || rc=$?
  echo "$rc" >"$work/run.rc"
}

as_nobody=()
nobody_note=""
if [ "$(id -u)" -eq 0 ]; then
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  # The program's user owns its program directory (the journal of marks and the cycle's state
  # are written there), as the package's service user owns its own.
  chown -R nobody:nogroup "$program_dir"
  if ! "${as_nobody[@]}" test -x "$punchvane" -a -r "$program_dir/Konfig.ini"; then
    nobody_note="the user nobody cannot run $punchvane or read $program_dir"
  fi
fi

cases_run=0
cases_skipped=()

# run_case LABEL PREVIOUS_LINES EXPECTED_TEXT MOVED_ASIDE INJECT REMOVE [USER...]
#   INJECT and REMOVE are functions that bring in and take away the fault; when MOVED_ASIDE is 1
#   the failed cycle has already moved buchungen.txt aside to buchungen.sic. USER is a command
#   that runs the program as another user for the faulty cycle and the one after it.
run_case() {
  local label=$1 lines=$2 expected_text=$3 moved_aside=$4 inject=$5 remove=$6
  shift 6
  local user=("$@")
  echo "== $label"

  prepare "$lines"
  run_cycle
  if [ "$(cat "$work/run.rc")" -ne 0 ]; then
    fail "$label: reference cycle failed: $(cat "$work/run.err")"
    return
  fi
  rm -rf "$work/reference"
  cp -a "$export_dir" "$work/reference"
  marker_dump >"$work/reference-markers"

  prepare "$lines"
  rm -rf "$work/before"
  cp -a "$export_dir" "$work/before"
  marker_dump >"$work/before-markers"
  # What the previous files must look like after the failed cycle.
  rm -rf "$work/expected-after"
  cp -a "$work/before" "$work/expected-after"
  if [ "$moved_aside" -eq 1 ]; then
    mv "$work/expected-after/buchungen.txt" "$work/expected-after/buchungen.sic"
  fi

  "$inject"
  run_cycle "${user[@]}"
  local rc text left_dir=$export_dir
  rc=$(cat "$work/run.rc")
  text=$(cat "$work/run.err")
  [ "$rc" -eq 1 ] || fail "$label: exit status $rc, not 1"
  [ "$text" = "$expected_text" ] || fail "$label: error text '$text', not '$expected_text'"
  [ ! -s "$work/run.out" ] || fail "$label: output on a failed cycle: $(cat "$work/run.out")"
  marker_dump >"$work/after-markers"
  check_equal_files "$label: markers" "$work/before-markers" "$work/after-markers"
  if [ -d "$export_dir.gone" ]; then
    left_dir=$export_dir.gone
    [ ! -e "$export_dir" ] || fail "$label: the missing export directory was created"
  fi
  # Byte for byte, and nothing more: no temporary file left either.
  if ! diff -r "$work/expected-after" "$left_dir" >"$work/diff.txt" 2>&1; then
    fail "$label: the previous files changed: $(head -5 "$work/diff.txt")"
  fi
  echo "   failed: exit $rc, $text"

  "$remove"
  run_cycle "${user[@]}"
  rc=$(cat "$work/run.rc")
  [ "$rc" -eq 0 ] || fail "$label: the cycle after the fault ended with $rc: $(cat "$work/run.err")"
  check_equal_files "$label: buchungen.txt" "$work/reference/buchungen.txt" \
    "$export_dir/buchungen.txt"
  check_equal_files "$label: backup" "$work/reference/Sicherung Buchungen.txt" \
    "$export_dir/Sicherung Buchungen.txt"
  # fehler.txt: the same rows; each line starts with the moment it was written.
  awk '{ print $NF }' "$work/reference/fehler.txt" >"$work/reference-errors"
  awk '{ print $NF }' "$export_dir/fehler.txt" >"$work/after-errors"
  check_equal_files "$label: rows in fehler.txt" "$work/reference-errors" "$work/after-errors"
  marker_dump >"$work/after-markers"
  check_equal_files "$label: markers" "$work/reference-markers" "$work/after-markers"
  [ ! -e "$export_dir/buchungen.sic" ] || fail "$label: buchungen.sic left behind"
  expected_lines checkinout | cut -f3 | sort >"$work/expected"
  : >"$work/written"
  [ ! -f "$export_dir/buchungen.txt" ] ||
    tr -d '\r' <"$export_dir/buchungen.txt" | sort >"$work/written"
  missing=$(comm -23 "$work/expected" "$work/written" | wc -l)
  [ "$missing" -eq 0 ] || fail "$label: $missing bookings have no line in buchungen.txt"
  echo "   fault removed, next cycle: $(cat "$work/run.out")"
  cases_run=$((cases_run + 1))
}

export_file_text="\"$export_dir/buchungen.txt\""
# Failures name the system's reason and the setting that chose the export directory.
setting=" (export directory from Konfig.ini [Kestrolan] Exportpfad)"

limit_file_size() { shell_setup="ulimit -f $size_limit_kb; trap '' XFSZ"; }
lift_file_size_limit() { shell_setup=; }
run_case "a write that fails part-way (file size limit $size_limit_kb KB, previous file of \
$big_file_lines lines)" "$big_file_lines" "Unable to create file $export_file_text: File too large$setting" 1 \
  limit_file_size lift_file_size_limit

take_directory_away() { mv "$export_dir" "$export_dir.gone"; }
bring_directory_back() { mv "$export_dir.gone" "$export_dir"; }
run_case "the export directory disappears" 50 "Unable to create file $export_file_text: No such file or directory$setting" 0 \
  take_directory_away bring_directory_back

# A directory the program's user may not write. As root the program runs as nobody, and the
# fault is removed by giving the directory to nobody.
make_read_only() {
  if [ "${#as_nobody[@]}" -gt 0 ]; then
    chmod 755 "$export_dir"
  else
    chmod 555 "$export_dir"
  fi
}
make_writable() {
  if [ "${#as_nobody[@]}" -gt 0 ]; then
    chown nobody:nogroup "$export_dir"
  else
    chmod 755 "$export_dir"
  fi
}
if [ -n "$nobody_note" ]; then
  cases_skipped+=("read-only export directory: $nobody_note")
else
  run_case "a read-only export directory with a previous buchungen.txt" 50 \
    "The export ended early: $export_file_text could not be moved aside; nothing was written and no row was marked." \
    0 make_read_only make_writable "${as_nobody[@]}"
  run_case "a read-only export directory without a previous buchungen.txt" 0 \
    "Unable to create file $export_file_text: Permission denied$setting" 0 make_read_only make_writable "${as_nobody[@]}"
fi

echo
echo "File faults: $cases_run cases, $good_rows good bookings and $((3 * odd_rows)) others" \
  "pending in each, $((SECONDS - started)) s"
for note in ${cases_skipped[@]+"${cases_skipped[@]}"}; do echo "  SKIPPED: $note"; done
if [ "$rel_fail_count" -gt 0 ]; then
  echo "file fault test FAILED ($rel_fail_count checks)"
  exit 1
fi
echo "file fault test passed: each fault failed the cycle with its file error, changed no" \
  "marker and left the previous files whole; the next cycle exported everything"
