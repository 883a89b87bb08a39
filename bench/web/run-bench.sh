#!/usr/bin/env bash
# Weight endpoint figures:
#  1. software overhead: model "Nenhum", time-out 0 (no scale traffic);
#     latency and requests/s with 1 and 8 concurrent clients over TCP;
#  2. Filizola simulator on a pseudo-terminal: latency of one weight request
#     against the protocol floor (200 ms pause + frame time on the line);
#  3. resident memory of the serving process at idle and after 10,000 requests.
#
#   bench/web/run-bench.sh [BUILD_DIR]     (default: build beside the sources)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-${BUILD_DIR:-$ROOT/build}}"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$BUILD_DIR" weight_bench scale_simulator >/dev/null
BENCH="$BUILD_DIR/bench/web/weight_bench"
SIMULATOR="$BUILD_DIR/bin/scale_simulator"
WORK="$(mktemp -d /tmp/qb-web-bench-XXXXXX)"

SERVE_PID=""
stop_server() {
  if [[ -n "$SERVE_PID" ]]; then
    exec {SRV[1]}>&-
    wait "$SERVE_PID" 2>/dev/null || true
    SERVE_PID=""
  fi
}
cleanup() {
  stop_server
  if [[ -n "${SIM_PID:-}" ]]; then exec {SIM[1]}>&-; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_server MODEL PORTA TIMEOUT_MS: sets PORT and SERVE_PID
start_server() {
  coproc SRV { exec "$BENCH" serve "$1" "$2" "$3" "$WORK"; }
  SERVE_PID=$SRV_PID
  local line
  read -r -t 10 line <&"${SRV[0]}"
  PORT="${line#PORT }"
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }

# 1 + 3: no scale traffic
start_server Nenhum - 0
"$BENCH" load "$PORT" 1 200 >/dev/null  # warm-up
RSS_IDLE=$(rss_kb "$SERVE_PID")
ONE=$("$BENCH" load "$PORT" 1 2000)
EIGHT=$("$BENCH" load "$PORT" 8 8000)
RSS_AFTER=$(rss_kb "$SERVE_PID")
stop_server

# 2: Filizola on a pseudo-terminal at 9600 baud, 20 readings one after the other
coproc SIM { exec "$SIMULATOR" --model Filizola --weight 1.234 --baud 9600 2>/dev/null; }
read -r -t 10 PTY <&"${SIM[0]}"
start_server Filizola "$PTY" 3000
FIL=$("$BENCH" load "$PORT" 1 20)
stop_server
# Floor: ENQ (1 byte) out, the 200 ms pause, the reply frame STX+5 digits+ETX
# (7 bytes) in; 10 bits a byte at 9600 baud.
FLOOR=$(awk 'BEGIN { printf "%.3f", 200 + (1 + 7) * 10 * 1000 / 9600 }')
FIL_MED=$(field median_ms "$FIL")

printf '\n%-44s %10s %10s %10s\n' "Weight endpoint" "median ms" "p99 ms" "req/s"
printf '%-44s %10s %10s %10s\n' "Nenhum, time-out 0, 1 client (2000 req)" "$(field median_ms "$ONE")" "$(field p99_ms "$ONE")" "$(field rps "$ONE")"
printf '%-44s %10s %10s %10s\n' "Nenhum, time-out 0, 8 clients (8000 req)" "$(field median_ms "$EIGHT")" "$(field p99_ms "$EIGHT")" "$(field rps "$EIGHT")"
printf '%-44s %10s %10s %10s\n' "Filizola simulator, 9600 baud (20 req)" "$FIL_MED" "$(field p99_ms "$FIL")" "$(field rps "$FIL")"
awk -v m="$FIL_MED" -v f="$FLOOR" 'BEGIN { printf "%-44s %10.3f   over floor %.3f ms, ratio %.3f\n", "Filizola protocol floor (200 ms + frames)", f, m - f, m / f }'
printf '%-44s %10s kB\n' "RSS at idle" "$RSS_IDLE"
printf '%-44s %10s kB\n' "RSS after 10,000 requests" "$RSS_AFTER"
for r in "$ONE" "$EIGHT" "$FIL"; do
  if [[ "$(field errors "$r")" != 0 ]]; then echo "some requests failed: $r" >&2; exit 1; fi
done
