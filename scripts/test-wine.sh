#!/usr/bin/env bash
# Cross-compiles the Windows core (platform layer, settings, log, scale
# drivers and their tests) with MinGW-w64 and runs the tests under Wine,
# headless. The serial tests read a weight from the Linux scale simulator
# through COM5, which the Wine prefix maps to the simulator's pseudo-terminal.
#
#   scripts/test-wine.sh [extra ctest arguments, e.g. -L wine]
#
# Build folder: $QB_MINGW_BUILD_DIR, or build-mingw beside the sources.
#
#   scripts/test-wine.sh --program [group...]
#
# instead builds the whole Windows program with Qt and libcurl
# (scripts/build-windows.sh, into $QB_WIN_BUILD_DIR or build-windows), signs
# its installer with a test certificate made now, and runs the program tests
# of tests/wine/run-program-tests.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QB_MINGW_BUILD_DIR:-$ROOT/build-mingw}"
TOOLS="$BUILD/native-tools"  # Linux build of the scale simulator
JOBS="${QB_JOBS:-2}"
COM_PORT=COM5

have() { command -v "$1" >/dev/null 2>&1; }

if [ "${1:-}" = --program ]; then
  shift
  WIN_BUILD=$(realpath -m "${QB_WIN_BUILD_DIR:-$ROOT/build-windows}")
  "$ROOT/tests/wine/make_wine_pki.sh" "$WIN_BUILD/test-signing"
  QB_SIGN_TEST_ONLY=1 QB_WIN_BUILD_DIR=$WIN_BUILD "$ROOT/scripts/build-windows.sh" --tests \
    --sign-cert "$WIN_BUILD/test-signing/signer-chain.pem" --sign-key "$WIN_BUILD/test-signing/signer.key"
  osslsigncode verify -CAfile "$WIN_BUILD/test-signing/ca.pem" -in "$WIN_BUILD/QuembaBalanca_Setup.exe" >/dev/null ||
    { echo "the installer's signature does not verify" >&2; exit 1; }
  exec "$ROOT/tests/wine/run-program-tests.sh" "$WIN_BUILD" "$@"
fi
if ! have x86_64-w64-mingw32-g++-posix || ! have wine || ! have wineserver; then
  "$ROOT/scripts/install-deps.sh"
fi

echo "== MinGW-w64 build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DQB_BUILD_QT=OFF -DQB_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
cmake -S "$ROOT" -B "$TOOLS" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQB_BUILD_QT=OFF -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF >/dev/null
cmake --build "$TOOLS" --target scale_simulator -j "$JOBS"

export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# The shops' time zone, three hours off UTC: clock faults show as hours.
export TZ=America/Sao_Paulo
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no Mono or Gecko set-up dialogs
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi

RUN="$(mktemp -d)"
SIM_PID=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX/dosdevices/${COM_PORT,,}"
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$RUN"
}
trap cleanup EXIT

# One wineserver for the whole run: each test process then starts in a
# fraction of a second instead of seconds.
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails harmlessly when one already runs
# Start Wine's own background services now, detached from every pipe: one
# started by a test would inherit CTest's output pipe and keep it waiting.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# The simulator lives while its standard input is open (fd 3 below).
mkfifo "$RUN/control"
"$TOOLS/bin/scale_simulator" --model Filizola --weight 1.234 --link "$WINEPREFIX/dosdevices/${COM_PORT,,}" \
  <"$RUN/control" >"$RUN/simulator.out" 2>"$RUN/simulator.err" &
SIM_PID=$!
exec 3>"$RUN/control"
for _ in $(seq 100); do
  [ -L "$WINEPREFIX/dosdevices/${COM_PORT,,}" ] && break
  sleep 0.05
done
if [ ! -L "$WINEPREFIX/dosdevices/${COM_PORT,,}" ]; then
  echo "the scale simulator did not start:" >&2
  cat "$RUN/simulator.err" >&2
  exit 1
fi
export QB_TEST_COM_PORT="$COM_PORT"

echo "== tests under $(wine --version)"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300 "$@"
