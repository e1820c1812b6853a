#!/usr/bin/env bash
# punchvane_unit_tests.exe under Wine, in a throwaway Wine prefix, with the German locale
# (LANG=de_DE.UTF-8: Wine's user locale is then 0x0407, code page 1252).
#
#   unit_tests_test.sh PUNCHVANE_UNIT_TESTS_EXE [GTEST ARGS...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"

if [ $# -lt 1 ]; then
  echo "usage: unit_tests_test.sh PUNCHVANE_UNIT_TESTS_EXE [GTEST ARGS...]" >&2
  exit 2
fi
tests=$1
shift
[ -f "$tests" ] || { echo "unit_tests_test: no $tests (build it with scripts/build-windows.sh)" >&2; exit 2; }
wine_test_begin unit

export LANG=de_DE.UTF-8
unset LC_ALL LC_COLLATE LC_TIME
wine_setup "$work"
wine_run "$tests" "$@" 2>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
