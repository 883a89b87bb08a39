#!/usr/bin/env bash
# Screenshots of the installer and the uninstaller under Wine on a virtual
# display, for the technician's guide:
#   docs/screenshots/windows-instalador.png     the installer's last page
#   docs/screenshots/windows-desinstalador.png  the uninstaller's question
#
#   installer/windows/screenshot-installer.sh [QuembaBalanca_Setup.exe]
#
# (default: build-windows/QuembaBalanca_Setup.exe). Uses a throw-away Wine
# prefix; the installer's pages wait for a click, so each picture is taken
# while the page is open and the window is then closed.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SETUP=$(realpath "${1:-$ROOT/build-windows/QuembaBalanca_Setup.exe}")
SHOTS=$ROOT/docs/screenshots
RUN=$(mktemp -d /tmp/qb-installer-shots-XXXXXX)
PIDS=()
cleanup() {
  WINEPREFIX=$RUN/prefix wineserver -k >/dev/null 2>&1 || true
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$RUN"
}
trap cleanup EXIT

export WINEPREFIX=$RUN/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$RUN/display" >/dev/null 2>&1 &
PIDS+=("$!")
for _ in $(seq 1 50); do [ -s "$RUN/display" ] && break; sleep 0.2; done
export DISPLAY=:$(cat "$RUN/display")
wineboot -i >/dev/null 2>&1

# window_of TEXT: the X window id of the first window whose title holds TEXT.
window_of() { xwininfo -root -tree 2>/dev/null | awk -v t="$1" 'index($0, t) { print $1; exit }'; }
wait_window() {
  local id
  for _ in $(seq 1 300); do
    id=$(window_of "$1")
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  echo "no window \"$1\"" >&2
  return 1
}
shoot() {
  local id
  id=$(wait_window "$1") || { xwininfo -root -tree >&2; return 1; }
  sleep "${2:-2}"  # let the page finish painting
  import -display "$DISPLAY" -window "$id" "$3"
}

wine "$SETUP" >"$RUN/setup.log" 2>&1 &
PIDS+=("$!")
shoot "do QuembaBalanca" 4 "$SHOTS/windows-instalador.png"
wineserver -k >/dev/null 2>&1 || true

UNINSTALL="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Programs/QuembaBalanca/Uninstall.exe"
[ -f "$UNINSTALL" ] || UNINSTALL=$(find "$WINEPREFIX/drive_c/users" -name Uninstall.exe -path '*QuembaBalanca*' | head -n 1)
wine "$UNINSTALL" >/dev/null 2>&1 &
PIDS+=("$!")
shoot "do QuembaBalanca" 3 "$SHOTS/windows-desinstalador.png"
echo "$SHOTS/windows-instalador.png $SHOTS/windows-desinstalador.png"
