#!/usr/bin/env bash
# Runs the notification window's on-screen test on a virtual X display with a
# window manager: a window manager maps windows some time after a program
# shows them, which the offscreen platform never does.
# Usage: notice_on_screen.sh TEST-PROGRAM [gtest arguments]
set -euo pipefail
program=$1
shift
for tool in Xvfb openbox import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
run=$(mktemp -d /tmp/qb_notice_XXXXXX)
x_pid= wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
# -br: a black desktop, so an unpainted window cannot pass for the notice
Xvfb -displayfd 5 -screen 0 800x600x24 -dpi 96 -br -nolisten tcp 5>"$run/display" >/dev/null 2>&1 &
x_pid=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$run/display")"
openbox --sm-disable --startup "touch $run/wm" >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do [ -e "$run/wm" ] && break; sleep 0.1; done
[ -e "$run/wm" ] || { echo "openbox did not start" >&2; exit 1; }
QT_QPA_PLATFORM=xcb "$program" "$@"
