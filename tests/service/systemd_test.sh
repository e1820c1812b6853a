#!/usr/bin/env bash
# The punchvaned package under a real systemd: a root of this machine's Debian release (mmdebstrap,
# cached in the build tree; the packages the service's package depends on, as built here) booted with systemd-nspawn, systemd as its PID 1, driven through nsenter. The container
# shares the host's network, so the throwaway MariaDB on 127.0.0.1 serves it.
#
#   systemd_test.sh BUILD_DIR SOURCE_DIR
#
# Shown, in this order: dpkg -i creates the user and the program directory and starts nothing;
# systemctl enable --now; Status= carries the cycle summary; bookings exported and marked; a row
# that fails conversion in journalctl -p warning, the summaries at info, the database password in
# no journal line; the watchdog (a drop-in WatchdogSec=10s, the process stopped with SIGSTOP)
# kills and restarts the service; systemctl stop during a cycle of a few thousand rows ends with
# the files and the marks complete and Result=success; a higher version installed over it keeps
# the settings and restarts the running service; a punchvaned@ instance when the package has the
# template; purge keeps /var/lib/punchvane.
#
# Exits 77 (skipped, with the reason) where the machine cannot do this: not root, no
# systemd-nspawn, mmdebstrap or nsenter, no Debian root to be had, or a container that does not
# boot. The root is built once into BUILD_DIR/systemd-root and copied for every run; remove
# it to build it afresh. The container and the server are stopped on every path.
set -euo pipefail
export LC_ALL=C

readonly skip_code=77
note() { echo "systemd_test: $(date +%T) $*"; }
skip() {
  echo "systemd_test: SKIPPED: $*"
  exit "$skip_code"
}

[ $# -eq 2 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ "$(id -u)" -eq 0 ] || skip "needs root (mmdebstrap, systemd-nspawn and dpkg in a container)"
for tool in systemd-nspawn mmdebstrap nsenter cpack dpkg-deb flock; do
  command -v "$tool" >/dev/null ||
    skip "no $tool on this machine (scripts/install-deps.sh installs systemd-container and mmdebstrap)"
done

# The server, the work directory and the shared checks of the reliability scripts.
punchvane=$build_dir/punchvaned
# shellcheck source=../reliability/lib.sh
source "$source_dir/tests/reliability/lib.sh"
rel_setup systemd

# The packages (the root below is made for the service's dependencies).
(cd "$build_dir" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack failed"
  exit 1
}
shopt -s nullglob
debs=("$work"/debs/punchvaned_*.deb)
[ ${#debs[@]} -eq 1 ] || { fail "cpack made no single punchvaned package"; exit 1; }
version=$(dpkg-deb -f "${debs[0]}" Version)
new_version=$version+systemdtest1

# The root: this machine's release (a package built here depends on its libraries) with systemd
# and what the service's package depends on, built once per build tree and again when either
# changes. A root is complete only once renamed into place.
suite=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || suite=
[ -n "$suite" ] || skip "/etc/os-release names no release (VERSION_CODENAME) to build a root of"
# The names of the Depends field, each without its version, the first of alternatives.
package_depends=$(dpkg-deb -f "${debs[0]}" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' |
  grep -v '^$' | sort -u | paste -s -d,)
readonly root_packages=systemd,systemd-sysv,dbus,procps,$package_depends
cached_root=$build_dir/systemd-root
(
  flock 9
  if [ ! -f "$cached_root/.punchvane-root" ] ||
    [ "$(cat "$cached_root/.punchvane-root")" != "$suite $root_packages" ]; then
    rm -rf "$cached_root" "$cached_root.new"
    echo "systemd_test: building the root of Debian $suite (mmdebstrap, once per build tree)"
    if ! mmdebstrap --variant=apt --include="$root_packages" "$suite" "$cached_root.new" \
      >"$build_dir/systemd-root.log" 2>&1; then
      tail -n 20 "$build_dir/systemd-root.log"
      rm -rf "$cached_root.new"
      exit 3
    fi
    echo "$suite $root_packages" >"$cached_root.new/.punchvane-root"
    mv "$cached_root.new" "$cached_root"
  fi
) 9>"$build_dir/systemd-root.lock" || {
  rc=$?
  [ "$rc" -eq 3 ] && skip "mmdebstrap could not build a root of Debian $suite (log: $build_dir/systemd-root.log)"
  exit "$rc"
}

nspawn_pid=
container_pid=
mounted_nspawn_run=0
stop_container() {
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    if [ "${1:-0}" -ne 0 ] && [ "${1:-0}" -ne "$skip_code" ] && [ -n "$container_pid" ]; then
      in_ct journalctl --no-pager -o short-precise >"$work/journal.txt" 2>&1 || true
      echo "systemd_test: the service's last journal lines ($work/journal.txt has all of it):"
      in_ct journalctl --no-pager -u 'punchvaned*' -n 40 2>/dev/null || true
    fi
    # SIGTERM makes nspawn shut the container down in order; SIGKILL to its init ends all of it.
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq 1 60); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.5; done
    if kill -0 "$nspawn_pid" 2>/dev/null; then
      [ -z "$container_pid" ] || kill -KILL "$container_pid" 2>/dev/null || true
      sleep 1
      kill -KILL "$nspawn_pid" 2>/dev/null || true
    fi
    wait "$nspawn_pid" 2>/dev/null || true
  fi
  nspawn_pid=
  if [ "$mounted_nspawn_run" = 1 ]; then umount /run/systemd/nspawn 2>/dev/null || true; fi
  mounted_nspawn_run=0
  rm -rf "$work/root"
}
trap 'rc=$?; stop_container "$rc"; (exit $rc); rel_cleanup' EXIT

root=$work/root
cp -a "$cached_root" "$root"

# Commands inside the container, in its namespaces, its root and its working directory (-r -w:
# where this script itself runs in a chroot, entering the mount namespace alone keeps the
# chroot's root), with its own programs and a clean environment.
in_ct() {
  nsenter -t "$container_pid" -a -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin SYSTEMD_PAGER=cat \
    SYSTEMD_COLORS=0 LC_ALL=C "$@"
}
show() { in_ct systemctl show -p "$1" --value "${2:-punchvaned.service}"; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 waited=0
  shift
  until "$@"; do
    [ $((waited += 1)) -le $((seconds * 5)) ] || return 1
    sleep 0.2
  done
}

# Boot. nspawn keeps its runtime files under /run/systemd/nspawn, which must be a mount point;
# --keep-unit and --register=no keep it away from a system bus this machine may not have.
mkdir -p /run/systemd/nspawn
if ! mountpoint -q /run/systemd/nspawn; then
  mount -t tmpfs tmpfs /run/systemd/nspawn || skip "cannot mount a tmpfs on /run/systemd/nspawn"
  mounted_nspawn_run=1
fi
systemd-nspawn -q -D "$root" --register=no --keep-unit --machine="pv-systemd-$$" -b \
  </dev/null >"$work/console.log" 2>&1 &
nspawn_pid=$!
# Should this script be killed outright (no trap runs), the container, its copy of the root and
# the mount go with it all the same.
script_pid=$$
(
  while kill -0 "$script_pid" 2>/dev/null && kill -0 "$nspawn_pid" 2>/dev/null; do sleep 1; done
  kill -0 "$script_pid" 2>/dev/null && exit 0
  if kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq 1 30); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 1; done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
    sleep 1
  fi
  rm -rf "$root"
  if [ "$mounted_nspawn_run" = 1 ]; then umount /run/systemd/nspawn 2>/dev/null || true; fi
) </dev/null >/dev/null 2>&1 &
disown
container_started() {
  container_pid=$(pgrep -P "$nspawn_pid" | head -n 1) || true
  [ -n "$container_pid" ] && in_ct true 2>/dev/null
}
booted() {
  local state
  state=$(in_ct systemctl is-system-running 2>/dev/null) || true
  [ "$state" = running ] || [ "$state" = degraded ]
}
if ! wait_for 60 container_started || ! wait_for 90 booted; then
  tail -n 20 "$work/console.log"
  skip "systemd-nspawn could not boot the root of Debian $suite on this machine"
fi
note "container booted, systemd $(in_ct systemctl --version | head -n 1)"
[ "$(in_ct cat /proc/1/comm)" = systemd ] || fail "PID 1 of the container is not systemd"

# The package, and a higher version of it made from the same files, in the container.
dpkg-deb -R "${debs[0]}" "$work/repack"
sed -i "s/^Version: .*/Version: $new_version/" "$work/repack/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/repack" "$root/root/punchvaned-new.deb" >/dev/null
cp "${debs[0]}" "$root/root/punchvaned.deb"

# The service's own database account, with a password that no journal line may show.
readonly db_user=pv_service
readonly db_password=Sd-Geheim-27182
sql -e "create user '$db_user'@'127.0.0.1' identified by '$db_password';
        grant select, update on icdat.* to '$db_user'@'127.0.0.1';"

# 1. dpkg -i: the user and the directory, and nothing started.
in_ct dpkg -i /root/punchvaned.deb >"$work/dpkg-install.log" 2>&1 || {
  cat "$work/dpkg-install.log"
  fail "dpkg -i failed"
  exit 1
}
in_ct getent passwd punchvane >/dev/null || fail "dpkg -i made no user punchvane"
[ "$(in_ct stat -c '%U:%G %a' /var/lib/punchvane)" = "punchvane:punchvane 700" ] ||
  fail "/var/lib/punchvane: $(in_ct stat -c '%U:%G %a' /var/lib/punchvane)"
[ "$(show ActiveState)" = inactive ] || fail "the service runs after dpkg -i: $(show ActiveState)"
[ -z "$(show InvocationID)" ] || fail "dpkg -i started the service once"
[ "$(in_ct systemctl is-enabled punchvaned.service || true)" = disabled ] ||
  fail "dpkg -i enabled the service"
note "dpkg -i made the user and /var/lib/punchvane and started nothing"

# The settings, readable by the service's user alone; export to the program directory.
program=$root/var/lib/punchvane
printf '[Datenbank]\r\nHostName=127.0.0.1\r\nPort=%s\r\nUserName=%s\r\nPassword=%s\r\n' \
  "$db_port" "$db_user" "$db_password" >"$program/Datenbank.ini"
printf '[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[ExportIntervall]\r\nIntervall=2000\r\n' \
  >"$program/Konfig.ini"
in_ct chown punchvane:punchvane /var/lib/punchvane/Datenbank.ini /var/lib/punchvane/Konfig.ini
chmod 600 "$program/Datenbank.ini" "$program/Konfig.ini"

# 2. enable --now: bookings exported and marked, the summary in Status= and the journal.
add_employees
add_good_bookings 1 5
add_odd_bookings 1
bad_id=$(sql -e "select id from checkinout where Memoinfo = 'bad'")
in_ct systemctl enable --now punchvaned.service >/dev/null 2>&1 || fail "systemctl enable --now"
readonly first_summary="lines written: 5, rows exported: 5, rows failed: 1, export file: /var/lib/punchvane/buchungen.txt"
journal() { in_ct journalctl --no-pager -o cat "$@"; }
first_cycle_logged() { journal -u punchvaned -p info..info | grep -qxF "$first_summary"; }
wait_for 30 first_cycle_logged || fail "no \"$first_summary\" in the journal at info"
# Later cycles find nothing new (the failed row is tried again each time): the summary's form.
status_is_summary() {
  [[ "$(show StatusText)" =~ ^lines\ written:\ [0-9]+,\ rows\ exported:\ [0-9]+,\ rows\ failed:\ 1,\ export\ file:\ /var/lib/punchvane/buchungen\.txt$ ]]
}
wait_for 10 status_is_summary || fail "Status= is \"$(show StatusText)\", no cycle summary"
[ "$(in_ct systemctl is-enabled punchvaned.service)" = enabled ] || fail "not enabled"

# Every good booking's line is in buchungen.txt and the booking is marked; the failed one is 998.
check_exported() {
  local what=$1
  expected_lines | cut -f3 | sort >"$work/expected"
  tr -d '\r' <"$program/buchungen.txt" | sort >"$work/actual"
  cmp -s "$work/expected" "$work/actual" ||
    fail "$what: buchungen.txt holds $(wc -l <"$work/actual") lines, expected $(wc -l <"$work/expected")"
  check_whole_line_file "$program/buchungen.txt" >/dev/null || fail "$what: buchungen.txt not whole"
  [ "$(pending_good)" = 0 ] || fail "$what: $(pending_good) good bookings still pending"
  [ "$(sql -e "select count(*) from checkinout where Memoinfo = 'good' and sensorid <> '999'")" = 0 ] ||
    fail "$what: a good booking is not marked 999"
}
check_exported "first cycle"
[ "$(sql -e "select sensorid from checkinout where id = $bad_id")" = 998 ] ||
  fail "the row that fails conversion is not marked 998"

in_ct journalctl --sync 2>/dev/null || true
journal -u punchvaned -p warning..warning | grep -q "^row $bad_id not exported: " ||
  fail "journalctl -p warning shows no line for row $bad_id"
if journal -u punchvaned -p warning | grep -q 'lines written'; then
  fail "a cycle summary is logged above info"
fi
if in_ct journalctl --no-pager -o verbose | grep -qF "$db_password"; then
  fail "the database password appears in the journal"
fi
note "Status=, markers, buchungen.txt and the journal as expected"

# 3. The watchdog: WatchdogSec=10s and a stopped process; systemd kills it and starts it again.
dropin=$root/etc/systemd/system/punchvaned.service.d
mkdir -p "$dropin"
printf '[Service]\nWatchdogSec=10s\nRestartSec=1s\n' >"$dropin/watchdog.conf"
in_ct systemctl daemon-reload
in_ct systemctl restart punchvaned.service
[ "$(show WatchdogUSec)" = 10s ] || fail "the drop-in did not set WatchdogSec: $(show WatchdogUSec)"
stopped_pid=$(show MainPID)
restarts=$(show NRestarts)
in_ct kill -STOP "$stopped_pid"
restarted() {
  local pid
  pid=$(show MainPID)
  [ "$(show NRestarts)" -gt "$restarts" ] && [ "$pid" != 0 ] && [ "$pid" != "$stopped_pid" ] &&
    [ "$(show ActiveState)" = active ]
}
if wait_for 45 restarted; then
  journal -u punchvaned | grep -q 'Watchdog timeout' || fail "no watchdog timeout in the journal"
  note "the watchdog killed the stopped service and systemd restarted it"
else
  fail "the stopped service was not restarted (NRestarts $(show NRestarts), MainPID $(show MainPID))"
fi
rm -rf "$dropin"
in_ct systemctl daemon-reload

# 4. systemctl stop during a cycle of 4000 rows, slowed down by a trigger that waits a little for
# every mark: the cycle finishes its files and marks, and the service ends with Result=success.
in_ct systemctl stop punchvaned.service
sql -e "create trigger systemd_test_slow_marks before update on checkinout for each row
        set @systemd_test_wait = sleep(0.002)"
add_good_bookings 6 4005
in_ct systemctl start punchvaned.service
# While the trigger waits, the server shows the trigger's statement as the session's (and the
# trigger's definer as its user).
marking() {
  [ "$(sql -e "select count(*) from information_schema.processlist
                where info like 'set @systemd_test_wait%'")" -gt 0 ]
}
if wait_for 60 marking; then
  stop_started=$SECONDS
  in_ct systemctl stop punchvaned.service
  note "systemctl stop during the marks took $((SECONDS - stop_started)) s"
  [ "$(show Result)" = success ] || fail "the stopped service ended with Result=$(show Result)"
  [ "$(show ExecMainStatus)" = 0 ] || fail "punchvaned exited with $(show ExecMainStatus)"
  check_exported "stopped cycle"
  journal -u punchvaned | tail -n 5 | grep -qx 'stopped' || fail "no \"stopped\" at the end"
else
  fail "no cycle was seen marking the 4000 rows"
fi
sql -e "drop trigger systemd_test_slow_marks"

# 5. A higher version over the running service: settings kept, the service restarted on it.
in_ct systemctl start punchvaned.service
wait_for 10 eval '[ "$(show ActiveState)" = active ]' || fail "the service did not start again"
old_pid=$(show MainPID)
cp -p "$program/Datenbank.ini" "$program/Konfig.ini" "$work/"
settings_stat=$(in_ct stat -c '%n %U:%G %a' /var/lib/punchvane/Datenbank.ini /var/lib/punchvane/Konfig.ini)
in_ct dpkg -i /root/punchvaned-new.deb >"$work/dpkg-upgrade.log" 2>&1 || {
  cat "$work/dpkg-upgrade.log"
  fail "installing $new_version failed"
}
[ "$(in_ct dpkg-query -W -f '${Version}' punchvaned)" = "$new_version" ] ||
  fail "the installed version is not $new_version"
check_equal_files "Datenbank.ini after the upgrade" "$work/Datenbank.ini" "$program/Datenbank.ini"
check_equal_files "Konfig.ini after the upgrade" "$work/Konfig.ini" "$program/Konfig.ini"
[ "$(in_ct stat -c '%n %U:%G %a' /var/lib/punchvane/Datenbank.ini /var/lib/punchvane/Konfig.ini)" = "$settings_stat" ] ||
  fail "the settings' owner or mode changed in the upgrade"
new_pid=$(show MainPID)
if [ "$(show ActiveState)" = active ] && [ "$new_pid" != 0 ] && [ "$new_pid" != "$old_pid" ]; then
  note "$new_version installed over $version; settings kept, service restarted"
else
  fail "the upgrade did not restart the running service (MainPID $old_pid -> $new_pid, $(show ActiveState))"
fi
[ "$(in_ct systemctl is-enabled punchvaned.service)" = enabled ] || fail "the upgrade disabled it"

# 6. An instance of the template punchvaned@, when the package has one: its program directory is
# the one its unit names after --dir.
if [ -f "$source_dir/packaging/punchvaned@.service" ]; then
  instance=punchvaned@systemdtest.service
  instance_dir=$(show ExecStart "$instance" | grep -o -- '--dir [^ ;]*' | head -n 1 | cut -d' ' -f2)
  if [ -z "$instance_dir" ]; then
    fail "the unit of $instance names no --dir"
  else
    in_ct install -d -o punchvane -g punchvane -m 0700 "$instance_dir"
    in_ct install -o punchvane -g punchvane -m 0600 /var/lib/punchvane/Datenbank.ini \
      /var/lib/punchvane/Konfig.ini "$instance_dir/"
    in_ct systemctl start "$instance" || fail "$instance does not start"
    instance_summary() { show StatusText "$instance" | grep -q '^lines written: '; }
    wait_for 30 instance_summary ||
      fail "$instance shows no cycle summary: $(show StatusText "$instance")"
    in_ct systemctl stop "$instance"
    # Its lines carry the instance's own journal identifier.
    identifier=$(show SyslogIdentifier "$instance")
    [ "$identifier" = punchvaned-systemdtest ] || fail "$instance logs as \"$identifier\""
    journal -t punchvaned-systemdtest | grep -q '^lines written: ' ||
      fail "no cycle summary under the identifier punchvaned-systemdtest"
    note "$instance ran a cycle in $instance_dir"
  fi
else
  note "NOTE: no packaging/punchvaned@.service, so no instance was started"
fi

# 7. Purge: the service stopped and gone, /var/lib/punchvane and its files kept.
in_ct dpkg --purge punchvaned >"$work/dpkg-purge.log" 2>&1 || {
  cat "$work/dpkg-purge.log"
  fail "dpkg --purge failed"
}
[ "$(show ActiveState)" = inactive ] || fail "the service runs after the purge"
[ ! -e "$root/lib/systemd/system/punchvaned.service" ] || fail "the unit stayed after the purge"
for kept in Datenbank.ini Konfig.ini buchungen.txt; do
  [ -f "$program/$kept" ] || fail "the purge removed /var/lib/punchvane/$kept"
done
[ -d "$program" ] && note "purged; /var/lib/punchvane kept"

[ "$rel_fail_count" -eq 0 ] || { echo "systemd_test: $rel_fail_count checks failed"; exit 1; }
note "the package under systemd as expected"
