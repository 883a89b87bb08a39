#!/usr/bin/env bash
# Weight endpoint figures, for the endpoint hosted by the weight_bench tool
# (the server over a real TBalanca, nothing else in the process) and for the
# program QuembaBalanca itself:
#  1. software overhead: model "Nenhum", time-out 0 (no scale traffic):
#     median and p99 latency and requests/s with 1 and 8 concurrent clients;
#  2. Filizola simulator on a pseudo-terminal at 9600 baud: median latency of
#     one weight request against the protocol floor;
#  3. resident memory at idle and after 10,000 requests.
#
#   bench/web/run-bench.sh [BUILD_DIR]     (default: build beside the sources)
#
# The program part needs port 7473 free and, like every start of the program,
# ends other running copies of QuembaBalanca; QB_BENCH_NO_PROGRAM=1 skips it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/run-demo.sh
source "$ROOT/scripts/run-demo.sh"
BUILD_DIR="${1:-${BUILD_DIR:-$ROOT/build}}"
TARGETS=(weight_bench scale_simulator)
[[ -n "${QB_BENCH_NO_PROGRAM:-}" ]] || TARGETS+=(QuembaBalanca)
qb_build "$BUILD_DIR" "${TARGETS[@]}"
BENCH="$BUILD_DIR/bench/web/weight_bench"
SIMULATOR="$BUILD_DIR/bin/scale_simulator"
WORK="$(mktemp -d /tmp/qb-web-bench-XXXXXX)"
BAUD=9600

HOST_PID=""
stop_host() {
  if [[ -n "$HOST_PID" ]]; then exec {SRV[1]}>&-; wait "$HOST_PID" 2>/dev/null || true; HOST_PID=""; fi
  qb_stop_program
}
# start_simulator: a Filizola scale on a pseudo-terminal; sets PTY. (Its input
# is a FIFO: bash keeps one coproc at a time and the host uses it.)
start_simulator() {
  rm -f "$WORK/sim.in" "$WORK/sim.out"
  mkfifo "$WORK/sim.in"
  "$SIMULATOR" --model Filizola --weight 1.234 --baud "$BAUD" <"$WORK/sim.in" >"$WORK/sim.out" 2>/dev/null &
  SIM_PID=$!
  exec {SIM_IN}>"$WORK/sim.in"
  local _
  for _ in $(seq 1 100); do
    PTY="$(head -n 1 "$WORK/sim.out")"
    [[ -n "$PTY" ]] && return 0
    sleep 0.05
  done
  echo "the scale simulator did not start" >&2
  exit 1
}
stop_simulator() {
  # End of input ends the simulator.
  if [[ -n "${SIM_PID:-}" ]]; then exec {SIM_IN}>&-; wait "$SIM_PID" 2>/dev/null || true; SIM_PID=""; fi
}
trap 'stop_host; stop_simulator; rm -rf "$WORK"' EXIT

# start_host KIND MODEL PORTA TIMEOUT_S: the endpoint under test; sets PORT and PID.
start_host() {
  if [[ "$1" == tool ]]; then
    coproc SRV { exec "$BENCH" serve "$2" "$3" "$(($4 * 1000))" "$WORK"; }
    HOST_PID=$SRV_PID
    local line
    read -r -t 10 line <&"${SRV[0]}"
    PORT="${line#PORT }"
    PID=$HOST_PID
  else
    mkdir -p "$WORK/program"
    qb_write_settings "$WORK/program" "$2" "${3/#-/}" "$4"
    qb_start_program "$BUILD_DIR/bin/QuembaBalanca" "$WORK/program"
    PORT=7473
    PID=$QB_PROGRAM_PID
  fi
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
check() { [[ "$(field errors "$1")" == 0 ]] || { echo "some requests failed: $1" >&2; exit 1; }; }
row() { printf '%-52s %10s %10s %10s\n' "$1" "$(field median_ms "$2")" "$(field p99_ms "$2")" "$(field rps "$2")"; }

# Floor of one Filizola reading: ENQ out (1 byte), the driver's 200 ms pause,
# the reply frame in (STX + 5 digits + ETX); 10 bits a byte.
FLOOR=$(awk -v b=$BAUD 'BEGIN { printf "%.3f", 200 + (1 + 7) * 10 * 1000 / b }')

measure() {
  local kind="$1" title="$2"
  start_host "$kind" Nenhum - 0
  "$BENCH" load "$PORT" 1 200 >/dev/null  # warm-up
  local idle one eight after fil
  idle=$(rss_kb "$PID")
  one=$("$BENCH" load "$PORT" 1 2000)
  eight=$("$BENCH" load "$PORT" 8 8000)
  after=$(rss_kb "$PID")
  stop_host
  check "$one"; check "$eight"

  start_simulator
  start_host "$kind" Filizola "$PTY" 3
  fil=$("$BENCH" load "$PORT" 1 20)
  stop_host
  stop_simulator
  check "$fil"

  printf '\n%-52s %10s %10s %10s\n' "$title" "median ms" "p99 ms" "req/s"
  row "Nenhum, time-out 0, 1 client (2,000 requests)" "$one"
  row "Nenhum, time-out 0, 8 clients (8,000 requests)" "$eight"
  row "Filizola simulator, $BAUD baud (20 requests)" "$fil"
  awk -v m="$(field median_ms "$fil")" -v f="$FLOOR" 'BEGIN {
    printf "%-52s %10.3f   median over it %.3f ms, ratio %.3f\n", "  floor: 200 ms pause + ENQ and reply frames", f, m - f, m / f
    # The reply crosses the line during the pause: the pause alone is the
    # floor a reading actually meets.
    printf "%-52s %10.3f   median over it %.3f ms, ratio %.3f\n", "  the 200 ms pause alone", 200, m - 200, m / 200 }'
  printf '%-52s %10s kB\n' "RSS at idle (after 200 warm-up requests)" "$idle"
  printf '%-52s %10s kB\n' "RSS after 10,000 more requests" "$after"
}

measure tool "Endpoint in weight_bench (real TBalanca)"
if [[ -z "${QB_BENCH_NO_PROGRAM:-}" ]]; then
  if curl -s -o /dev/null --max-time 1 http://127.0.0.1:7473/ 2>/dev/null; then
    echo "port 7473 is busy: the program itself is not measured" >&2
  else
    measure program "Program QuembaBalanca (offscreen window)"
  fi
fi
