#!/usr/bin/env bash
# The Punchvane benchmark: a large backlog against the bare client, the file stage's merge against
# GNU sort, and the window's status line during a long cycle. See bench/README.md.
#
#   bench/run.sh [cycle] [merge] [window]     (no argument: all three, in this order)
#
# cycle   Starts a throwaway MariaDB (scripts/mariadb-sandbox.sh, in a directory of its own under
#         /tmp, with the server's default innodb_flush_log_at_trx_commit=1), loads BENCH_ROWS
#         pending bookings of BENCH_EMPLOYEES employees, all after the cut-off, then runs on the
#         same data, alternating and resetting the markers before each run
#         (update checkinout set sensorid='0'), BENCH_RUNS times each:
#           baseline          bench/baseline.c: the start-up select stored whole, one line per
#                             row into a file, one autocommit update per row;
#           punchvane --once  one export cycle without a window (Kestrolan).
#         Prints wall time and peak RSS of every run, the medians and the ratios.
# merge   Generates a buchungen.txt of BENCH_MERGE_OLD lines and BENCH_MERGE_NEW new lines for
#         each type in BENCH_MERGE_TYPES (bench/merge_driver.cpp), then times the file stage alone
#         (merge_driver merge) against `sort -f -u` of the same lines, both under BENCH_LOCALE,
#         BENCH_RUNS times each; prints the medians and the ratio.
# window  Runs bench/window_gap.cpp BENCH_RUNS times: the main window on Qt's offscreen platform
#         against the same server and data, one cycle each, recording the longest gap between
#         two status refreshes (the status timer) and the longest stretch without message processing.
#
# Environment (defaults in brackets):
#   BENCH_ROWS [100000]  BENCH_EMPLOYEES [300]  BENCH_RUNS [3]
#   BENCH_MERGE_OLD [1000000]  BENCH_MERGE_NEW [10000]  BENCH_MERGE_TYPES ["Kestrolan GBODatacomp"]
#   BENCH_LOCALE [de_DE.UTF-8]: the locale of every measured program and of sort
#   BENCH_FLUSH_AT_COMMIT [1]: innodb_flush_log_at_trx_commit of the server
#   BENCH_BUILD_DIR [build-bench]: build directory, configured (the project's default build type,
#                   RelWithDebInfo) and built here
#   BENCH_KEEP=1: keep the work directory (/tmp/pvbench.XXXXXX) for a look afterwards
#
# The server is stopped and the work directory removed at the end, also on failure or Ctrl-C.
# Needs: the packages of scripts/install-deps.sh (GNU time among them) and the de_DE.UTF-8 locale.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rows=${BENCH_ROWS:-100000}
employees=${BENCH_EMPLOYEES:-300}
runs=${BENCH_RUNS:-3}
merge_old=${BENCH_MERGE_OLD:-1000000}
merge_new=${BENCH_MERGE_NEW:-10000}
merge_types=${BENCH_MERGE_TYPES:-Kestrolan GBODatacomp}
bench_locale=${BENCH_LOCALE:-de_DE.UTF-8}
flush_at_commit=${BENCH_FLUSH_AT_COMMIT:-1}
build_dir=${BENCH_BUILD_DIR:-$repo/build-bench}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(cycle merge window)
for part in "${parts[@]}"; do
  case "$part" in
    cycle | merge | window) ;;
    *) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
wants() {
  local p
  for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}
needs_database() { wants cycle || wants window; }

work=$(mktemp -d /tmp/pvbench.XXXXXX)
db_dir=$work/db
sandbox() { bash "$repo/scripts/mariadb-sandbox.sh" "$@"; }
cleanup() {
  if [ -d "$db_dir" ]; then sandbox stop "$db_dir" >/dev/null 2>&1 || true; fi
  if [ "${BENCH_KEEP:-}" = 1 ]; then
    echo "Work directory kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { printf '%s\n' "$*"; }

# --- Machine and build -------------------------------------------------------------------------

say "== Machine"
say "date:   $(date -u '+%Y-%m-%d %H:%M UTC')"
say "cpu:    $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
say "ram:    $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
say "kernel: $(uname -sr)"
say "load:   $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
say "commit: $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)"
say

say "== Build ($build_dir)"
cmake -S "$repo" -B "$build_dir" -G Ninja >/dev/null
ninja -C "$build_dir" -j2 baseline merge_driver window_gap punchvane | tail -n 1
baseline=$build_dir/bench/baseline
merge_driver=$build_dir/bench/merge_driver
window_gap=$build_dir/bench/window_gap
punchvane=$build_dir/punchvane
say

# --- Helpers -----------------------------------------------------------------------------------

# Runs a command under GNU time; appends "wall_s peak_kb user_s sys_s" to the file $1.
measure() {
  local record=$1
  shift
  local timing=$work/timing
  if ! LC_ALL=$bench_locale /usr/bin/time -f '%e %M %U %S' -o "$timing" "$@" \
    >"$work/last.out" 2>"$work/last.err"; then
    say "FAILED: $*"
    cat "$work/last.out" "$work/last.err" >&2
    exit 1
  fi
  tail -n 1 "$timing" >>"$record"
}

# The median of column $2 of file $1.
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR] = $1}
    END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", (b > 0 ? a / b : 0)}'; }

# --- Database and data -------------------------------------------------------------------------

# Employees 1 to E with badge numbers 1001 on; bookings day after day from Monday 7 January 2013
# on, weekdays only: every employee clocks in (06:00-08:59) and out (15:00-17:59), and about one
# in twelve adds another booking type (a digit) at midday, half of those with a work code. A few
# clock-ins carry the work code 0. All after the cut-off 26.10.2012 10:00:00.
generate_bookings() {
  awk -v rows="$rows" -v employees="$employees" 'BEGIN {
    srand(20121026)
    printf "INSERT INTO userinfo (userid, badgenumber, Name, Gender) VALUES\n"
    for (e = 1; e <= employees; e++) {
      printf "(%d, '\''%d'\'', '\''Mitarbeiter %d'\'', '\''x'\'')%s\n", e, 1000 + e, e,
        (e < employees ? "," : ";")
    }
    split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ")
    y = 2013; m = 1; d = 7; wd = 0  # wd: 0 Monday ... 6 Sunday
    n = 0; batch = 0
    while (n < rows) {
      for (e = 1; e <= employees && n < rows; e++) {
        booking(e, 6 + int(rand() * 3), "I", "")
        if (n < rows && rand() < 1 / 12) {
          r = rand()
          wc = (r < 0.25) ? sprintf("%d", 1000 + int(rand() * 50)) \
             : (r < 0.5) ? sprintf("%d%02d", 1000 + int(rand() * 50), int(rand() * 100)) : ""
          booking(e, 11 + int(rand() * 3), int(rand() * 10) "", wc)
        }
        if (n < rows) booking(e, 15 + int(rand() * 3), "O", "")
      }
      do {
        wd = (wd + 1) % 7
        d++
        feb = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28
        last = (m == 2) ? feb : mdays[m]
        if (d > last) { d = 1; m++ }
        if (m > 12) { m = 1; y++ }
      } while (wd >= 5)
    }
    if (batch > 0) print ";"
  }
  function booking(e, hour, type, wc) {
    if (wc == "" && type == "I" && rand() < 0.02) wc = "0"
    if (batch == 0) printf "INSERT INTO checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode, Reserved, Memoinfo) VALUES\n"
    else printf ",\n"
    printf "(%d, '\''%04d-%02d-%02d %02d:%02d:%02d'\'', '\''%s'\'', 1, '\''SN%04d'\'', '\''0'\'', '\''%s'\'', '\'''\'', '\'''\'')",
      e, y, m, d, hour, int(rand() * 60), int(rand() * 60), type, 1 + (e % 4), wc
    n++; batch++
    if (batch == 1000) { print ";"; batch = 0 }
  }'
}

reset_markers() { sandbox sql "$db_dir" icdat -e "update checkinout set sensorid='0'"; }

exported_rows() {
  sandbox sql "$db_dir" icdat -N -e "select count(*) from checkinout where sensorid = '999'"
}

# Checks that the last run marked every booking.
check_all_marked() {
  local marked
  marked=$(exported_rows)
  if [ "$marked" != "$rows" ]; then
    say "FAILED: $1 marked $marked of $rows rows"
    exit 1
  fi
}

program_dir=$work/program
export_dir=$work/export
if needs_database; then
  say "== Database"
  port=$(SANDBOX_FLUSH_AT_COMMIT=$flush_at_commit SANDBOX_OWNER_PID=$$ sandbox start "$db_dir")
  say "sandbox: $db_dir, port $port, innodb_flush_log_at_trx_commit=$(sandbox sql "$db_dir" -N \
    -e 'select @@innodb_flush_log_at_trx_commit')"
  generate_bookings | sandbox sql "$db_dir" icdat
  say "bookings: $(sandbox sql "$db_dir" icdat -N -e 'select count(*) from checkinout') of" \
    "$(sandbox sql "$db_dir" icdat -N -e 'select count(*) from userinfo') employees," \
    "$(sandbox sql "$db_dir" icdat -N -e 'select min(checktime) from checkinout') to" \
    "$(sandbox sql "$db_dir" icdat -N -e 'select max(checktime) from checkinout')"
  say "checktype: $(sandbox sql "$db_dir" icdat -N -e "select group_concat(concat(checktype, '=',
    c) order by checktype separator ' ') from (select checktype, count(*) c from checkinout group
    by checktype) t")"
  say "work codes: $(sandbox sql "$db_dir" icdat -N -e "select concat(sum(WorkCode = ''),
    ' empty, ', sum(WorkCode <> ''), ' set') from checkinout")"
  mkdir -p "$program_dir" "$export_dir"
  # Kestrolan into the export directory; an interval that never comes round during the window
  # measurement, whose cycle is started by the benchmark itself.
  printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=%s\r\n\r\n[ExportIntervall]\r\nIntervall=3600000\r\n' \
    "$export_dir" >"$program_dir/Konfig.ini"
  printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\nDatabaseName=icdat\r\n' \
    "$port" >"$program_dir/Datenbank.ini"
  say
fi

fresh_export_dir() {
  rm -rf "$export_dir"
  mkdir -p "$export_dir"
}

# --- cycle -------------------------------------------------------------------------------------

if wants cycle; then
  say "== Cycle: $rows pending bookings, $runs runs each, alternating"
  : >"$work/baseline.runs"
  : >"$work/once.runs"
  for run in $(seq 1 "$runs"); do
    reset_markers
    fresh_export_dir
    measure "$work/baseline.runs" "$baseline" 127.0.0.1 "$port" root icdat "$export_dir/baseline.txt"
    check_all_marked baseline
    read -r wall kb user sys <<<"$(tail -n 1 "$work/baseline.runs")"
    say "run $run  baseline          wall ${wall} s  peak RSS ${kb} KB  (user ${user} s, sys ${sys} s)"

    reset_markers
    fresh_export_dir
    measure "$work/once.runs" "$punchvane" --once --dir "$program_dir"
    check_all_marked "punchvane --once"
    read -r wall kb user sys <<<"$(tail -n 1 "$work/once.runs")"
    say "run $run  punchvane --once  wall ${wall} s  peak RSS ${kb} KB  (user ${user} s, sys ${sys} s)"
  done
  b_wall=$(median "$work/baseline.runs" 1)
  b_rss=$(median "$work/baseline.runs" 2)
  o_wall=$(median "$work/once.runs" 1)
  o_rss=$(median "$work/once.runs" 2)
  say "median   baseline          wall ${b_wall} s  peak RSS ${b_rss} KB"
  say "median   punchvane --once  wall ${o_wall} s  peak RSS ${o_rss} KB"
  say "ratio    wall $(ratio "$o_wall" "$b_wall") (target <= 1.10x)   peak RSS $(ratio "$o_rss" "$b_rss") (target <= 1.50x)"
  # Each run's wall time is mostly the server waiting for the disk, which other work on the
  # machine slows down for minutes at a time; the two runs of a round are neighbours in time, so
  # their ratio is the steadier figure. CPU time (user + system) is the program's own work.
  paste -d ' ' "$work/once.runs" "$work/baseline.runs" |
    awk '{printf "%.4f %.3f %.3f\n", $1 / $5, $3 + $4, $7 + $8}' >"$work/rounds"
  say "median of the rounds' wall ratios $(median "$work/rounds" 1)x;" \
    "median CPU (user + sys): punchvane --once $(median "$work/rounds" 2) s," \
    "baseline $(median "$work/rounds" 3) s"
  say
fi

# --- merge -------------------------------------------------------------------------------------

if wants merge; then
  say "== Merge: $merge_new new lines into $merge_old, LC_ALL=$bench_locale, $runs runs each"
  for type in $merge_types; do
    dir=$work/merge-$type
    mkdir -p "$dir"
    LC_ALL=$bench_locale "$merge_driver" generate "$dir" "$merge_old" "$merge_new" "$type" >/dev/null
    # sort gets the same lines with plain line feeds.
    tr -d '\r' <"$dir/old.txt" >"$dir/old.lf"
    tr -d '\r' <"$dir/new.txt" >"$dir/new.lf"
    : >"$dir/stage.runs"
    : >"$dir/sort.runs"
    for run in $(seq 1 "$runs"); do
      rm -rf "$dir/export"
      mkdir "$dir/export"
      cp "$dir/old.txt" "$dir/export/buchungen.txt"
      measure "$dir/stage.runs" "$merge_driver" merge "$dir/export" "$dir/new.txt"
      measure "$dir/sort.runs" sort -f -u "$dir/old.lf" "$dir/new.lf" -o "$dir/sorted.lf"
      say "run $run  $type  file stage $(awk '{print $1 " s, " $2 " KB"}' <(tail -n 1 "$dir/stage.runs"))" \
        "  sort -f -u $(awk '{print $1 " s, " $2 " KB"}' <(tail -n 1 "$dir/sort.runs"))"
    done
    lines=$(wc -l <"$dir/export/buchungen.txt")
    same=$(cmp -s <(tr -d '\r' <"$dir/export/buchungen.txt") "$dir/sorted.lf" && echo "the same" ||
      echo "a different")
    s_wall=$(median "$dir/stage.runs" 1)
    g_wall=$(median "$dir/sort.runs" 1)
    say "median   $type  file stage ${s_wall} s  sort ${g_wall} s  ratio $(ratio "$s_wall" "$g_wall")" \
      "(target <= 1.00x); $lines lines, $same order as sort"
  done
  say
fi

# --- window ------------------------------------------------------------------------------------

if wants window; then
  say "== Window: one cycle of $rows rows in the main window (offscreen), $runs runs"
  : >"$work/window.gaps"
  for run in $(seq 1 "$runs"); do
    reset_markers
    fresh_export_dir
    if ! LC_ALL=$bench_locale QT_QPA_PLATFORM=offscreen "$window_gap" "$program_dir" \
      >"$work/window.out" 2>"$work/window.err"; then
      say "FAILED: window_gap"
      cat "$work/window.out" "$work/window.err" >&2
      exit 1
    fi
    check_all_marked window_gap
    gap=$(awk -F': ' '/^longest status gap/ {print $2 + 0}' "$work/window.out")
    echo "$gap" >>"$work/window.gaps"
    say "run $run  $(paste -sd ';' "$work/window.out" | sed 's/;/, /g')"
  done
  worst=$(sort -g "$work/window.gaps" | tail -n 1)
  say "longest status gap over all runs: ${worst} s (target < 1.5 s)"
  say
fi
