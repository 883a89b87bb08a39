#!/usr/bin/env bash
# Runs the tray balloon tests on a virtual X display with a window manager
# (openbox) and a notification area (trayer): there Qt draws the balloons
# itself, at the place the notification area gives the icon.
# Usage: tray_on_screen.sh TEST-PROGRAM [gtest arguments]
set -euo pipefail
program=$1
shift
for tool in Xvfb openbox trayer; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
run=$(mktemp -d /tmp/qb_tray_XXXXXX)
x_pid= wm_pid= tray_pid=
cleanup() {
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 800x600x24 -dpi 96 -nolisten tcp 5>"$run/display" >/dev/null 2>&1 &
x_pid=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$run/display")"
openbox --sm-disable --startup "touch $run/wm" >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do [ -e "$run/wm" ] && break; sleep 0.1; done
[ -e "$run/wm" ] || { echo "openbox did not start" >&2; exit 1; }
# the test itself waits until the notification area is there
trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0xdddddd \
  >/dev/null 2>&1 &
tray_pid=$!
# no session bus: the balloons are Qt's own, not a notification service's
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$program" "$@"
