# shellcheck shell=bash
# Shared pieces of the reliability scripts (sourced, not run): a throwaway MariaDB holding icdat,
# a program directory for `punchvane --once`, generated bookings with their expected Kestrolan
# lines, and small checks.
#
# The caller sets `punchvane` (the binary) and `source_dir` (the repository) and calls
# rel_setup NAME first. Everything lives in one work directory under /tmp that is removed at exit
# (kept when the run failed or PUNCHVANE_KEEP=1, for a look afterwards).

rel_fail_count=0

rel_setup() {
  local name=$1
  # shellcheck disable=SC2154 # set by the caller, as is source_dir
  [ -x "$punchvane" ] || { echo "$name: no program at '$punchvane'" >&2; exit 2; }
  # shellcheck disable=SC2154
  sandbox_script=$source_dir/scripts/mariadb-sandbox.sh
  [ -f "$sandbox_script" ] || { echo "$name: no $sandbox_script" >&2; exit 2; }
  # Short: the server's socket path lives in here.
  work=$(mktemp -d "/tmp/pv-$name.XXXXXX")
  chmod 755 "$work"
  db_dir=$work/db
  trap rel_cleanup EXIT
  trap 'exit 130' INT TERM
  db_port=$(SANDBOX_OWNER_PID=$$ bash "$sandbox_script" start "$db_dir")
}

# Background jobs register here so that cleanup ends exactly those.
rel_jobs=()

rel_cleanup() {
  local rc=$? pid
  for pid in "${rel_jobs[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  bash "$sandbox_script" stop "$db_dir" --hard >/dev/null 2>&1 || true
  if [ "$rc" -eq 0 ] && [ "${PUNCHVANE_KEEP:-0}" != 1 ]; then
    chmod -R u+rwX "$work" 2>/dev/null || true
    rm -rf "$work"
  else
    echo "work directory kept: $work" >&2
  fi
}

# Statements on icdat, tab-separated output without column names. Over the socket without TLS,
# which the client of MariaDB 11.4 and later (Debian 13) would otherwise demand.
sql() {
  mariadb --no-defaults --skip-ssl --socket="$db_dir/mysqld.sock" --user=root --batch \
    --skip-column-names icdat "$@"
}

# A program directory DIR for `punchvane --once --dir DIR`, exporting Kestrolan lines to EXPORT.
write_program_dir() {
  local dir=$1 export_dir=$2
  mkdir -p "$dir"
  printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=%s\r\n' "$export_dir" \
    >"$dir/Konfig.ini"
  printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=root\r\n' "$db_port" \
    >"$dir/Datenbank.ini"
  chmod 644 "$dir/Konfig.ini" "$dir/Datenbank.ini"
}

# The kinds of rows, kept in the column Memoinfo, which the program reads along and ignores:
#   good    converts and is after the cut-off: must end up exported, its line in a file
#   bad     fails conversion: stays pending with 998, never in a file
#   precut  before the cut-off: never exported, marker unchanged
#   nouser  no userinfo row: never selected, marker unchanged
# Reserved holds every row's first marker, SN is free for the scripts' own tags.

# Employees 1-300 with badge numbers of one to four digits (what a Kestrolan line holds), 901-905
# with badge numbers that are no integers (empty, NULL, letters, a blank inside, too large).
add_employees() {
  sql -e "
    insert into userinfo (userid, badgenumber, Name, Gender)
      select seq, cast((seq * 7919) % 9999 + 1 as char), concat('Mitarbeiter ', seq), 'x'
      from seq_1_to_300;
    insert into userinfo (userid, badgenumber, Name, Gender) values
      (901, '', 'Aushilfe', 'x'), (902, null, 'Aushilfe', 'x'), (903, 'A-17', 'Aushilfe', 'x'),
      (904, '12 34', 'Aushilfe', 'x'), (905, '99999999999', 'Aushilfe', 'x');"
}

# Good bookings numbered FIRST..LAST. Booking s is stamped s minutes after 1 January 2013, so no two
# give the same Kestrolan line; type, work code and first marker vary with s.
add_good_bookings() {
  local first=$1 last=$2
  sql -e "
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
                            Reserved, Memoinfo)
      select 1 + (seq * 7919) % 300,
             timestamp('2013-01-01 00:00:00') + interval seq minute + interval (seq * 13) % 60 second,
             elt(1 + seq % 12, 'I', 'O', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'), 1, 'SN',
             elt(1 + seq % 7, '0', '0', '0', '1', '5', '900', '0'),
             case seq % 5 when 0 then '' when 1 then null when 2 then '0000'
               else concat(lpad(1 + seq % 99, 4, '0'), lpad(seq % 10000, 4, '0')) end,
             elt(1 + seq % 7, '0', '0', '0', '1', '5', '900', '0'), 'good'
      from seq_${first}_to_${last};"
}

# COUNT rows of each odd kind: failing conversion (by badge, type or work code), before the
# cut-off, without an employee.
add_odd_bookings() {
  local count=$1
  sql -e "
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
                            Reserved, Memoinfo)
      select if(seq % 3 = 0, 901 + seq % 5, 1 + seq % 300),
             timestamp('2013-01-01 00:00:00') + interval seq * 7 minute + interval 30 second,
             if(seq % 3 = 1, elt(1 + (seq div 3) % 3, 'A', '', 'i'), 'I'), 1, 'SN', '0',
             if(seq % 3 = 2, '    5', ''), '0', 'bad'
      from seq_1_to_${count};
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
                            Reserved, Memoinfo)
      select 1 + seq % 300, timestamp('2012-10-26 09:59:59') - interval seq - 1 minute, 'I', 1,
             'SN', elt(1 + seq % 3, '0', '1', '5'), '', elt(1 + seq % 3, '0', '1', '5'), 'precut'
      from seq_1_to_${count};
    insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid, WorkCode,
                            Reserved, Memoinfo)
      select 5000 + seq, timestamp('2014-01-01 00:00:00') + interval seq minute, 'I', 1, 'SN',
             elt(1 + seq % 3, '0', '1', '5'), '', elt(1 + seq % 3, '0', '1', '5'), 'nouser'
      from seq_1_to_${count};"
}

# The Kestrolan line of a good booking, computed here from the row (badge zero-filled to four
# characters, code and work number from the work code when it holds one, else the code from
# the type with I and O giving 1).
readonly kestrolan_line_sql="concat(
    date_format(io.checktime, '%y-%m-%d %H:%i'), '  ',
    lpad(ui.badgenumber, 4, '0'), ' ',
    lpad(left(if(coalesce(io.WorkCode, '') not in ('', '0000'),
                 cast(left(io.WorkCode, 4) as unsigned),
                 if(io.checktype in ('I', 'O'), 1, cast(io.checktype as unsigned))), 2), 2, '0'),
    ' ',
    lpad(if(coalesce(io.WorkCode, '') not in ('', '0000'),
            cast(substring(io.WorkCode, 5) as unsigned), 0), 10, '0'))"

# id, marker and expected line of every good booking in TABLE (default checkinout).
expected_lines() {
  sql -e "select io.id, io.sensorid, $kestrolan_line_sql
          from ${1:-checkinout} io join userinfo ui on io.userid = ui.userid
          where io.Memoinfo = 'good'"
}

# Pending good bookings (marker below 999).
pending_good() {
  sql -e "select count(*) from checkinout where Memoinfo = 'good' and sensorid + 0 < 999"
}

# Markers of all rows, one "id marker" line each: for before/after comparisons.
marker_dump() {
  sql -e "select id, coalesce(sensorid, 'NULL') from checkinout order by id"
}

# Checks that a file is a whole line file of Kestrolan lines: not empty, every line ended by CR
# LF, nothing but whole lines. Prints a reason and returns 1 otherwise.
check_whole_line_file() {
  local file=$1
  [ -s "$file" ] || { echo "empty: $file"; return 1; }
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] ||
    { echo "no CR LF at the end: $file"; return 1; }
  LC_ALL=C awk -v file="$file" '
    !/\r$/ { print "a line without CR LF in " file ": " $0; bad = 1; exit }
    { line = substr($0, 1, length($0) - 1) }
    line !~ /^[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]  [0-9-][0-9-][0-9-][0-9-] [0-9-][0-9-] [0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]+$/ {
      print "not a whole line in " file ": " line; bad = 1; exit
    }
    END { exit bad }' "$file"
}

# Records a failed check; the script ends with status 1 when any check failed.
fail() {
  echo "FAILED: $*"
  rel_fail_count=$((rel_fail_count + 1))
}

check_equal_files() {
  local what=$1 expected=$2 actual=$3
  if ! cmp -s "$expected" "$actual"; then
    fail "$what: $actual differs from $expected"
    diff <(od -c "$expected" | head -20) <(od -c "$actual" | head -20) | head -20 || true
  fi
}

# Processes that a test kills on purpose. A sanitizer's leak check at exit runs in a helper task
# that the kill reaches a moment later than the process: in between it can find the killed
# thread gone and write "Unable to get registers from thread PID." into the process's report, or
# only create the file, which then stays empty. Under scripts/sanitize.sh, which sets
# PUNCHVANE_KILLED_REPORTS, such a process reports into that directory (start it with
# ASAN_OPTIONS=$killable_asan_options) and every pid that a kill ended is listed there in
# killed-pids; sanitize.sh sets aside only those remains of the listed pids.
killable_asan_options=${ASAN_OPTIONS:-}
if [ -n "${PUNCHVANE_KILLED_REPORTS:-}" ]; then
  killable_asan_options+=":log_path=$PUNCHVANE_KILLED_REPORTS/asan"
fi

# Lists PID as ended by the test's own kill (call it only when the kill ended it: status 137).
record_killed() {
  [ -z "${PUNCHVANE_KILLED_REPORTS:-}" ] || echo "$1" >>"$PUNCHVANE_KILLED_REPORTS/killed-pids"
}
