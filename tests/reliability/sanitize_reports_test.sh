#!/usr/bin/env bash
# How scripts/sanitize.sh judges the sanitizer report files after a run: only the remains that a
# deliberate kill leaves in a listed process's report (an empty file, or the leak check's note
# that the killed thread was gone) are set aside; every other file fails the run.
#
#   sanitize_reports_test.sh [SOURCE_DIR]
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=${1:-$(cd "$here/../.." && pwd)}
sanitize=$source_dir/scripts/sanitize.sh
work=$(mktemp -d /tmp/pv-reports.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0

# check LABEL EXPECTED_STATUS [FILE CONTENT]...: the report directory holds each FILE with its
# CONTENT (a printf format); judging it must end with EXPECTED_STATUS (0: the run stays clean,
# 1: it fails). A clean run with files must name each of them as set aside.
check() {
  local label=$1 expected=$2 status=0 file
  shift 2
  rm -rf "$work/reports"
  mkdir -p "$work/reports/killed"
  local files=()
  while [ $# -gt 0 ]; do
    mkdir -p "$(dirname "$work/reports/$1")"
    # shellcheck disable=SC2059 # the content is a format on purpose
    printf "$2" >"$work/reports/$1"
    [ "$(basename "$1")" = killed-pids ] || files+=("$work/reports/$1")
    shift 2
  done
  bash "$sanitize" --judge-reports "$work/reports" >"$work/out" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAILED: $label: status $status, not $expected"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
    return
  fi
  if [ "$expected" -eq 0 ]; then
    for file in ${files[@]+"${files[@]}"}; do
      if ! grep -q -F "==== set aside: $file, " "$work/out"; then
        echo "FAILED: $label: $file not named as set aside"
        failures=$((failures + 1))
        return
      fi
    done
  fi
  echo "ok: $label"
}

killed=killed/killed-pids
note='==4250==Unable to get registers from thread 4242.\n'
error='==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n'

check "no report files" 0
check "a report of a process that no test killed" 1 asan.4242 "$error"
check "an empty report of a process that no test killed" 1 asan.4242 ''
check "an empty report of a process killed on purpose" 0 "$killed" '4100\n4242\n' \
  killed/asan.4242 ''
check "the leak check's note that the killed thread was gone" 0 "$killed" '4242\n' \
  killed/asan.4242 "$note"
check "an empty report among the killed of a process that no test killed" 1 "$killed" '4100\n' \
  killed/asan.4242 ''
check "an empty report among the killed without a list of killed processes" 1 killed/asan.4242 ''
check "a real report of a process killed on purpose" 1 "$killed" '4242\n' \
  killed/asan.4242 "$note$error"
check "the note naming a thread other than the killed process's" 1 "$killed" '4242\n' \
  killed/asan.4242 '==4250==Unable to get registers from thread 4299.\n'
check "a set-aside report beside an empty one of a process that no test killed" 1 \
  "$killed" '4242\n' killed/asan.4242 '' asan.5000 ''

if [ "$failures" -gt 0 ]; then
  echo "sanitizer report judging FAILED ($failures checks)"
  exit 1
fi
echo "sanitizer report judging passed"
