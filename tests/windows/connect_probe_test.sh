#!/usr/bin/env bash
# connect_probe.exe under Wine against a throwaway MariaDB on 127.0.0.1 (scripts/mariadb-sandbox.sh):
# over plain TCP, with TLS required, and with TLS whose server certificate is checked against a CA
# file (and refused against another CA).
#
#   connect_probe_test.sh PROBE_EXE PROBE_WINE_EXE
#
# PROBE_EXE is connect_probe.exe with the Windows build's Connector/C; PROBE_WINE_EXE is the same
# probe with the Connector/C that carries the Wine test patch (Wine's certificate chain engine
# takes only the Windows 7 size of its configuration): the certificate checks run with that one.
# Wine checks a server certificate's name only against its DNS names, so those connections go to
# "localhost". Everything lives in a work directory under /tmp, removed at the end (kept when the
# run failed or PUNCHVANE_KEEP=1; tests/windows/wine_test_lib.sh).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=tests/windows/wine_test_lib.sh
source "$here/wine_test_lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: connect_probe_test.sh PROBE_EXE PROBE_WINE_EXE" >&2
  exit 2
fi
probe=$1
probe_wine=$2
for exe in "$probe" "$probe_wine"; do
  [ -f "$exe" ] || { echo "connect_probe_test: no $exe (build it with scripts/build-windows.sh)" >&2; exit 2; }
done
for tool in openssl mariadbd mariadb; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "connect_probe_test: '$tool' is not installed (scripts/install-deps.sh)" >&2; exit 2; }
done
sandbox_script=$source_dir/scripts/mariadb-sandbox.sh

wine_test_begin connect-probe
db_dir=$work/db
wine_test_at_exit 'bash "$sandbox_script" stop "$db_dir" --hard >/dev/null 2>&1'

# A throwaway CA, a server certificate for localhost and 127.0.0.1 signed by it, and a second CA
# that signed nothing.
tls=$work/tls
mkdir -p "$tls"
(
  cd "$tls"
  new_key=(-newkey rsa:2048 -nodes -days 2)
  openssl req -x509 "${new_key[@]}" -keyout ca-key.pem -out ca.pem -subj '/CN=Punchvane Wine Test CA'
  openssl req -x509 "${new_key[@]}" -keyout other-ca-key.pem -out other-ca.pem \
    -subj '/CN=Punchvane Other CA'
  openssl req "${new_key[@]}" -keyout server-key.pem -out server.csr -subj '/CN=localhost'
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial \
    -out server-cert.pem -days 2 -extfile server.ext
) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; echo "connect_probe_test: openssl failed" >&2; exit 1; }

port=$(SANDBOX_OWNER_PID=$$ SANDBOX_TLS_DIR=$tls bash "$sandbox_script" start "$db_dir")
password='Probe-4711'
printf '%s\r\n' "$password" >"$work/password.txt"
bash "$sandbox_script" sql "$db_dir" -e "
  create user 'probe'@'127.0.0.1' identified by '$password';
  create user 'probe_tls'@'127.0.0.1' identified by '$password' require ssl;"
server_version=$(bash "$sandbox_script" sql "$db_dir" --batch --skip-column-names -e 'select version()')

wine_setup "$work"

# check NAME EXPECTED-STATUS EXE ARGS...: runs the probe and checks its status and, for a success,
# its output (the server's version, select 1's answer, and whether TLS was used).
check() {
  local name=$1 want=$2 exe=$3
  shift 3
  local rc=0 out=$work/$name.out
  wine_run "$exe" --port "$port" --password-file "$(wine_path "$work/password.txt")" "$@" \
    >"$out" 2>"$work/$name.err" || rc=$?
  tr -d '\r' <"$out" >"$out.lf"
  local problem=
  if [ "$rc" -ne "$want" ]; then
    problem="exit status $rc, expected $want"
  elif [ "$want" -eq 0 ]; then
    grep -qxF "server version: $server_version" "$out.lf" || problem="no 'server version: $server_version'"
    grep -qx 'select 1: 1' "$out.lf" || problem="no 'select 1: 1'"
    case " $* " in
      *" --tls "* | *" --ca "*) grep -qx 'tls: TLSv1\.[0-9]' "$out.lf" ||
        problem="not encrypted" ;;
      *) grep -qx 'tls: none' "$out.lf" || problem="encrypted, though not asked to be" ;;
    esac
  fi
  if [ -n "$problem" ]; then
    wine_test_fail "$name: $problem"
    sed 's/^/  out: /' "$out.lf" >&2
    tr -d '\r' <"$work/$name.err" | sed 's/^/  err: /' >&2
  else
    echo "ok   $name"
  fi
}

check plain-tcp 0 "$probe" --host 127.0.0.1 --user probe
check tls-required 0 "$probe" --host 127.0.0.1 --user probe_tls --tls
check tls-user-without-tls 1 "$probe" --host 127.0.0.1 --user probe_tls
check tls-ca-verified 0 "$probe_wine" --host localhost --user probe_tls --ca "$(wine_path "$tls/ca.pem")"
check tls-other-ca-refused 1 "$probe_wine" --host localhost --user probe_tls \
  --ca "$(wine_path "$tls/other-ca.pem")"

wine_test_finish "all checks passed"
