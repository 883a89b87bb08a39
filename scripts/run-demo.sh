#!/usr/bin/env bash
# Demo: a simulated Filizola scale on a pseudo-terminal, QuembaBalanca
# configured for it, and the web POS's request answered with the weight.
#
#   scripts/run-demo.sh [WEIGHT_KG]        (default 1.234)
#
# BUILD_DIR selects the build folder (default: build beside the sources); the
# program and the simulator are built there when missing. Port 7473 must be
# free. Note: like every start of the program, this ends other running copies
# of QuembaBalanca on this computer.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
WEIGHT="${1:-1.234}"
PROGRAM="$BUILD_DIR/bin/QuembaBalanca"
SIMULATOR="$BUILD_DIR/bin/scale_simulator"

if [[ ! -x "$PROGRAM" || ! -x "$SIMULATOR" ]]; then
  echo "== building QuembaBalanca and scale_simulator in $BUILD_DIR"
  if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  ninja -C "$BUILD_DIR" QuembaBalanca scale_simulator >/dev/null
fi

WORK="$(mktemp -d /tmp/quemba-demo-XXXXXX)"
PROGRAM_PID=""
cleanup() {
  if [[ -n "$PROGRAM_PID" ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  if [[ -n "${SIM_PID:-}" ]]; then
    exec {SIM[1]}>&- 2>/dev/null || true  # end of input ends the simulator
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "== scale simulator: Filizola, $WEIGHT kg"
coproc SIM { exec "$SIMULATOR" --model Filizola --weight "$WEIGHT" 2>/dev/null; }
read -r -t 10 PTY <&"${SIM[0]}"
echo "   serial port: $PTY"

# The program keeps its settings beside its executable: run a copy.
cp "$PROGRAM" "$WORK/QuembaBalanca"
NOW="$(date '+%d/%m/%Y %H:%M:%S')"
cat >"$WORK/quembaBalanca.conf" <<CONF
[Integracao]
UltimaAtualizacaoPendo=$NOW
[Config]
IdStore=0
GravaLogsExecucao=1
DataUltimaAtualizacao=$NOW
[Balanca]
ModeloBalanca=Filizola
HandShakeBalanca=Nenhum
ParityBalanca=none
StopBitsBalanca=s1
DataBitsBalanca=8
BaudRateBalanca=9600
PortaSerialBalanca=$PTY
TimeOutBalanca=3
[InstallSettings]
AtualizadoComSetup=S
CONF

echo "== starting QuembaBalanca (settings: $WORK/quembaBalanca.conf)"
(cd "$WORK" && QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec ./QuembaBalanca >"$WORK/program.out" 2>&1) &
PROGRAM_PID=$!

for _ in $(seq 1 100); do
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:7473/request-weight-ready-check" 2>/dev/null; then break; fi
  if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
    echo "QuembaBalanca ended early:"; cat "$WORK/program.out"; exit 1
  fi
  sleep 0.2
done

echo "== curl -s http://127.0.0.1:7473/request-weight"
ANSWER="$(curl -s --max-time 10 http://127.0.0.1:7473/request-weight)"
echo "$ANSWER"
echo "== stopping"
if [[ "$ANSWER" != *'"peso"'* ]]; then
  echo "no weight in the answer" >&2
  exit 1
fi
