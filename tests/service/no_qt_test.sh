#!/usr/bin/env bash
# punchvaned loads no Qt library, directly or through another library.
#   no_qt_test.sh BINARY
set -euo pipefail
binary=$1

libraries=$(ldd "$binary")
if grep -i 'libqt' <<<"$libraries"; then
  echo "no_qt_test: $binary loads Qt:" >&2
  echo "$libraries" >&2
  exit 1
fi
echo "no_qt_test: $binary loads no Qt library"
