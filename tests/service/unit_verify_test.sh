#!/usr/bin/env bash
# The service's units pass systemd-analyze verify: punchvaned.service, and the template
# punchvaned@.service as the instance punchvaned@werk2. The units name /usr/bin/punchvaned, which
# verify wants to exist, so copies that name the built program are verified; nothing else changes.
#   unit_verify_test.sh BINARY UNIT...
set -euo pipefail
binary=$1
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for unit in "$@"; do
  name=$(basename "$unit")
  # A template is verified as one of its instances; %i then reads werk2.
  [[ $name == *@.service ]] && name=${name/@.service/@werk2.service}
  sed "s#^ExecStart=/usr/bin/punchvaned #ExecStart=$binary #" "$unit" >"$work/$name"
  if cmp -s "$unit" "$work/$name"; then
    echo "unit_verify_test: no ExecStart=/usr/bin/punchvaned in $unit" >&2
    failures=$((failures + 1))
    continue
  fi
  # The manual page named in Documentation= is installed by the package, not on this machine.
  status=0
  output=$(systemd-analyze verify --man=no "$work/$name" 2>&1) || status=$?
  echo "$name: ${output:-verified}"
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "unit_verify_test: systemd-analyze verify found problems in $name" >&2
    failures=$((failures + 1))
  fi
done
# The instance's settings: its program directory, its journal identifier.
instance="$work/punchvaned@werk2.service"
if [ -e "$instance" ]; then
  for wanted in "ExecStart=$binary --dir /var/lib/punchvane/%i" "SyslogIdentifier=punchvaned-%i" \
    "ReadWritePaths=/var/lib/punchvane/%i" "ConditionPathExists=/var/lib/punchvane/%i/Datenbank.ini"; do
    grep -qxF "$wanted" "$instance" || {
      echo "unit_verify_test: no line $wanted in the template" >&2
      failures=$((failures + 1))
    }
  done
  # The same hardening as the service: every line of [Service] after ExecStart's, but the paths.
  hardening() { sed -n '/^NoNewPrivileges=/,/^\[Install\]/p' "$1" | grep -v '^ReadWritePaths='; }
  if [ "$(hardening "$work/punchvaned.service" 2>/dev/null)" != "$(hardening "$instance")" ]; then
    echo "unit_verify_test: the template's hardening differs from punchvaned.service" >&2
    failures=$((failures + 1))
  fi
fi
[ "$failures" -eq 0 ] || exit 1
echo "unit_verify_test: systemd-analyze verify passes"
