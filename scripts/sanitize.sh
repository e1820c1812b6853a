#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (gcc,
# -DPUNCHVANE_SANITIZE=ON) into build-asan and runs the whole CTest suite there. Exits non-zero
# when a test fails or when a sanitizer reported anything, also in a process that a test started
# (the punchvane executable of the command-line tests):
#   - AddressSanitizer and LeakSanitizer write their reports to build-asan/sanitizer-reports/;
#   - UndefinedBehaviorSanitizer (which with gcc writes to standard error only) stops the process;
#     its reports are searched for in the output of the tests;
#   - every sanitizer ends its process with exit code 86, which no test expects, so a report in a
#     child process fails the test that checks its exit code even when its output is not shown.
#   - a process that a test kills on purpose (the crash test's SIGKILLs) reports into
#     build-asan/sanitizer-reports/killed/, and the test lists each pid its kill ended in
#     killed/killed-pids. The leak check at exit runs in a helper task that the kill reaches a
#     moment after the process: in between it may find the killed thread gone and write
#     "Unable to get registers from thread PID." into that process's report, or only create the
#     file, which then stays empty. Only such a report of a listed pid is set aside (and named);
#     any other file, empty or not, fails the run.
#
#   scripts/sanitize.sh            build and run every test
#   scripts/sanitize.sh -R unit    pass arguments on to ctest (here: only the unit tests)
#   scripts/sanitize.sh --judge-reports DIR
#                                  only judge the report files in DIR as after a run (exit 1 when
#                                  one fails the run); tests/reliability/sanitize_reports_test.sh
#
# Leaks inside third-party libraries (Qt, fontconfig, the MariaDB client) may be suppressed in
# tests/lsan.supp; a leak with a frame of our own is always reported.
set -euo pipefail

# The remains of a kill: an empty file, or nothing but the leak check's note that the killed
# process's thread (its id is the pid: the killed processes have a single thread) was gone.
only_remains_of_a_kill() {
  local report=$1 pid=$2
  ! grep -q -v -x -E "==[0-9]+==Unable to get registers from thread $pid\." "$report"
}

# Prints every report file under DIR and sets failing_reports to the number that fail the run;
# reports that a deliberate kill left (see above) are named and set aside.
judge_reports() {
  local dir=$1 report pid
  local killed_pids=$dir/killed/killed-pids
  failing_reports=0
  set_aside=0
  while IFS= read -r -d '' report; do
    [ "$report" != "$killed_pids" ] || continue
    pid=${report#"$dir/killed/asan."}
    if [[ $pid =~ ^[0-9]+$ ]] && [ -f "$killed_pids" ] && grep -q -x "$pid" "$killed_pids" &&
      only_remains_of_a_kill "$report" "$pid"; then
      if [ -s "$report" ]; then
        echo "==== set aside: $report, process $pid was killed on purpose by a test during its" \
          "leak check at exit; the report holds only: $(sort -u "$report" | head -n 1)"
      else
        echo "==== set aside: $report, process $pid was killed on purpose by a test during its" \
          "leak check at exit, which had created the report file but not written to it (empty)"
      fi
      set_aside=$((set_aside + 1))
      continue
    fi
    echo "==== sanitizer report $report"
    cat "$report"
    failing_reports=$((failing_reports + 1))
  done < <(find "$dir" -type f -print0 | sort -z)
}

if [ "${1:-}" = --judge-reports ]; then
  if [ $# -ne 2 ] || [ ! -d "$2" ]; then
    echo "usage: $0 --judge-reports DIR" >&2
    exit 2
  fi
  judge_reports "$2"
  echo "sanitize: $failing_reports reports fail the run, $set_aside set aside"
  [ "$failing_reports" -eq 0 ] || exit 1
  exit 0
fi

cd "$(dirname "$0")/.."
root=$PWD

build_dir=${PUNCHVANE_ASAN_BUILD_DIR:-build-asan}
reports="$root/$build_dir/sanitizer-reports"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPUNCHVANE_SANITIZE=ON \
  -DPUNCHVANE_TESTS=ON >/dev/null
ninja -C "$build_dir"

rm -rf "$reports"
mkdir -p "$reports/killed"
export PUNCHVANE_KILLED_REPORTS="$reports/killed"
export ASAN_OPTIONS="log_path=$reports/asan:exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

test_log="$build_dir/Testing/Temporary/LastTest.log"
rm -f "$test_log"
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout 3600 "$@" || status=$?

judge_reports "$reports"
if [ "$set_aside" -gt 0 ]; then
  echo "sanitize: set aside $set_aside reports of processes that a test killed on purpose" \
    "(listed in $reports/killed/killed-pids): the kill cut their leak check at exit short"
fi
logged_reports=0
report_pattern="runtime error:|ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer"
if [ -f "$test_log" ]; then
  logged_reports=$(grep -c -E "$report_pattern" "$test_log" || true)
  if [ "$logged_reports" -gt 0 ]; then
    echo "==== sanitizer output in $test_log"
    grep -n -E -A 12 "$report_pattern" "$test_log" | head -n 200
  fi
fi
if [ "$failing_reports" -gt 0 ] || [ "$logged_reports" -gt 0 ]; then
  echo "sanitize: sanitizer reports found ($failing_reports files, $logged_reports lines of test output)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize: tests failed (ctest exit $status)" >&2
  exit "$status"
fi
echo "sanitize: every test passed under AddressSanitizer and UndefinedBehaviorSanitizer, no reports."
