#!/usr/bin/env bash
# Demo: a simulated Filizola scale on a pseudo-terminal, QuembaBalanca
# configured for it, and the web POS's request answered with the weight.
#
#   scripts/run-demo.sh [WEIGHT_KG]        (default 1.234)
#
# BUILD_DIR selects the build folder (default: build beside the sources); the
# program and the simulator are built there when missing. Port 7473 must be
# free. Like every start of the program, this ends other running copies of
# QuembaBalanca on this computer.
#
# Sourced (bench/web/run-bench.sh does), it only defines the qb_* functions.

QB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# qb_build BUILD_DIR TARGET...: configures and builds when a target is missing.
qb_build() {
  local build="$1"; shift
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$QB_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  ninja -C "$build" "$@" >/dev/null
}

# qb_write_settings DIR MODEL PORT TIMEOUT_S: the settings file beside the
# program. The update check and the usage report are marked as just done so
# that the start does not go to the network.
qb_write_settings() {
  local now
  now="$(date '+%d/%m/%Y %H:%M:%S')"
  cat >"$1/quembaBalanca.conf" <<CONF
[Integracao]
UltimaAtualizacaoPendo=$now
[Config]
IdStore=0
GravaLogsExecucao=0
DataUltimaAtualizacao=$now
[Balanca]
ModeloBalanca=$2
HandShakeBalanca=Nenhum
ParityBalanca=none
StopBitsBalanca=s1
DataBitsBalanca=8
BaudRateBalanca=9600
PortaSerialBalanca=$3
TimeOutBalanca=$4
[InstallSettings]
AtualizadoComSetup=S
CONF
}

# qb_start_program PROGRAM DIR: runs a copy of PROGRAM in DIR (its settings
# live beside it) and waits until port 7473 answers; sets QB_PROGRAM_PID.
# QB_PROGRAM_NAME names the copy (default QuembaBalanca); another name keeps
# other copies that start meanwhile from ending this one.
qb_start_program() {
  local name="${QB_PROGRAM_NAME:-QuembaBalanca}"
  cp "$1" "$2/$name"
  (cd "$2" && QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec "./$name" >"$2/program.out" 2>&1) &
  QB_PROGRAM_PID=$!
  local _
  for _ in $(seq 1 150); do
    # Any path but the weight's: a 404 proves the server is up without touching the scale.
    if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:7473/pronto" 2>/dev/null; then return 0; fi
    if ! kill -0 "$QB_PROGRAM_PID" 2>/dev/null; then
      echo "QuembaBalanca ended early:" >&2; cat "$2/program.out" >&2; return 1
    fi
    sleep 0.2
  done
  echo "QuembaBalanca did not open port 7473" >&2
  return 1
}

qb_stop_program() {
  if [[ -n "${QB_PROGRAM_PID:-}" ]] && kill -0 "$QB_PROGRAM_PID" 2>/dev/null; then
    kill "$QB_PROGRAM_PID" 2>/dev/null || true
    wait "$QB_PROGRAM_PID" 2>/dev/null || true
  fi
  QB_PROGRAM_PID=""
}

qb_demo_main() {
  set -euo pipefail
  local build="${BUILD_DIR:-$QB_ROOT/build}" weight="${1:-1.234}"
  if [[ ! -x "$build/bin/QuembaBalanca" || ! -x "$build/bin/scale_simulator" ]]; then
    echo "== building QuembaBalanca and scale_simulator in $build"
    qb_build "$build" QuembaBalanca scale_simulator
  fi

  DEMO_DIR="$(mktemp -d /tmp/quemba-demo-XXXXXX)"
  trap 'qb_stop_program; if [[ -n "${SIM_PID:-}" ]]; then exec {SIM[1]}>&-; wait "$SIM_PID" 2>/dev/null || true; fi; rm -rf "$DEMO_DIR"' EXIT

  echo "== scale simulator: Filizola, $weight kg"
  coproc SIM { exec "$build/bin/scale_simulator" --model Filizola --weight "$weight" 2>/dev/null; }
  local pty
  read -r -t 10 pty <&"${SIM[0]}"
  echo "   serial port: $pty"

  qb_write_settings "$DEMO_DIR" Filizola "$pty" 3
  echo "== starting QuembaBalanca (settings: $DEMO_DIR/quembaBalanca.conf)"
  qb_start_program "$build/bin/QuembaBalanca" "$DEMO_DIR"

  echo "== curl -s http://127.0.0.1:7473/request-weight"
  local answer
  answer="$(curl -s --max-time 10 http://127.0.0.1:7473/request-weight)"
  echo "$answer"
  echo "== stopping"
  [[ "$answer" == *'"peso"'* ]] || { echo "no weight in the answer" >&2; return 1; }
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  qb_demo_main "$@"
fi
