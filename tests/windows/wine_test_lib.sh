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
# The scaffolding of a test script around them:
#
#   wine_test_begin NAME       Makes the work directory $work (/tmp/pv-wine-NAME.XXXXXX) and sets
#                              the traps: at exit the steps of wine_test_at_exit run (last first),
#                              then wine_cleanup; $work is removed when the script passed, kept
#                              (and named) when it failed or PUNCHVANE_KEEP=1. INT and TERM end
#                              the script with 130.
#   wine_test_at_exit CMD...   Adds a step to the exit (stopping a server, ending a job).
#   wine_test_fail TEXT        Records a failed check (printed as "FAIL TEXT"); the script goes on.
#   wine_test_finish TEXT      Ends the script: 1 with the number of failed checks, else 0 after
#                              printing TEXT.
#
# Wine's own messages are switched off (WINEDEBUG=-all); no display is used (DISPLAY unset), so
# only console programs run. Wine's menus, Mono and Gecko installers are switched off too.

wine_boot_timeout=${WINE_BOOT_TIMEOUT:-300}
wine_run_timeout=${WINE_RUN_TIMEOUT:-120}
wine_prefix_dir=
wine_test_name=
wine_test_failures=0
wine_test_exit_steps=()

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

wine_test_begin() {
  wine_test_name=$1
  wine_require
  work=$(mktemp -d "/tmp/pv-wine-$wine_test_name.XXXXXX")
  chmod 755 "$work"
  trap wine_test_exit EXIT
  trap 'exit 130' INT TERM
}

wine_test_at_exit() {
  wine_test_exit_steps+=("$*")
}

wine_test_fail() {
  echo "FAIL $*" >&2
  wine_test_failures=$((wine_test_failures + 1))
}

wine_test_finish() {
  if [ "$wine_test_failures" -ne 0 ]; then
    echo "$wine_test_name: $wine_test_failures check(s) failed" >&2
    exit 1
  fi
  echo "$wine_test_name: $*"
  exit 0
}

# The EXIT trap of wine_test_begin.
wine_test_exit() {
  local rc=$? i
  for ((i = ${#wine_test_exit_steps[@]} - 1; i >= 0; i--)); do
    eval "${wine_test_exit_steps[$i]}" || true
  done
  wine_cleanup
  if [ "$rc" -eq 0 ] && [ "$wine_test_failures" -eq 0 ] && [ "${PUNCHVANE_KEEP:-0}" != 1 ]; then
    chmod -R u+rwX "$work" 2>/dev/null || true
    rm -rf "$work"
  else
    echo "work directory kept: $work" >&2
  fi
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

# The window's pieces (for the tests and pictures of punchvane.exe's window):
#
#   ui_display_start DIR   Starts Xvfb on a free display (its log in DIR) and exports DISPLAY;
#                          call it after wine_setup, which unsets DISPLAY.
#   ui_virtual_desktop WxH Makes the prefix's default desktop a virtual one of that size, in which
#                          windows get Wine's own title bars and frames (no window manager here).
#   ui_display_stop        Ends that Xvfb. The caller's EXIT trap calls it after wine_cleanup.
ui_display_pid=

ui_display_start() {
  local dir=$1 n
  command -v Xvfb >/dev/null 2>&1 ||
    { echo "wine_test_lib: 'Xvfb' is not installed (scripts/install-deps.sh installs it)" >&2; return 2; }
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    ui_display_pid=$!
    local _
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$ui_display_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$ui_display_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    # Another Xvfb took the number meanwhile: the next one.
    kill "$ui_display_pid" 2>/dev/null || true
    wait "$ui_display_pid" 2>/dev/null || true
    ui_display_pid=
  done
  echo "wine_test_lib: no free display for Xvfb" >&2
  return 1
}

ui_virtual_desktop() {
  local size=$1
  timeout -k 5 "$wine_run_timeout" wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop \
    /d Default /f >/dev/null 2>&1 &&
    timeout -k 5 "$wine_run_timeout" wine reg add 'HKCU\Software\Wine\Explorer\Desktops' \
      /v Default /d "$size" /f >/dev/null 2>&1
}

ui_display_stop() {
  [ -n "$ui_display_pid" ] || return 0
  kill "$ui_display_pid" 2>/dev/null || true
  wait "$ui_display_pid" 2>/dev/null || true
  ui_display_pid=
}
