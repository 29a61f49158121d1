#!/usr/bin/env bash
# The Wine test bed of one build tree: a throwaway prefix, an Xvfb display
# and one long-lived wineserver shared by every Windows program the tests run.
#
#   winebed.sh start BUILD_DIR            make the prefix once, start X and wineserver
#   winebed.sh run BUILD_DIR PROGRAM ...  start (if needed), then run PROGRAM under wine64
#   winebed.sh stop BUILD_DIR             end wineserver (and its programs) and X
#   winebed.sh env BUILD_DIR              print the environment, for a shell to eval
#
# BUILD_DIR/winebed.env (written by CMake) names the display and the fake
# browser; everything else lives in BUILD_DIR/wine. KORVANE_BED_DISPLAY, when
# set, is another X server to use instead (a person's): never started or
# stopped here. Every program of one wineserver must share its display, so
# stop the bed before switching.
set -euo pipefail

usage() { echo "usage: $0 start|run|stop|env BUILD_DIR [PROGRAM ARGS...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
build=$(cd "$2" && pwd)
shift 2

# shellcheck source=/dev/null
. "$build/winebed.env"   # KORVANE_DISPLAY, KORVANE_FAKE_BROWSER
KORVANE_DISPLAY=${KORVANE_BED_DISPLAY:-$KORVANE_DISPLAY}

loader=/usr/lib/wine/wine64   # Debian's `wine` script looks for a 32-bit loader first
server=/usr/lib/wine/wineserver
bed=$build/wine
display_number=${KORVANE_DISPLAY#:}

export WINEPREFIX=$bed/prefix
export WINEARCH=win64
export WINEDEBUG=-all
# Without these Wine writes .desktop files into the real home and offers to
# download Mono and Gecko. A test may add its own (KORVANE_DLLOVERRIDES:
# "crypt32,bcrypt=n,b" makes Wine prefer a DLL beside the program).
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d${KORVANE_DLLOVERRIDES:+;$KORVANE_DLLOVERRIDES}"
# KORVANE_LOADDLL_LOG=FILE: programs run with Wine's trace of every DLL they
# load, and their standard error goes to the end of FILE as it comes (so that
# it survives a program that is killed), not to the caller's.
[ -z "${KORVANE_LOADDLL_LOG:-}" ] || export WINEDEBUG=-all,+pid,+loaddll
export HOME=$bed/home
export DISPLAY=$KORVANE_DISPLAY
# Wine passes argv in the ANSI code page and cannot write non-ASCII names
# without a UTF-8 locale. It takes the user's language from it too: a test
# that wants another names it in KORVANE_BED_LANG ("zh_CN.UTF-8", compiled
# into LOCPATH where the system has none).
export LANG=${KORVANE_BED_LANG:-C.UTF-8}
unset LC_ALL

x_running() {
  [ -S "/tmp/.X11-unix/X$display_number" ] && [ -f "$bed/xvfb.pid" ] &&
    kill -0 "$(cat "$bed/xvfb.pid")" 2>/dev/null
}

start_x() {
  [ -z "${KORVANE_BED_DISPLAY:-}" ] || return 0
  x_running && return
  rm -f "/tmp/.X11-unix/X$display_number" "/tmp/.X$display_number-lock"
  # Bounded: a test run that is killed must not leave a server for ever.
  # Large enough for the windows at 200 %: the licence window is 1540 x 1110 there.
  setsid timeout 6h Xvfb "$KORVANE_DISPLAY" -screen 0 2560x1600x24 -nolisten tcp \
    </dev/null >"$bed/xvfb.log" 2>&1 &
  echo $! >"$bed/xvfb.pid"
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$display_number" ] && return
    sleep 0.1
  done
  echo "winebed: Xvfb did not start on $KORVANE_DISPLAY:" >&2
  cat "$bed/xvfb.log" >&2
  exit 1
}

# A persistent server: every program of the run shares it, and it ends by
# itself ten minutes after the last one. Wine's services inherit stdio, so
# nothing of theirs may hold the caller's pipes.
start_server() {
  # It answers 2 when a server for the prefix is already up.
  if "$server" -p600 </dev/null >/dev/null 2>&1; then
    # A fresh server: bring up Wine's services now, detached from our stdio,
    # or the first program started would spawn them holding its pipes.
    "$loader" wineboot </dev/null >/dev/null 2>&1 || true
  fi
}

# A new prefix has no Internet settings, which WinHTTP reads as "detect
# automatically": the installer would look for a proxy script on the network
# (WPAD). Here they say direct, as the settings dialog saves them with every
# box cleared; the proxy tests write their own and put these back.
reg_file() {
  local browser
  browser=$(printf '%s' "$KORVANE_FAKE_BROWSER" | sed 's/\\/\\\\/g')
  cat <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
; Windows' own default, which Wine's differs from: the keyboard's cues (the
; focus rectangle) hide until a key is pressed. Wine shows them always.
"UserPreferencesMask"=hex:10,00,02,80,12,00,00,00

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
; Each language's UI face, drawn by Debian's Noto CJK in its own style.
"Microsoft YaHei"="Noto Sans CJK SC"
"SimSun"="Noto Sans CJK SC"
"Microsoft JhengHei UI"="Noto Sans CJK TC"
"Yu Gothic UI"="Noto Sans CJK JP"
"Meiryo UI"="Noto Sans CJK JP"
"Malgun Gothic"="Noto Sans CJK KR"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections]
"DefaultConnectionSettings"=hex:46,00,00,00,01,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00

[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]
"COM1"=""
"COM2"=""
"COM3"=""
"COM4"=""
"LPT1"=""
"LPT2"=""
"LPT3"=""

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice]
"Progid"="KorvaneTestBrowser"

[HKEY_CLASSES_ROOT\\KorvaneTestBrowser\\shell\\open\\command]
@="\\"$browser\\" --single-argument %1"

[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]
@="\\"$browser\\" --single-argument %1"

[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]
@="\\"$browser\\" --single-argument %1"
REG
}

make_prefix() {
  reg_file >"$bed/korvane.reg.wanted"
  if [ -f "$WINEPREFIX/.korvane-ready" ]; then
    # A prefix made before the settings last changed gets them now.
    if ! cmp -s "$bed/korvane.reg.wanted" "$bed/korvane.reg"; then
      mv "$bed/korvane.reg.wanted" "$bed/korvane.reg"
      (cd "$bed" && "$loader" regedit /S korvane.reg </dev/null >>"$bed/wineboot.log" 2>&1)
    fi
    rm -f "$bed/korvane.reg.wanted"
    return
  fi
  "$server" -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$server" -p600 </dev/null >/dev/null 2>&1
  "$loader" wineboot -i </dev/null >"$bed/wineboot.log" 2>&1
  mv "$bed/korvane.reg.wanted" "$bed/korvane.reg"
  (cd "$bed" && "$loader" regedit /S korvane.reg </dev/null >>"$bed/wineboot.log" 2>&1)
  touch "$WINEPREFIX/.korvane-ready"
}

# Wine maps COM1.. and LPT1.. to the machine's real devices; a test that
# writes such a name must never reach one.
unlink_devices() {
  rm -f "$WINEPREFIX"/dosdevices/com* "$WINEPREFIX"/dosdevices/lpt*
}

# Runs a Windows program with its output in files that we stream, never on
# the caller's own stdout and stderr: processes Wine starts on the program's
# behalf (the desktop's explorer, for one) inherit its handles and live on
# for a while, and a caller reading a pipe (ctest) would wait for them too.
run_program() {
  local out err pid status=0
  out=$(mktemp "$bed/run.XXXXXX")
  err=$out.err
  : >"$err"
  "$loader" "$@" >"$out" 2>>"${KORVANE_LOADDLL_LOG:-$err}" &
  pid=$!
  tail -q -n +1 -s 0.2 --pid=$pid -f "$out" &
  local follow_out=$!
  tail -q -n +1 -s 0.2 --pid=$pid -f "$err" >&2 &
  local follow_err=$!
  wait $pid || status=$?
  wait $follow_out $follow_err || true
  local wrote=0
  [ -s "$out" ] && wrote=1
  rm -f "$out" "$err"
  RUN_WROTE=$wrote
  return $status
}

# A test program (GoogleTest's, given its filter) writes its banner before
# anything else, so one that failed having written nothing never reached its
# own code: under load Wine now and then fails to start a process, silently
# with its messages off. Such a run is tried once more, and says so.
run_test_program() {
  local status=0
  run_program "$@" || status=$?
  if [ $status -ne 0 ] && [ "$RUN_WROTE" = 0 ] && [[ " $* " == *" --gtest_filter="* ]]; then
    echo "winebed: $1 ended with $status before writing anything; running it again" >&2
    status=0
    run_program "$@" || status=$?
  fi
  return $status
}

# The prefix has no desktop shell; a stand-in's window takes its place, so
# that programs started as the desktop's user have a process to come from.
start_shell() {
  [ -n "${KORVANE_FAKE_SHELL:-}" ] && [ -f "$KORVANE_FAKE_SHELL" ] || return 0
  if [ -f "$bed/fakeshell.pid" ] && kill -0 "$(cat "$bed/fakeshell.pid")" 2>/dev/null; then
    return 0
  fi
  rm -f "$bed/fakeshell.ready"
  "$loader" "$KORVANE_FAKE_SHELL" "Z:${bed//\//\\}\\fakeshell.ready" </dev/null >/dev/null 2>&1 &
  echo $! >"$bed/fakeshell.pid"
  for _ in $(seq 300); do
    [ -f "$bed/fakeshell.ready" ] && return 0
    kill -0 "$(cat "$bed/fakeshell.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "winebed: the stand-in desktop shell did not start" >&2
}

start_bed() {
  mkdir -p "$bed/home"
  exec 9>"$bed/lock"
  flock 9
  start_x
  make_prefix
  start_server
  unlink_devices
  start_shell
  flock -u 9
}

case $action in
  start) start_bed ;;
  run)
    [ $# -ge 1 ] || usage
    # wine64 given a Linux program runs nothing and exits 0: a test that
    # names the wrong program would pass without running.
    if [ -f "$1" ] && [ "$(head -c 2 "$1")" != "MZ" ]; then
      echo "winebed: $1 is not a Windows program" >&2
      exit 126
    fi
    start_bed
    run_test_program "$@"
    ;;
  stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$bed/xvfb.pid" ]; then
      kill "$(cat "$bed/xvfb.pid")" 2>/dev/null || true
      rm -f "$bed/xvfb.pid"
    fi
    ;;
  env)
    for v in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES HOME DISPLAY LANG; do
      printf 'export %s=%q\n' "$v" "${!v}"
    done
    ;;
  *) usage ;;
esac
