#!/usr/bin/env bash
# The service's unit passes systemd-analyze verify. The unit names /usr/bin/punchvaned, which
# verify wants to exist, so a copy that names the built program is verified; nothing else changes.
#   unit_verify_test.sh UNIT BINARY
set -euo pipefail
unit=$1
binary=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#^ExecStart=/usr/bin/punchvaned #ExecStart=$binary #" "$unit" >"$work/punchvaned.service"
if cmp -s "$unit" "$work/punchvaned.service"; then
  echo "unit_verify_test: no ExecStart=/usr/bin/punchvaned in $unit" >&2
  exit 1
fi

# The manual page named in Documentation= is installed by the package, not on this machine.
output=$(systemd-analyze verify --man=no "$work/punchvaned.service" 2>&1) || status=$?
echo "$output"
if [ "${status:-0}" -ne 0 ] || [ -n "$output" ]; then
  echo "unit_verify_test: systemd-analyze verify found problems" >&2
  exit 1
fi
echo "unit_verify_test: systemd-analyze verify passes"
