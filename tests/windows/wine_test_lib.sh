# shellcheck shell=bash
# Shared pieces of the tests under Wine (sourced, not run): a throwaway Wine prefix per run, Windows
# programs run with a time limit, and the cleanup that leaves no wineserver behind.
#
#   wine_setup DIR      Makes DIR/wineprefix a new 64-bit Wine prefix (wineboot -i) and exports
#                       WINEPREFIX and the rest of the Wine environment for the calls below.
#   wine_run EXE ARGS   Runs a Windows program; ends it after WINE_RUN_TIMEOUT seconds (default
#                       120). Its status is the program's (124 or 137: it was ended).
#   wine_path PATH      Prints the Windows name of a Linux path (a new prefix maps Z: to /).
#   wine_cleanup        Ends the prefix's wineserver and its programs and removes the prefix.
#                       The caller's EXIT trap calls it.
#
# Wine's own messages are switched off (WINEDEBUG=-all); no display is used (DISPLAY unset), so
# only console programs run. Wine's menus, Mono and Gecko installers are switched off too.

wine_boot_timeout=${WINE_BOOT_TIMEOUT:-300}
wine_run_timeout=${WINE_RUN_TIMEOUT:-120}
wine_prefix_dir=

# Fails with a message naming what is missing.
wine_require() {
  local tool
  for tool in wine wineboot wineserver timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "wine_test_lib: '$tool' is not installed (scripts/install-deps.sh installs Wine)" >&2
      return 2
    fi
  done
}

wine_setup() {
  local dir=$1
  wine_require
  wine_prefix_dir=$dir/wineprefix
  mkdir -p "$dir/xdg"
  export WINEPREFIX=$wine_prefix_dir
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Wine writes its caches and desktop entries here rather than into the user's home.
  export XDG_CACHE_HOME=$dir/xdg/cache XDG_DATA_HOME=$dir/xdg/data XDG_CONFIG_HOME=$dir/xdg/config
  unset DISPLAY WAYLAND_DISPLAY
  local rc=0
  timeout -k 10 "$wine_boot_timeout" wineboot -i >"$dir/wineboot.log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 20 "$dir/wineboot.log" >&2
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
      echo "wine_test_lib: wineboot -i did not finish within ${wine_boot_timeout}s" >&2
    else
      echo "wine_test_lib: wineboot -i failed ($rc)" >&2
    fi
    return 1
  fi
  # wineboot returns before the prefix's wineserver is idle; wait for it, within the limit.
  timeout -k 5 "$wine_boot_timeout" wineserver -w || true
}

wine_run() {
  [ -n "$wine_prefix_dir" ] || { echo "wine_test_lib: wine_setup first" >&2; return 2; }
  timeout -k 5 "$wine_run_timeout" wine "$@"
}

wine_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}

wine_cleanup() {
  [ -n "$wine_prefix_dir" ] || return 0
  WINEPREFIX=$wine_prefix_dir timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$wine_prefix_dir"
  wine_prefix_dir=
}

# The service and installer tests run their Windows commands in one `wine cmd /c` script whose
# output marks its parts with lines "=== NAME"; these read that output afterwards.
#
#   svc_section LOG NAME          Prints LOG's lines between "=== NAME" and the next marker.
#   svc_expect LOG NAME PATTERN   Calls the caller's `fail` unless that part matches the extended
#                                 regular expression PATTERN.
#   svc_expect_not LOG NAME PATTERN   ... when it does.
#   svc_run_script FILE LOG ERR   Runs the cmd script FILE (LF line ends are made CR LF) with
#                                 output to LOG (CR removed afterwards) and Wine's messages to
#                                 ERR; its status is wine's.
#   svc_wait_file PATH SECONDS    Waits until PATH exists, up to SECONDS; false when it did not.
svc_section() {
  awk -v name="=== $2" '$0 == name { on = 1; next } /^=== / { on = 0 } on' "$1"
}

svc_expect() {
  grep -Eq -- "$3" <<<"$(svc_section "$1" "$2")" || fail "$2: no match for '$3' in:
$(svc_section "$1" "$2")"
}

svc_expect_not() {
  ! grep -Eq -- "$3" <<<"$(svc_section "$1" "$2")" || fail "$2: a match for '$3' in:
$(svc_section "$1" "$2")"
}

svc_run_script() {
  local script=$1 log=$2 err=$3 rc=0
  sed -i 's/\r*$/\r/' "$script"
  wine_run cmd /c "$(wine_path "$script")" >"$log" 2>"$err" || rc=$?
  sed -i 's/\r$//' "$log"
  return "$rc"
}

svc_wait_file() {
  local path=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    [ -e "$path" ] && return 0
    sleep 0.1
  done
  return 1
}
