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
#
#   scripts/sanitize.sh            build and run every test
#   scripts/sanitize.sh -R unit    pass arguments on to ctest (here: only the unit tests)
#
# Leaks inside third-party libraries (Qt, fontconfig, the MariaDB client) may be suppressed in
# tests/lsan.supp; a leak with a frame of our own is always reported.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=${PUNCHVANE_ASAN_BUILD_DIR:-build-asan}
reports="$root/$build_dir/sanitizer-reports"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPUNCHVANE_SANITIZE=ON \
  -DPUNCHVANE_TESTS=ON >/dev/null
ninja -C "$build_dir"

rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

test_log="$build_dir/Testing/Temporary/LastTest.log"
rm -f "$test_log"
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout 3600 "$@" || status=$?

shopt -s nullglob
found=("$reports"/*)
for report in "${found[@]}"; do
  echo "==== sanitizer report $report"
  cat "$report"
done
logged_reports=0
report_pattern="runtime error:|ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer"
if [ -f "$test_log" ]; then
  logged_reports=$(grep -c -E "$report_pattern" "$test_log" || true)
  if [ "$logged_reports" -gt 0 ]; then
    echo "==== sanitizer output in $test_log"
    grep -n -E -A 12 "$report_pattern" "$test_log" | head -n 200
  fi
fi
if [ ${#found[@]} -gt 0 ] || [ "$logged_reports" -gt 0 ]; then
  echo "sanitize: sanitizer reports found (${#found[@]} files, $logged_reports lines of test output)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize: tests failed (ctest exit $status)" >&2
  exit "$status"
fi
echo "sanitize: every test passed under AddressSanitizer and UndefinedBehaviorSanitizer, no reports."
