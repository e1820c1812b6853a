#!/usr/bin/env bash
# The two commands' first steps on Debian 13 (trixie), as a newcomer takes them there: a fresh
# Debian 13 root (mmdebstrap --variant=apt, the bare minimum that runs apt), the project's sources
# copied in, and then, inside the root:
#   1. scripts/install-deps.sh --without-windows, from Debian 13's mirror;
#   2. the build (cmake, ninja) with Debian 13's GCC, Qt, ICU and Connector/C, which must show
#      no compiler warning;
#   3. the Debian packages built there (cpack) installed there with apt, and punchvaned run from
#      /usr/bin;
#   4. the sanitizers and libFuzzer of Debian 13's compilers on a tiny program each (the runtimes
#      install-deps.sh chose link and report);
#   5. the unit tests and the database and window tests (ctest: unit, database_and_window)
#      against MariaDB of the root, in a network namespace of their own that has only a loopback.
#
#   debian13_test.sh BUILD_DIR SOURCE_DIR
#
# Not shown here (the test command's time): the Windows part. install-deps.sh --without-windows
# leaves out MinGW-w64, Wine, NSIS and the Connector/C source; this test checks that apt finds
# those packages on Debian 13 and nothing more. Nor the fuzz and sanitizer runs of the whole
# project and the systemd test, which run on the machine itself.
#
# Exits 77 (skipped, with the reason) where the machine cannot do this: not root, a tool missing,
# or no Debian 13 root to be had (the mirror deb.debian.org unreachable). The bare root is built
# once into BUILD_DIR/debian13-root (remove it to build it afresh) and copied for every run into
# BUILD_DIR/debian13-run/root, which is removed at the end (kept with PUNCHVANE_KEEP=1); the logs
# of each step stay in BUILD_DIR/debian13-run. Downloaded packages are kept in
# BUILD_DIR/debian13-apt-archives for the next run. Everything inside the root runs in a mount
# and PID namespace of its own: its mounts (/proc, /sys, /dev) and every process started there
# (the tests' MariaDB among them) end with it, on every path.
set -euo pipefail
export LC_ALL=C

readonly skip_code=77
readonly suite=trixie
readonly sources=/src/punchvane
note() { echo "debian13_test: $(date +%T) $*"; }
skip() {
  echo "debian13_test: SKIPPED: $*"
  exit "$skip_code"
}
fail() {
  echo "debian13_test: FAILED: $*"
  exit 1
}

# Inside the namespaces (the second half of this script, run by the first through unshare).
if [ "${1:-}" = --in-namespace ]; then
  root=$2
  run=$3
  archives=$4
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
      LANG=C.UTF-8 "$@"
  }
  # step NAME COMMAND...: runs the command with its output in RUN/NAME.log, and prints the time.
  step() {
    local name=$1 started=$SECONDS
    shift
    if ! "$@" >"$run/$name.log" 2>&1; then
      tail -n 40 "$run/$name.log"
      fail "$name (log: $run/$name.log)"
    fi
    note "$name: $((SECONDS - started)) s"
  }

  # dpkg writes without waiting for each file to reach the disk, as mmdebstrap has it while it
  # builds a root (the root is thrown away after the run), and man-db does not index the pages of
  # every package installed: the same packages installed, in a fraction of the time.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/punchvane-test-unsafe-io"
  if [ -x "$root/usr/bin/debconf-set-selections" ]; then
    echo 'man-db man-db/auto-update boolean false' | in_root debconf-set-selections
  fi

  # 1. The dependencies, and whether apt would find the Windows part's packages too.
  step install-deps in_root bash "$sources/scripts/install-deps.sh" --without-windows
  grep '^install-deps.sh: ' "$run/install-deps.log" | sed 's/^/debian13_test:   /'
  mapfile -t all_packages < <(in_root bash "$sources/scripts/install-deps.sh" --list)
  step windows-packages-resolve in_root apt-get install --simulate --no-install-recommends \
    "${all_packages[@]}"

  # 2. The build: what the tests below and the packages need.
  step build in_root bash -c "cd $sources &&
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    ninja -C build -j2 punchvane punchvaned manual_pages punchvane_unit_tests punchvane_db_tests"
  if grep -E ': warning: ' "$run/build.log" | sort -u >"$run/warnings.txt" && [ -s "$run/warnings.txt" ]; then
    cat "$run/warnings.txt"
    fail "the build on Debian 13 warns ($(wc -l <"$run/warnings.txt") lines above)"
  fi
  note "built without warnings: $(in_root g++ --version | head -n 1), Qt $(in_root dpkg-query -W -f '${Version}' qt6-base-dev), ICU $(in_root dpkg-query -W -f '${Version}' libicu-dev), Connector/C $(in_root dpkg-query -W -f '${Version}' libmariadb-dev)"

  # 3. The packages built on Debian 13 install there: their dependencies are Debian 13's.
  step packages in_root bash -c "cd $sources/build && rm -f ./*.deb && cpack -G DEB &&
    apt-get install -y --no-install-recommends ./punchvaned_*.deb ./punchvane_*.deb &&
    dpkg-deb -f punchvaned_*.deb Depends && /usr/bin/punchvaned --version"
  note "punchvaned Depends: $(in_root bash -c "dpkg-deb -f $sources/build/punchvaned_*.deb Depends")"

  # 4. The sanitizer runtimes: an overflow reported by GCC's AddressSanitizer, and a libFuzzer
  # target built by clang with its sanitizers that runs.
  mkdir -p "$root/tmp/sanitizers"
  printf '%s\n' '#include <cstdlib>' \
    'int main(int argc, char**) { int* a = static_cast<int*>(std::malloc(4 * sizeof(int)));' \
    '  int v = a[argc + 3]; std::free(a); return v; }' >"$root/tmp/sanitizers/overflow.cpp"
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {' \
    '  volatile int seen = size > 2 && data[0] == 0x7f ? data[1] - data[2] : 0;' \
    '  (void)seen; return 0; }' >"$root/tmp/sanitizers/target.cpp"
  step sanitizers in_root bash -c "cd /tmp/sanitizers &&
    g++ -g -fsanitize=address,undefined overflow.cpp -o overflow &&
    { ! ./overflow 2>report.txt; } && grep -q 'heap-buffer-overflow' report.txt &&
    clang++ -g -fsanitize=fuzzer,address,undefined target.cpp -o target &&
    ./target -runs=2000 2>&1 | grep -q 'Done 2000 runs'"

  # 5. The tests, against the root's MariaDB, with a loopback of their own.
  step tests unshare --net bash -c 'ip link set lo up && exec "$@"' tests \
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
    LANG=C.UTF-8 ctest --test-dir "$sources/build" -R '^(unit|database_and_window)$' \
    --output-on-failure --timeout 900
  grep -E '^[0-9]+% tests passed|Test +#' "$run/tests.log" | sed 's/^/debian13_test:   /'

  exit 0
fi

[ $# -eq 2 ] || { sed -n '2,30p' "$0" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

[ "$(id -u)" -eq 0 ] || skip "needs root (mmdebstrap, chroot, mounts and namespaces)"
for tool in mmdebstrap unshare chroot mount ip flock tar; do
  command -v "$tool" >/dev/null || skip "no $tool on this machine (scripts/install-deps.sh installs mmdebstrap)"
done

started=$SECONDS
# The bare Debian 13 root, built once per build tree; complete only once renamed into place.
readonly root_recipe="mmdebstrap --variant=apt $suite"
cached_root=$build_dir/debian13-root
(
  flock 9
  if [ ! -f "$cached_root/.punchvane-root" ] ||
    [ "$(cat "$cached_root/.punchvane-root")" != "$root_recipe" ]; then
    rm -rf "$cached_root" "$cached_root.new"
    note "building the Debian 13 root (mmdebstrap, once per build tree)"
    if ! mmdebstrap --variant=apt "$suite" "$cached_root.new" >"$build_dir/debian13-root.log" 2>&1; then
      tail -n 20 "$build_dir/debian13-root.log"
      rm -rf "$cached_root.new"
      exit 3
    fi
    echo "$root_recipe" >"$cached_root.new/.punchvane-root"
    mv "$cached_root.new" "$cached_root"
    note "root built in $((SECONDS - started)) s"
  fi
) 9>"$build_dir/debian13-root.lock" || {
  rc=$?
  [ "$rc" -eq 3 ] && skip "mmdebstrap could not build a Debian 13 root (log: $build_dir/debian13-root.log)"
  exit "$rc"
}

run=$build_dir/debian13-run
root=$run/root
archives=$build_dir/debian13-apt-archives
rm -rf --one-file-system "$run"
mkdir -p "$run" "$archives/partial"
remove_root() {
  if [ "${PUNCHVANE_KEEP:-0}" = 1 ]; then
    note "the root stays in $root (PUNCHVANE_KEEP=1)"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap remove_root EXIT
cp -a "$cached_root" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The sources as a clone has them: no build trees, no demo folder, no git metadata.
mkdir -p "$root$sources"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./demo -cf - . |
  tar -C "$root$sources" -xf -
note "fresh Debian 13 root in $root ($(cat "$root/etc/debian_version"))"

# A PID namespace of its own: when its first process ends, everything started in it ends too; a
# mount namespace of its own: its mounts go with it. unshare's end (also by SIGKILL, as from a
# test's timeout) ends that first process. Waited for in the background, so that a signal to this
# script ends the namespace before the root is removed.
unshare --mount --propagation private --pid --fork --kill-child \
  bash "${BASH_SOURCE[0]}" --in-namespace "$root" "$run" "$archives" &
namespace_pid=$!
end_namespace() {
  kill -KILL "$namespace_pid" 2>/dev/null || true
  wait "$namespace_pid" 2>/dev/null || true
  remove_root
}
trap end_namespace EXIT
trap 'exit 130' INT TERM
wait "$namespace_pid" || exit 1
note "Debian 13: install-deps.sh, build, packages, sanitizers and tests passed in $((SECONDS - started)) s"
