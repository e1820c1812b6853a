#!/usr/bin/env bash
# cpack -G DEB builds the two packages; their contents, dependencies and maintainer scripts.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package_test: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
  exit 1
}
shopt -s nullglob
service_debs=("$work"/punchvaned_*.deb)
window_debs=("$work"/punchvane_*.deb)
if [ ${#service_debs[@]} -ne 1 ] || [ ${#window_debs[@]} -ne 1 ]; then
  fail "expected one punchvaned and one punchvane package, made: $(ls "$work")"
  exit 1
fi
service_deb=${service_debs[0]}
window_deb=${window_debs[0]}

# The files of each package (directories left out), as a sorted list.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expect_files() {
  local deb=$1 expected=$2 actual
  actual=$(files_of "$deb")
  if [ "$actual" != "$expected" ]; then
    fail "$(basename "$deb") holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
  fi
}
expect_files "$service_deb" "./lib/systemd/system/punchvaned.service
./lib/systemd/system/punchvaned@.service
./usr/bin/punchvaned
./usr/share/doc/punchvaned/README.md
./usr/share/doc/punchvaned/changelog.Debian.gz
./usr/share/doc/punchvaned/docs/admin-linux.md
./usr/share/doc/punchvaned/docs/reliability.md
./usr/share/man/man8/punchvaned.8.gz"
expect_files "$window_deb" "./usr/bin/punchvane
./usr/share/doc/punchvane/changelog.Debian.gz
./usr/share/man/man1/punchvane.1.gz"

# Dependencies come from the libraries the programs load; the service needs no Qt at all.
service_depends=$(dpkg-deb -f "$service_deb" Depends)
window_depends=$(dpkg-deb -f "$window_deb" Depends)
echo "punchvaned Depends: $service_depends"
echo "punchvane Depends: $window_depends"
if grep -qi 'qt' <<<"$service_depends"; then fail "punchvaned depends on Qt: $service_depends"; fi
for wanted in adduser libmariadb3 libicu libsystemd0 libc6; do
  grep -q "$wanted" <<<"$service_depends" || fail "punchvaned does not depend on $wanted"
done
for wanted in libqt6widgets6 qt6-qpa-plugins libmariadb3 libicu; do
  grep -q "$wanted" <<<"$window_depends" || fail "punchvane does not depend on $wanted"
done
if grep -q 'libsystemd0' <<<"$window_depends"; then fail "punchvane depends on libsystemd0"; fi

[ "$(dpkg-deb -f "$service_deb" Package)" = punchvaned ] || fail "service package name"
[ "$(dpkg-deb -f "$window_deb" Package)" = punchvane ] || fail "window package name"

# The unit, the README, its guides and the manual pages are shipped as written, and the
# maintainer scripts come along, executable.
dpkg-deb -x "$service_deb" "$work/service"
for unit in punchvaned.service punchvaned@.service; do
  cmp "$source/packaging/$unit" "$work/service/lib/systemd/system/$unit" ||
    fail "the packaged unit differs from packaging/$unit"
done
cmp "$source/README.md" "$work/service/usr/share/doc/punchvaned/README.md" ||
  fail "the packaged README differs from README.md"
for doc in admin-linux.md reliability.md; do
  cmp "$source/docs/$doc" "$work/service/usr/share/doc/punchvaned/docs/$doc" ||
    fail "the packaged docs/$doc differs from docs/$doc"
done
dpkg-deb -x "$window_deb" "$work/window"
cmp "$source/packaging/punchvaned.8" <(gzip -dc "$work/service/usr/share/man/man8/punchvaned.8.gz") ||
  fail "the packaged punchvaned.8 differs from packaging/punchvaned.8"
cmp "$source/packaging/punchvane.1" <(gzip -dc "$work/window/usr/share/man/man1/punchvane.1.gz") ||
  fail "the packaged punchvane.1 differs from packaging/punchvane.1"
dpkg-deb -e "$service_deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "punchvaned has no executable $script"
  sh -n "$work/control/$script" || fail "$script is no valid shell script"
done
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst creates no system user"
grep -q "stop 'punchvaned@\*.service'" "$work/control/prerm" ||
  fail "prerm does not stop the template's instances"
if dpkg-deb -e "$window_deb" "$work/window-control" && [ -e "$work/window-control/postinst" ]; then
  fail "punchvane has a postinst"
fi
"$work/service/usr/bin/punchvaned" --version | grep -q '^punchvaned ' || fail "packaged punchvaned"

[ "$failures" -eq 0 ] || exit 1
echo "package_test: both packages as expected"
