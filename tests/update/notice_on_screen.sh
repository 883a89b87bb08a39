#!/usr/bin/env bash
# Runs the notification window's on-screen test on a virtual X display with a
# window manager: a window manager maps windows some time after a program
# shows them, which the offscreen platform never does.
# Usage: notice_on_screen.sh TEST-PROGRAM [gtest arguments]
set -euo pipefail
program=$1
shift
# shellcheck source=../util/virtual_desktop.sh
source "$(dirname "$0")/../util/virtual_desktop.sh"
open_virtual_desktop notice import
# -br: a black desktop, so an unpainted window cannot pass for the notice
start_virtual_desktop -br
QT_QPA_PLATFORM=xcb "$program" "$@"
