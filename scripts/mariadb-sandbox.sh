#!/usr/bin/env bash
# A throwaway MariaDB server in a directory of its own, holding the attendance database icdat
# (scripts/icdat-schema.sql). Used by the database tests, the demo, the benchmark and the crash
# tests. It never reads the system's option files and never touches a system-wide server.
#
#   mariadb-sandbox.sh start DIR [PORT]   Starts the server and prints its TCP port on stdout.
#                                          A new DIR is initialised first (mariadb-install-db);
#                                          an existing one keeps its data. Without PORT the port
#                                          of the last start in DIR is taken again, or else a
#                                          free one. Returns once the server answers and icdat
#                                          exists. Starting a running sandbox prints its port.
#   mariadb-sandbox.sh stop DIR [--hard]  Stops the server and waits until it is gone: a clean
#                                          shutdown, or SIGKILL with --hard (a crash). The data
#                                          stays in DIR; remove DIR to throw it away.
#   mariadb-sandbox.sh sql DIR [ARGS...]  Runs the mariadb client as root on the sandbox, e.g.
#                                          `sql DIR -e "select 1"` or `sql DIR icdat < file.sql`.
#   mariadb-sandbox.sh port DIR           Prints the port of the last start.
#
# The server's default character set is latin1 (latin1_swedish_ci), MariaDB's own default before
# 11.6, and it offers TLS only with SANDBOX_TLS_DIR: the same server on Debian 12 and Debian 13.
# The server listens on 127.0.0.1 only (or on the loopback addresses of SANDBOX_BIND_ADDRESS),
# and on DIR/mysqld.sock (keep DIR short: a socket path has at most 107 bytes). root has no
# password and may log in over TCP from 127.0.0.1.
# Files in DIR: data/ (the data directory), port, mysqld.pid, mysqld.sock, mysqld.log.
# When SANDBOX_OWNER_PID names a process, the server is stopped as soon as that process ends, so
# a test run that dies leaves no server behind.
# SANDBOX_FLUSH_AT_COMMIT sets the server's innodb_flush_log_at_trx_commit at start (default 2:
# the log is flushed about once a second, which keeps the tests fast; 1 is the server's own
# default, where every commit waits for the log flush, as on a production server).
# SANDBOX_TLS_DIR names a directory holding ca.pem, server-cert.pem and server-key.pem: the
# server then offers TLS with that certificate and trusts client certificates issued by ca.pem.
# SANDBOX_TLS_VERSION (with SANDBOX_TLS_DIR) limits the TLS versions the server offers, e.g.
# TLSv1.1 or TLSv1.0,TLSv1.1 (the server's tls_version), as old MySQL builds have it; for versions
# below 1.2 the server's OpenSSL is allowed them by a configuration of its own (DIR/old-tls.cnf).
# SANDBOX_REQUIRE_SECURE_TRANSPORT=1 makes the server refuse TCP connections without TLS
# (require_secure_transport=ON; the socket stays usable, so `sql DIR` still works).
# SANDBOX_BIND_ADDRESS lists the addresses to listen on, separated by commas (default 127.0.0.1);
# only loopback addresses (127.0.0.0/8, ::1) are accepted.
# These apply to each start; pass them again when restarting a sandbox.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
schema="$here/icdat-schema.sql"
start_timeout=120
flush_at_commit=${SANDBOX_FLUSH_AT_COMMIT:-2}
case "$flush_at_commit" in
  0 | 1 | 2) ;;
  *) echo "mariadb-sandbox: SANDBOX_FLUSH_AT_COMMIT must be 0, 1 or 2" >&2; exit 2 ;;
esac
tls_dir=${SANDBOX_TLS_DIR:-}
tls_version=${SANDBOX_TLS_VERSION:-}
if [ -n "$tls_version" ] && ! [[ "$tls_version" =~ ^TLSv1\.[0-3](,TLSv1\.[0-3])*$ ]]; then
  echo "mariadb-sandbox: SANDBOX_TLS_VERSION must list TLSv1.0 to TLSv1.3, separated by commas" >&2
  exit 2
fi
require_secure_transport=${SANDBOX_REQUIRE_SECURE_TRANSPORT:-0}
case "$require_secure_transport" in
  0 | 1) ;;
  *) echo "mariadb-sandbox: SANDBOX_REQUIRE_SECURE_TRANSPORT must be 0 or 1" >&2; exit 2 ;;
esac
bind_address=${SANDBOX_BIND_ADDRESS:-127.0.0.1}
IFS=, read -ra bind_addresses <<<"$bind_address"
for address in "${bind_addresses[@]}"; do
  if ! [[ "$address" =~ ^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ || "$address" == "::1" ]]; then
    echo "mariadb-sandbox: SANDBOX_BIND_ADDRESS may list loopback addresses only, not $address" >&2
    exit 2
  fi
done

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

die() {
  echo "mariadb-sandbox: $*" >&2
  exit 1
}

# True while the process lives (a zombie counts as gone: it no longer serves anything).
alive() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 1
  local state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
  [ "$state" != "Z" ]
}

server_pid() {
  local pid
  [ -f "$dir/mysqld.pid" ] || return 1
  pid=$(cat "$dir/mysqld.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] && alive "$pid" || return 1
  echo "$pid"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! port_in_use "$p"; then
      echo "$p"
      return 0
    fi
  done
  die "no free port found"
}

# Over the socket without TLS: the client would otherwise try TLS with a server that offers it,
# and fail on the test certificates or on TLS versions its OpenSSL refuses.
client() {
  mariadb --no-defaults --skip-ssl --socket="$dir/mysqld.sock" --user=root "$@"
}

answers() {
  mariadb-admin --no-defaults --skip-ssl --socket="$dir/mysqld.sock" --user=root \
    --connect-timeout=2 ping >/dev/null 2>&1
}

initialise() {
  rm -rf "$dir/data"
  if ! mariadb-install-db --no-defaults --auth-root-authentication-method=normal \
    --user="$(id -un)" --datadir="$dir/data" --skip-test-db >"$dir/install.log" 2>&1; then
    cat "$dir/install.log" >&2
    die "mariadb-install-db failed"
  fi
}

# The server options that the environment asks for (TLS, transport security), in
# security_options, and the server's environment for them in server_environment.
security_options=()
server_environment=()
choose_security_options() {
  security_options=()
  server_environment=()
  if [ -n "$tls_dir" ]; then
    local file
    tls_dir=$(cd "$tls_dir" && pwd) || die "SANDBOX_TLS_DIR: no directory $tls_dir"
    for file in ca.pem server-cert.pem server-key.pem; do
      [ -r "$tls_dir/$file" ] || die "SANDBOX_TLS_DIR: $tls_dir/$file cannot be read"
    done
    security_options+=("--ssl-ca=$tls_dir/ca.pem" "--ssl-cert=$tls_dir/server-cert.pem"
      "--ssl-key=$tls_dir/server-key.pem")
    if [ -n "$tls_version" ]; then
      security_options+=("--tls-version=$tls_version")
      # OpenSSL 3 allows TLS 1.0 and 1.1 only at security level 0.
      if [[ "$tls_version" =~ TLSv1\.[01] ]]; then
        printf '%s\n' 'openssl_conf = sandbox_conf' '[sandbox_conf]' 'ssl_conf = sandbox_ssl' \
          '[sandbox_ssl]' 'system_default = sandbox_tls' '[sandbox_tls]' 'MinProtocol = TLSv1' \
          'CipherString = DEFAULT:@SECLEVEL=0' >"$dir/old-tls.cnf"
        server_environment+=("OPENSSL_CONF=$dir/old-tls.cnf")
      fi
    fi
  fi
  if [ -z "$tls_dir" ]; then
    # MariaDB 11.4 and later (Debian 13) make up a certificate and offer TLS when given none; a
    # sandbox without SANDBOX_TLS_DIR offers no TLS, as on MariaDB 10.11 (Debian 12).
    security_options+=("--skip-ssl")
  fi
  if [ "$require_secure_transport" = 1 ]; then
    security_options+=("--require-secure-transport=ON")
  fi
}

# Launches mariadbd on port $1 and waits until it answers. Returns 3 when the port was taken.
launch() {
  local port=$1 pid waited=0
  : >"$dir/mysqld.log"
  rm -f "$dir/mysqld.pid"
  env ${server_environment[@]+"${server_environment[@]}"} mariadbd --no-defaults --user="$(id -un)" --datadir="$dir/data" \
    --socket="$dir/mysqld.sock" --bind-address="$bind_address" --port="$port" \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/mysqld.log" --skip-name-resolve \
    --innodb-flush-log-at-trx-commit="$flush_at_commit" \
    --character-set-server=latin1 --collation-server=latin1_swedish_ci \
    ${security_options[@]+"${security_options[@]}"} </dev/null >/dev/null 2>&1 &
  pid=$!
  while ! answers; do
    if ! alive "$pid"; then
      if grep -qi 'address already in use\|bind on tcp/ip port' "$dir/mysqld.log"; then
        return 3
      fi
      tail -n 30 "$dir/mysqld.log" >&2
      die "mariadbd ended during start-up"
    fi
    if [ $((waited += 1)) -gt $((start_timeout * 5)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      tail -n 30 "$dir/mysqld.log" >&2
      die "mariadbd did not answer within ${start_timeout}s"
    fi
    sleep 0.2
  done
  echo "$pid" >"$dir/mysqld.pid"
}

watch_owner() {
  local owner=$1 pid=$2
  (
    while alive "$owner" && alive "$pid"; do sleep 1; done
    if alive "$pid"; then kill -TERM "$pid" 2>/dev/null || true; fi
  ) </dev/null >/dev/null 2>&1 &
  disown
}

start() {
  local port=${1:-} pid
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ ${#dir} -le 90 ] || die "directory path too long for a socket: $dir"
  if pid=$(server_pid); then
    cat "$dir/port"
    return 0
  fi
  [ -d "$dir/data/mysql" ] || initialise
  choose_security_options

  local chosen=$port
  [ -n "$chosen" ] || { [ -f "$dir/port" ] && chosen=$(cat "$dir/port"); } || true
  local attempts=0 rc
  while :; do
    [ -n "$chosen" ] || chosen=$(free_port)
    rc=0
    launch "$chosen" || rc=$?
    [ $rc -eq 0 ] && break
    # Only a port we picked ourselves may be swapped for another one.
    if [ -n "$port" ] || [ $((attempts += 1)) -ge 5 ]; then
      tail -n 30 "$dir/mysqld.log" >&2
      die "port $chosen is in use"
    fi
    chosen=""
  done
  echo "$chosen" >"$dir/port"
  client <"$schema" || die "loading $schema failed"
  if [ -n "${SANDBOX_OWNER_PID:-}" ]; then
    watch_owner "$SANDBOX_OWNER_PID" "$(cat "$dir/mysqld.pid")"
  fi
  echo "$chosen"
}

stop() {
  local mode=${1:-} pid waited=0
  pid=$(server_pid) || { rm -f "$dir/mysqld.pid"; return 0; }
  if [ "$mode" = "--hard" ]; then
    kill -KILL "$pid" 2>/dev/null || true
  else
    kill -TERM "$pid" 2>/dev/null || true
  fi
  while alive "$pid"; do
    if [ $((waited += 1)) -gt 600 ]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
    sleep 0.1
  done
  rm -f "$dir/mysqld.pid"
}

[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2
case "$command" in
  start) [ $# -le 1 ] || usage; start "$@" ;;
  stop) [ $# -le 1 ] || usage; stop "$@" ;;
  sql) client "$@" ;;
  port) cat "$dir/port" ;;
  *) usage ;;
esac
