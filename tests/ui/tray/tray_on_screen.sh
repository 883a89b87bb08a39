#!/usr/bin/env bash
# Runs the tray balloon tests on a virtual X display with a window manager
# (openbox) and a notification area (trayer): there Qt draws the balloons
# itself, at the place the notification area gives the icon.
# Usage: tray_on_screen.sh TEST-PROGRAM [gtest arguments]
set -euo pipefail
program=$1
shift
# shellcheck source=../../util/virtual_desktop.sh
source "$(dirname "$0")/../../util/virtual_desktop.sh"
open_virtual_desktop tray trayer
start_virtual_desktop
# the test itself waits until the notification area is there
trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0xdddddd \
  >/dev/null 2>&1 &
extra_pids+=("$!")
# no session bus: the balloons are Qt's own, not a notification service's
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$program" "$@"
