#!/usr/bin/env bash
# The Punchvane benchmark: a large backlog against bare clients, the window during a long cycle, a
# deployed site's wide schema, the steady state against history, and the file stage's merge
# against GNU sort. See bench/README.md.
#
#   bench/run.sh [cycle] [window] [wide] [steady] [merge]   (no argument: all five, in this order)
#
# Before the parts, the start-up of each program alone (`--version`: mean wall time of 20 starts,
# peak RSS), the fixed cost that the short runs of the wide and steady parts carry.
# Every database part runs on one throwaway MariaDB (scripts/mariadb-sandbox.sh, in a directory
# of its own under /tmp) and loads its own data. Every measured run gets a fresh export directory
# and the same database state (the markers are reset before it), and the programs of a part take
# turns, round after round (BENCH_RUNS rounds; each round starts with the next program), so that
# the medians compare neighbours in time (BENCH_SHORT_RUNS rounds in the wide and steady parts,
# whose runs take about a second). The programs:
#   per-row client     bench/baseline.c --marks per-row: the select a cycle sends (the ten columns
#                      a cycle binds, narrowed to the cut-off, newest first) stored whole, one line
#                      per row into a file, one autocommitted update per row;
#   set-based client   bench/baseline.c --marks set: the same select and file, the marks as
#                      "update ... where id in (...)" of 1000 ids each in one transaction;
#   select * client    bench/baseline.c --select all --marks set: the former start-up select,
#                      "select * ...", with the marks of the set-based client (wide part only);
#   punchvane --once   one export cycle without a window (Kestrolan);
#   punchvaned --once  the same from the headless executable, when the build has that target.
# Each run prints wall time, peak RSS (GNU time), CPU time, the bytes the server sent in it
# (its status counter Bytes_sent) and the load average at its start.
#
# cycle   BENCH_ROWS pending bookings of BENCH_EMPLOYEES employees, all after the cut-off; the
#         four programs (five with punchvaned), once per innodb_flush_log_at_trx_commit setting
#         in BENCH_FLUSH_AT_COMMIT (the server restarted with each). Targets: a cycle at least 10x faster than the per-row client
#         and at most 1.5x the set-based client's wall time; punchvaned's peak RSS at most 1.15x
#         the set-based client's.
# window  Runs bench/window_gap.cpp BENCH_RUNS times on the cycle part's data: the main window
#         on Qt's offscreen platform, one cycle each, recording the longest gap between status
#         refreshes (target <= 1.5 s) and the longest stretch without message processing (target
#         <= 0.5 s), in all and by part of the cycle.
# wide    The employee table of a deployed site (scripts/icdat-wide-schema.sql: 67 columns in
#         latin1, a BENCH_PHOTO_BYTES photo and notes per employee) and a backlog of
#         BENCH_WIDE_ROWS bookings: the select * client ("before"), the set-based client (ten
#         columns) and the --once programs; bytes received per row. Target: --once at most 1.5x
#         the set-based client's wall time.
# steady  The steady state: BENCH_STEADY_BEFORE_CUT_OFF pending rows from before the cut-off,
#         BENCH_STEADY_FAILED rows marked 998 that fail conversion again, BENCH_STEADY_NEW new
#         bookings, and exported history grown through the sizes in BENCH_STEADY_HISTORY
#         (loaded set-based from MariaDB's seq_1_to_N tables). At each size the set-based client
#         (the same select the cycle sends) and the --once programs. Target at the largest size:
#         --once at most 1.2x the set-based client's wall time.
# merge   Generates a buchungen.txt of BENCH_MERGE_OLD lines and BENCH_MERGE_NEW new lines for
#         each type in BENCH_MERGE_TYPES (bench/merge_driver.cpp), then times the file stage alone
#         (merge_driver merge) against `sort -f -u` of the same lines, both under BENCH_LOCALE,
#         BENCH_RUNS times each; prints the medians and the ratio. Target <= 1.0x.
#
# Environment (defaults in brackets):
#   BENCH_RUNS [3]: rounds per measurement
#   BENCH_SHORT_RUNS [2 * BENCH_RUNS + 1]: rounds in the wide and steady parts
#   BENCH_ROWS [100000]  BENCH_EMPLOYEES [300]
#   BENCH_BUFFER_POOL_MB [1024]: innodb_buffer_pool_size of the server, set after every start,
#                   so that the steady part's million rows stay in memory (0: the server's own
#                   default, 128 MB)
#   BENCH_FLUSH_AT_COMMIT ["1 2"]: the innodb_flush_log_at_trx_commit settings the cycle part
#                   measures in turn, restarting the server with each; the server starts with the
#                   first, and the other parts run with it
#   BENCH_WIDE_ROWS [20000]  BENCH_PHOTO_BYTES [30720]
#   BENCH_STEADY_HISTORY ["10000 100000 1000000"]  BENCH_STEADY_BEFORE_CUT_OFF [50000]
#   BENCH_STEADY_FAILED [1000]  BENCH_STEADY_NEW [100]
#   BENCH_MERGE_OLD [1000000]  BENCH_MERGE_NEW [10000]  BENCH_MERGE_TYPES ["Kestrolan GBODatacomp"]
#   BENCH_LOCALE [de_DE.UTF-8]: the locale of every measured program and of sort
#   BENCH_BUILD_DIR [build-bench]: build directory, configured (the project's default build type,
#                   RelWithDebInfo) and built here
#   BENCH_KEEP=1: keep the work directory (/tmp/pvbench.XXXXXX) for a look afterwards
#
# The server is stopped and the work directory removed at the end, also on failure or Ctrl-C.
# Needs: the packages of scripts/install-deps.sh (GNU time among them) and the de_DE.UTF-8 locale.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${BENCH_RUNS:-3}
short_runs=${BENCH_SHORT_RUNS:-$((2 * runs + 1))}
rows=${BENCH_ROWS:-100000}
employees=${BENCH_EMPLOYEES:-300}
read -ra flush_settings <<<"${BENCH_FLUSH_AT_COMMIT:-1 2}"
buffer_pool_mb=${BENCH_BUFFER_POOL_MB:-1024}
wide_rows=${BENCH_WIDE_ROWS:-20000}
photo_bytes=${BENCH_PHOTO_BYTES:-30720}
read -ra steady_history <<<"${BENCH_STEADY_HISTORY:-10000 100000 1000000}"
steady_old=${BENCH_STEADY_BEFORE_CUT_OFF:-50000}
steady_failed=${BENCH_STEADY_FAILED:-1000}
steady_new=${BENCH_STEADY_NEW:-100}
merge_old=${BENCH_MERGE_OLD:-1000000}
merge_new=${BENCH_MERGE_NEW:-10000}
merge_types=${BENCH_MERGE_TYPES:-Kestrolan GBODatacomp}
bench_locale=${BENCH_LOCALE:-de_DE.UTF-8}
build_dir=${BENCH_BUILD_DIR:-$repo/build-bench}

all_parts=(cycle window wide steady merge)
usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2
  exit 2
}
for part in "$@"; do
  case " ${all_parts[*]} " in
    *" $part "*) ;;
    *) usage ;;
  esac
done
[ ${#flush_settings[@]} -gt 0 ] || usage
for flush in "${flush_settings[@]}"; do
  case "$flush" in 0 | 1 | 2) ;; *) usage ;; esac
done
wants() {
  [ $# -gt 0 ] || return 1
  local want=$1 p
  shift
  [ $# -eq 0 ] && return 0
  for p in "$@"; do [ "$p" = "$want" ] && return 0; done
  return 1
}
requested=("$@")
wants_part() { wants "$1" ${requested[@]+"${requested[@]}"}; }
needs_database() { wants_part cycle || wants_part window || wants_part wide || wants_part steady; }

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
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# --- Machine and build -------------------------------------------------------------------------

say "== Machine"
say "date:   $(date -u '+%Y-%m-%d %H:%M UTC')"
say "cpu:    $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
say "ram:    $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
say "kernel: $(uname -sr)"
say "load:   $(load_average) (1, 5, 15 min)"
say "commit: $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)"
say

say "== Build ($build_dir)"
cmake -S "$repo" -B "$build_dir" -G Ninja >/dev/null
targets=(baseline merge_driver window_gap punchvane)
# grep reads the whole list: with -q it could stop early and fail the pipeline with ninja's
# broken pipe.
if ninja -C "$build_dir" -t targets all 2>/dev/null | grep '^punchvaned:' >/dev/null; then
  targets+=(punchvaned)
  have_punchvaned=1
else
  have_punchvaned=0
fi
ninja -C "$build_dir" -j2 "${targets[@]}" | tail -n 1
baseline=$build_dir/bench/baseline
merge_driver=$build_dir/bench/merge_driver
window_gap=$build_dir/bench/window_gap
punchvane=$build_dir/punchvane
punchvaned=$build_dir/punchvaned
if [ "$have_punchvaned" = 1 ]; then
  say "punchvaned: built; measured beside punchvane --once"
else
  say "punchvaned: this tree has no punchvaned target; only punchvane --once is measured"
fi
# The executables the --once figures come from, as labels of run_program.
once_programs=(punchvane)
[ "$have_punchvaned" = 1 ] && once_programs+=(punchvaned)
say

# --- Start-up ----------------------------------------------------------------------------------

# The mean wall time of 20 runs of a command, in milliseconds.
start_time() {
  local i t0 t1
  t0=${EPOCHREALTIME//[^0-9]/}
  for i in $(seq 1 20); do LC_ALL=$bench_locale "$@" >/dev/null; done
  t1=${EPOCHREALTIME//[^0-9]/}
  awk -v us="$((t1 - t0))" 'BEGIN {printf "%.1f", us / 20000}'
}

say "== Start-up: --version alone, mean of 20 starts (load $(load_average))"
for program in "$baseline" "$punchvane" ${once_programs[1]+"$punchvaned"}; do
  ms=$(start_time "$program" --version)
  LC_ALL=$bench_locale /usr/bin/time -f '%M' -o "$work/timing" "$program" --version >/dev/null
  printf '%-18s wall %6.1f ms  peak RSS %6d KB  %2d shared libraries\n' "$(basename "$program")" \
    "$ms" "$(tail -n 1 "$work/timing")" "$(ldd "$program" | grep -c '=>')"
done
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

# The median over the rounds of the ratio of the wall times in record files $1 and $2 (line by
# line: the runs of one round are neighbours in time).
round_ratio() {
  paste -d ' ' "$1" "$2" | awk '{printf "%.4f\n", ($7 > 0 ? $1 / $7 : 0)}' >"$work/round-ratios"
  printf '%.2fx' "$(median "$work/round-ratios" 1)"
}

sql() { sandbox sql "$db_dir" icdat "$@"; }

bytes_sent() { sql -N -e "show global status like 'Bytes_sent'" | cut -f2; }

# The display name of a program label.
program_name() {
  case "$1" in
    per-row) echo "per-row client" ;;
    set) echo "set-based client" ;;
    select-all) echo "select * client" ;;
    punchvane) echo "punchvane --once" ;;
    punchvaned) echo "punchvaned --once" ;;
  esac
}

# Runs the program labelled $2 once against the sandbox with a fresh export directory; appends
# "wall_s peak_kb user_s sys_s bytes_sent load" to the file $1 (bytes_sent: the server's
# Bytes_sent counter over the run; load: the 1-minute load average at its start). A client's
# own count of the select's bytes goes to $1.select.
run_program() {
  local record=$1 label=$2 load before after
  fresh_export_dir
  load=$(cut -d' ' -f1 /proc/loadavg)
  before=$(bytes_sent)
  case "$label" in
    per-row | set | select-all)
      local select=cycle marks=set
      [ "$label" = per-row ] && marks=per-row
      [ "$label" = select-all ] && select=all
      measure "$work/measured" "$baseline" --select "$select" --marks "$marks" 127.0.0.1 "$port" \
        root icdat "$export_dir/baseline.txt"
      sed -n 's/.*select bytes: \([0-9]*\).*/\1/p' "$work/last.out" >>"$record.select"
      ;;
    punchvane) measure "$work/measured" "$punchvane" --once --dir "$program_dir" ;;
    punchvaned) measure "$work/measured" "$punchvaned" --once --dir "$program_dir" ;;
  esac
  after=$(bytes_sent)
  printf '%s %s %s\n' "$(tail -n 1 "$work/measured")" "$((after - before))" "$load" >>"$record"
}

# Prints the last run of record $2 for program $3 with the prefix $1; $4 rows for bytes per row.
show_run() {
  local prefix=$1 record=$2 label=$3 count=$4 wall kb user sys bytes load
  read -r wall kb user sys bytes load <<<"$(tail -n 1 "$record")"
  printf '%s  %-18s wall %6.2f s  peak RSS %7d KB  CPU %5.2f s  received %s  load %s\n' \
    "$prefix" "$(program_name "$label")" "$wall" "$kb" "$(awk -v u="$user" -v s="$sys" \
      'BEGIN {print u + s}')" "$(bytes_text "$bytes" "$count")" "$load"
}

# "N bytes (B per row)" for $1 bytes over $2 rows.
bytes_text() {
  awk -v b="$1" -v n="$2" 'BEGIN {
    if (b >= 1048576) t = sprintf("%.1f MB", b / 1048576); else t = sprintf("%.0f KB", b / 1024)
    printf "%s (%.0f B/row)", t, (n > 0 ? b / n : 0)}'
}

# The medians of record $1 for program $2 over $3 rows: wall, peak RSS, CPU, bytes per row.
show_medians() {
  local record=$1 label=$2 count=$3
  awk '{print $3 + $4}' "$record" >"$work/cpu"
  printf 'median  %-18s wall %6.2f s  peak RSS %7.0f KB  CPU %5.2f s  received %s\n' \
    "$(program_name "$label")" "$(median "$record" 1)" "$(median "$record" 2)" \
    "$(median "$work/cpu" 1)" "$(bytes_text "$(median "$record" 5)" "$count")"
}

# Yes or no for "$1 <= $2" (or ">=" with $3 = ge).
met() {
  awk -v a="$1" -v b="$2" -v ge="${3:-}" 'BEGIN {
    ok = (ge == "ge") ? (a + 0 >= b + 0) : (a + 0 <= b + 0); print (ok ? "met" : "MISSED")}'
}

# Writes the programs of $@, rotated by round $round, into the array `order`.
rotate() {
  local n=$# i
  local -a list=("$@")
  order=()
  for ((i = 0; i < n; i++)); do order+=("${list[$(((i + round - 1) % n))]}"); done
}

program_dir=$work/program
export_dir=$work/export
fresh_export_dir() {
  rm -rf "$export_dir"
  mkdir -p "$export_dir"
}

# --- Data --------------------------------------------------------------------------------------

# Employees 1 to $2 with badge numbers 1001 on; $1 bookings day after day from Monday 7 January
# 2013 on, weekdays only: every employee clocks in (06:00-08:59) and out (15:00-17:59), and about
# one in twelve adds another booking type (a digit) at midday, half of those with a work code. A
# few clock-ins carry the work code 0. All after the cut-off 26.10.2012 10:00:00, all pending.
generate_bookings() {
  awk -v rows="$1" -v employees="$2" 'BEGIN {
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

# The two tables as scripts/icdat-schema.sql lays them out, empty.
fresh_tables() {
  sql -e 'drop table if exists checkinout, userinfo'
  sandbox sql "$db_dir" <"$repo/scripts/icdat-schema.sql"
}

# Brings the server's statistics of the two tables up to date, as they are on a site's server that
# has held them for long. Without it the server may go on estimating the few rows the table held
# when its statistics were last taken (they are kept across a restart), and then it reads the
# whole table for every "where id in (...)" of 1000 ids instead of looking the ids up.
analyze_tables() { sql -e 'analyze table checkinout, userinfo' >/dev/null; }

describe_bookings() {
  say "bookings: $(sql -N -e 'select count(*) from checkinout') of" \
    "$(sql -N -e 'select count(*) from userinfo') employees," \
    "$(sql -N -e 'select min(checktime) from checkinout') to" \
    "$(sql -N -e 'select max(checktime) from checkinout')"
}

loaded=""
# The cycle part's backlog: $rows pending bookings in the tables of scripts/icdat-schema.sql.
load_backlog() {
  [ "$loaded" = backlog ] && return 0
  say "loading the backlog of $rows bookings ..."
  fresh_tables
  generate_bookings "$rows" "$employees" | sql
  analyze_tables
  describe_bookings
  say "checktype: $(sql -N -e "select group_concat(concat(checktype, '=', c) order by checktype
    separator ' ') from (select checktype, count(*) c from checkinout group by checktype) t")"
  say "work codes: $(sql -N -e "select concat(sum(WorkCode = ''), ' empty, ', sum(WorkCode <> ''),
    ' set') from checkinout")"
  loaded=backlog
}

# The wide part's data: scripts/icdat-wide-schema.sql, $wide_rows pending bookings, a photo of
# $photo_bytes bytes and notes for every employee.
load_wide() {
  [ "$loaded" = wide ] && return 0
  say "loading the wide schema with $wide_rows bookings ..."
  sandbox sql "$db_dir" <"$repo/scripts/icdat-wide-schema.sql"
  generate_bookings "$wide_rows" "$employees" | sql
  sql -e "update userinfo set
    PHOTO = left(concat(unhex('FFD8FFE000104A46494600'), repeat(unhex(md5(userid)),
      ceil($photo_bytes / 16))), $photo_bytes),
    Notes = repeat(concat('Notiz ', userid, ': Schlüssel ausgegeben, Unterweisung erhalten. '), 4),
    SSN = concat('12 170575 M ', userid), CardNo = 9000000 + userid, Pin2 = userid,
    Password = md5(userid), ContractEnd = '2030-12-31', ValidTo = '2030-12-31'"
  analyze_tables
  describe_bookings
  say "userinfo: $(sql -N -e "select count(*) from information_schema.columns where
    table_schema = 'icdat' and table_name = 'userinfo'") columns," \
    "$(sql -N -e "select table_collation from information_schema.tables where
    table_schema = 'icdat' and table_name = 'userinfo'"), average row with photo and notes" \
    "$(sql -N -e "select round(avg(length(PHOTO) + length(Notes))) from userinfo") bytes of blobs;" \
    "checkinout: $(sql -N -e "select group_concat(column_name order by ordinal_position) from
    information_schema.columns where table_schema = 'icdat' and table_name = 'checkinout'")"
  loaded=wide
}

# The steady part's base: the pending rows from before the cut-off (Memoinfo 'old'), the rows
# that failed conversion (998, a booking type that is no number; 'failed') and the new bookings
# ('new'), without history.
steady_history_rows=0
load_steady() {
  [ "$loaded" = steady ] && return 0
  say "loading the steady state ..."
  fresh_tables
  generate_bookings 0 "$employees" | sql
  sql -e "
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
      Reserved, Memoinfo)
    select 1 + seq % $employees, timestamp '2009-01-05 06:00:00' + interval seq * 1500 second,
      if(seq % 2, 'O', 'I'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'old'
    from seq_1_to_$steady_old;
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
      Reserved, Memoinfo)
    select 1 + seq % $employees, timestamp '2013-02-04 12:00:00' + interval seq * 3600 second,
      'X', 1, 'SN0001', '998', '', '', 'failed'
    from seq_1_to_$steady_failed;
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
      Reserved, Memoinfo)
    select 1 + seq % $employees, timestamp '2026-12-14 06:00:00' + interval seq * 60 second,
      if(seq % 2, 'I', 'O'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'new'
    from seq_1_to_$steady_new"
  steady_history_rows=0
  loaded=steady
}

# Adds exported history (999, 'history') until there are $1 rows of it: bookings from 7 January
# 2013 on, one every 200 seconds, a work code on every 40th.
grow_history() {
  local target=$1
  [ "$target" -gt "$steady_history_rows" ] || return 0
  sql -e "
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
      Reserved, Memoinfo)
    select 1 + seq % $employees, timestamp '2013-01-07 06:00:00' + interval seq * 200 second,
      if(seq % 2, 'O', 'I'), 1, concat('SN000', 1 + seq % 4), '999', if(seq % 40 = 0, '1001', ''),
      '', 'history'
    from seq_$((steady_history_rows + 1))_to_$target"
  steady_history_rows=$target
  analyze_tables
}

reset_steady() {
  sql -e "update checkinout set sensorid = '0' where Memoinfo = 'new';
    update checkinout set sensorid = '998' where Memoinfo = 'failed'"
}

# Checks that the last run left the steady state as a cycle leaves it.
check_steady() {
  local state
  state=$(sql -N -e "select concat_ws(' ', sum(Memoinfo = 'new' and sensorid = '999'),
    sum(Memoinfo = 'failed' and sensorid = '998'), sum(Memoinfo = 'old' and sensorid = '0'),
    sum(Memoinfo = 'history' and sensorid = '999')) from checkinout")
  if [ "$state" != "$steady_new $steady_failed $steady_old $steady_history_rows" ]; then
    say "FAILED: $1 left new/failed/old/history at $state"
    exit 1
  fi
}

reset_markers() { sql -e "update checkinout set sensorid='0'"; }

# Checks that the last run marked all $2 bookings.
check_all_marked() {
  local marked
  marked=$(sql -N -e "select count(*) from checkinout where sensorid = '999'")
  if [ "$marked" != "$2" ]; then
    say "FAILED: $1 marked $marked of $2 rows"
    exit 1
  fi
}

# Restarts the server with innodb_flush_log_at_trx_commit=$1 (the data stays). A restart, not SET
# GLOBAL: the server also chooses at start whether its log is written through the file system
# cache (innodb_log_file_buffering, on when it starts with 2), which a later SET GLOBAL of the
# flush setting leaves as it was, and the per-row client's time depends on both.
server_flush=""
set_flush() {
  [ "$server_flush" = "$1" ] && return 0
  [ -z "$server_flush" ] || sandbox stop "$db_dir"
  port=$(SANDBOX_FLUSH_AT_COMMIT=$1 SANDBOX_OWNER_PID=$$ sandbox start "$db_dir")
  server_flush=$1
  if [ "$buffer_pool_mb" -gt 0 ]; then
    sql -e "set global innodb_buffer_pool_size = $buffer_pool_mb * 1024 * 1024"
  fi
  mkdir -p "$program_dir"
  printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\nDatabaseName=icdat\r\n' \
    "$port" >"$program_dir/Datenbank.ini"
}
describe_server() {
  sql -N -e "select concat(version(), ', innodb_flush_log_at_trx_commit=',
    @@innodb_flush_log_at_trx_commit, ', innodb_log_file_buffering=',
    if(@@innodb_log_file_buffering, 'ON', 'OFF'), ', innodb_buffer_pool_size=',
    @@innodb_buffer_pool_size div 1048576, ' MB')"
}

if needs_database; then
  say "== Database"
  set_flush "${flush_settings[0]}"
  say "sandbox: $db_dir, port $port, $(describe_server)"
  mkdir -p "$program_dir" "$export_dir"
  # Kestrolan into the export directory; an interval that never comes round during the window
  # measurement, whose cycle is started by the benchmark itself.
  printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=%s\r\n\r\n[ExportIntervall]\r\nIntervall=3600000\r\n' \
    "$export_dir" >"$program_dir/Konfig.ini"
  say
fi

# --- cycle -------------------------------------------------------------------------------------

if wants_part cycle; then
  say "== Cycle: $rows pending bookings, $runs rounds, alternating (load $(load_average))"
  load_backlog
  programs=(per-row set "${once_programs[@]}")
  for flush in "${flush_settings[@]}"; do
    set_flush "$flush"
    say "-- server restarted: $(describe_server)"
    for label in "${programs[@]}"; do : >"$work/cycle.$flush.$label"; done
    for round in $(seq 1 "$runs"); do
      rotate "${programs[@]}"
      for label in "${order[@]}"; do
        reset_markers
        run_program "$work/cycle.$flush.$label" "$label"
        check_all_marked "$(program_name "$label")" "$rows"
        show_run "run $round" "$work/cycle.$flush.$label" "$label" "$rows"
      done
    done
    for label in "${programs[@]}"; do show_medians "$work/cycle.$flush.$label" "$label" "$rows"; done
    per_row_wall=$(median "$work/cycle.$flush.per-row" 1)
    set_wall=$(median "$work/cycle.$flush.set" 1)
    set_rss=$(median "$work/cycle.$flush.set" 2)
    for label in "${once_programs[@]}"; do
      record=$work/cycle.$flush.$label
      wall=$(median "$record" 1)
      rss=$(median "$record" 2)
      speedup=$(awk -v a="$per_row_wall" -v b="$wall" 'BEGIN {printf "%.1f", a / b}')
      to_set=$(ratio "$wall" "$set_wall")
      rss_ratio=$(ratio "$rss" "$set_rss")
      say "$(program_name "$label"): ${speedup}x faster than the per-row client" \
        "(target >= 10x: $(met "$speedup" 10 ge)), $to_set the set-based client's wall time" \
        "(target <= 1.50x: $(met "${to_set%x}" 1.5); median of the rounds' ratios" \
        "$(round_ratio "$record" "$work/cycle.$flush.set")), peak RSS $rss_ratio the set-based" \
        "client's$([ "$label" = punchvaned ] && echo " (target <= 1.15x: $(met "${rss_ratio%x}" 1.15))")"
    done
  done
  set_flush "${flush_settings[0]}"
  say
fi

# --- window ------------------------------------------------------------------------------------

if wants_part window; then
  say "== Window: one cycle of $rows rows in the main window (offscreen), $runs runs" \
    "(load $(load_average))"
  load_backlog
  : >"$work/window.runs"
  for run in $(seq 1 "$runs"); do
    reset_markers
    fresh_export_dir
    load=$(cut -d' ' -f1 /proc/loadavg)
    if ! LC_ALL=$bench_locale QT_QPA_PLATFORM=offscreen "$window_gap" "$program_dir" \
      >"$work/window.out" 2>"$work/window.err"; then
      say "FAILED: window_gap"
      cat "$work/window.out" "$work/window.err" >&2
      exit 1
    fi
    check_all_marked window_gap "$rows"
    gap=$(awk -F': ' '/^longest status gap/ {print $2 + 0}' "$work/window.out")
    silent=$(awk -F': ' '/^longest gap without message processing:/ {print $2 + 0}' \
      "$work/window.out")
    echo "$gap $silent" >>"$work/window.runs"
    say "run $run  (load $load)"
    sed 's/^/        /' "$work/window.out"
  done
  worst_gap=$(sort -g -k1 "$work/window.runs" | tail -n 1 | cut -d' ' -f1)
  worst_silent=$(sort -g -k2 "$work/window.runs" | tail -n 1 | cut -d' ' -f2)
  say "worst of $runs runs: status gap ${worst_gap} s (target <= 1.5 s: $(met "$worst_gap" 1.5))," \
    "stretch without message processing ${worst_silent} s (target <= 0.5 s:" \
    "$(met "$worst_silent" 0.5)); medians $(median "$work/window.runs" 1) s and" \
    "$(median "$work/window.runs" 2) s"
  say
fi

# --- wide --------------------------------------------------------------------------------------

if wants_part wide; then
  say "== Wide schema: $wide_rows pending bookings, $short_runs rounds, alternating" \
    "(load $(load_average))"
  load_wide
  programs=(select-all set "${once_programs[@]}")
  for label in "${programs[@]}"; do : >"$work/wide.$label"; done
  for round in $(seq 1 "$short_runs"); do
    rotate "${programs[@]}"
    for label in "${order[@]}"; do
      reset_markers
      run_program "$work/wide.$label" "$label"
      check_all_marked "$(program_name "$label")" "$wide_rows"
      show_run "run $round" "$work/wide.$label" "$label" "$wide_rows"
    done
  done
  for label in "${programs[@]}"; do show_medians "$work/wide.$label" "$label" "$wide_rows"; done
  for label in select-all set; do
    say "$(program_name "$label"): its select alone, as Connector/C counts it" \
      "(MARIADB_CONNECTION_BYTES_READ): $(bytes_text "$(median "$work/wide.$label.select" 1)" \
      "$wide_rows")"
  done
  set_wall=$(median "$work/wide.set" 1)
  say "select * client: $(ratio "$(median "$work/wide.select-all" 1)" "$set_wall") the" \
    "set-based client's wall time"
  for label in "${once_programs[@]}"; do
    to_set=$(ratio "$(median "$work/wide.$label" 1)" "$set_wall")
    say "$(program_name "$label"): $to_set the set-based client's wall time (target <= 1.50x:" \
      "$(met "${to_set%x}" 1.5); median of the rounds' ratios" \
      "$(round_ratio "$work/wide.$label" "$work/wide.set"))"
  done
  say
fi

# --- steady ------------------------------------------------------------------------------------

if wants_part steady; then
  say "== Steady state: $steady_old pending rows before the cut-off, $steady_failed marked 998," \
    "$steady_new new; history ${steady_history[*]}; $short_runs rounds each" \
    "(load $(load_average))"
  load_steady
  programs=(set "${once_programs[@]}")
  selected=$((steady_failed + steady_new))
  : >"$work/steady.summary"
  for history in "${steady_history[@]}"; do
    grow_history "$history"
    say "-- $history rows of history, $(sql -N -e 'select count(*) from checkinout') in all," \
      "$(sql -N -e "select round((data_length + index_length) / 1048576, 1) from
      information_schema.tables where table_schema = 'icdat' and table_name = 'checkinout'")" \
      "MB (load $(load_average))"
    for label in "${programs[@]}"; do : >"$work/steady.$history.$label"; done
    for round in $(seq 1 "$short_runs"); do
      rotate "${programs[@]}"
      for label in "${order[@]}"; do
        reset_steady
        run_program "$work/steady.$history.$label" "$label"
        check_steady "$(program_name "$label")"
        show_run "run $round" "$work/steady.$history.$label" "$label" "$selected"
      done
    done
    for label in "${programs[@]}"; do
      show_medians "$work/steady.$history.$label" "$label" "$selected"
    done
    line="$history $(median "$work/steady.$history.set" 1)"
    for label in "${once_programs[@]}"; do
      to_set=$(ratio "$(median "$work/steady.$history.$label" 1)" \
        "$(median "$work/steady.$history.set" 1)")
      say "$(program_name "$label"): $to_set the set-based client's wall time (median of the" \
        "rounds' ratios $(round_ratio "$work/steady.$history.$label" "$work/steady.$history.set"))"
      line="$line $(median "$work/steady.$history.$label" 1) $to_set"
    done
    echo "$line" >>"$work/steady.summary"
  done
  say "-- growth (wall medians: history, set-based client, then each --once program and its ratio)"
  sed 's/^/   /' "$work/steady.summary"
  read -r largest set_largest rest <<<"$(tail -n 1 "$work/steady.summary")"
  read -r smallest set_smallest rest_small <<<"$(head -n 1 "$work/steady.summary")"
  read -ra largest_fields <<<"$rest"
  read -ra smallest_fields <<<"$rest_small"
  for i in "${!once_programs[@]}"; do
    label=${once_programs[$i]}
    to_set=${largest_fields[$((2 * i + 1))]}
    say "$(program_name "$label") at $largest rows of history: $to_set the set-based client's" \
      "(target <= 1.20x: $(met "${to_set%x}" 1.2)); from $smallest to $largest rows its time" \
      "grew $(ratio "${largest_fields[$((2 * i))]}" "${smallest_fields[$((2 * i))]}")" \
      "(the set-based client's $(ratio "$set_largest" "$set_smallest"))"
  done
  say
fi

# --- merge -------------------------------------------------------------------------------------

if wants_part merge; then
  say "== Merge: $merge_new new lines into $merge_old, LC_ALL=$bench_locale, $runs runs each" \
    "(load $(load_average))"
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
        "  sort -f -u $(awk '{print $1 " s, " $2 " KB"}' <(tail -n 1 "$dir/sort.runs"))" \
        "  load $(cut -d' ' -f1 /proc/loadavg)"
    done
    lines=$(wc -l <"$dir/export/buchungen.txt")
    same=$(cmp -s <(tr -d '\r' <"$dir/export/buchungen.txt") "$dir/sorted.lf" && echo "the same" ||
      echo "a different")
    s_wall=$(median "$dir/stage.runs" 1)
    g_wall=$(median "$dir/sort.runs" 1)
    say "median   $type  file stage ${s_wall} s  sort ${g_wall} s  ratio $(ratio "$s_wall" "$g_wall")" \
      "(target <= 1.00x: $(met "$(ratio "$s_wall" "$g_wall" | tr -d x)" 1)); $lines lines," \
      "$same order as sort"
  done
  say
fi

say "== Done (load $(load_average))"
