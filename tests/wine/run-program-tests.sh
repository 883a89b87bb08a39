#!/usr/bin/env bash
# Tests the whole Windows program under Wine, from its build folder
# (scripts/build-windows.sh --tests):
#   1. start-up: settings file, start line, a second start ends the first;
#   2. the weight endpoint answers curl from Linux, the scale on COM5;
#   3. the window, the tray menu and the notification window on a virtual
#      display (screenshots), and the configuration screen driven and saved;
#   4. the HTTPS client with Schannel against the local HTTPS test server;
#   5. the self-update end to end with the installer, and its refusals.
#
#   tests/wine/run-program-tests.sh BUILD_DIR [GROUP...]
#
# Runs in network and process namespaces of its own when it can (the
# program owns port 7473 and ends every other copy of itself).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(realpath "${1:?usage: run-program-tests.sh BUILD_DIR [GROUP...]}")
shift
GROUPS_TO_RUN=("$@")
[ ${#GROUPS_TO_RUN[@]} -gt 0 ] || GROUPS_TO_RUN=(startup endpoint window https self_update)

if [ -z "${QB_WINE_ISOLATED:-}" ] && unshare -mnpf --mount-proc true 2>/dev/null; then
  export QB_WINE_ISOLATED=1
  exec unshare -mnpf --mount-proc bash -c \
    'mount -t tmpfs tmpfs /dev/shm && ip link set lo up && exec "$0" "$@"' "$0" "$BUILD" "${GROUPS_TO_RUN[@]}"
fi

. "$ROOT/tests/wine/lib.sh"
BIN=$BUILD/bin
TESTS_BIN=$BUILD/wine-tests
PROGRAMS=$BUILD/wine-programs
TOOLS=$BUILD/native-tools
for f in "$BIN/QuembaBalanca.exe" "$TESTS_BIN/qb_wine_https_tests.exe" "$PROGRAMS/a/QuembaBalanca.exe"; do
  [ -f "$f" ] || fail "$f is missing: build with scripts/build-windows.sh --tests"
done

export WINEPREFIX=$BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko set-up, and no menu entries on the Linux desktop.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export TZ=America/Sao_Paulo
# Headless unless a group starts a display: Wine creates no window without
# one, so the program is told to use Qt's offscreen platform.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

RUN=$(mktemp -d)
STARTED_PIDS=()
cleanup() {
  local pid
  for pid in "${STARTED_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${STARTED_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com5"
  rm -rf "$RUN"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  # Wine draws window captions with these fonts.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# The Linux scale simulator, as a Filizola weighing 1.234 kg on COM5.
cmake -S "$ROOT" -B "$TOOLS" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQB_BUILD_QT=OFF -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF >/dev/null
cmake --build "$TOOLS" --target scale_simulator -j "${QB_JOBS:-2}" >/dev/null
mkfifo "$RUN/scale-control"
"$TOOLS/bin/scale_simulator" --model Filizola --weight 1.234 --link "$WINEPREFIX/dosdevices/com5" \
  <"$RUN/scale-control" >"$RUN/simulator.out" 2>"$RUN/simulator.err" &
STARTED_PIDS+=("$!")
exec 3>"$RUN/scale-control"
wait_for 10 "simulator" test -L "$WINEPREFIX/dosdevices/com5" || fail "the scale simulator did not start"

PKI=$RUN/pki
"$ROOT/tests/wine/make_wine_pki.sh" "$PKI"
start_https_server

for group in "${GROUPS_TO_RUN[@]}"; do
  echo "== Wine: $group"
  . "$ROOT/tests/wine/group_$group.sh"
  "group_$group"
done
echo "== Wine: every program test passed"
