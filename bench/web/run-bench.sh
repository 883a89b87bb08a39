#!/usr/bin/env bash
# Weight endpoint figures for the program QuembaBalanca itself, side by side
# with a minimal Node.js bridge (node_weight_server.js) that sends the same
# JSON and headers, in one run on this machine:
#  1. model "Nenhum", time-out 0 (no scale traffic), Connection: close, one
#     connection per request: requests/s, p50 and p99 with 1 and 8 clients,
#     QB_BENCH_SECONDS each (default 10);
#  2. the same at 1 client with the configuration screen's log switched on;
#  3. resident memory: at idle, after 100,000 requests, and before and after
#     10,000 malformed requests of mixed kinds (must stay within 10 MB);
#  4. one Filizola simulator reading at 9600 baud against its 200 ms pause;
#  5. CPU, context switches and system calls per request (strace -c -f), the
#     system calls also call by call, for the program and the bridge.
#
#   bench/web/run-bench.sh [BUILD_DIR]     (default: build-web beside the sources)
#
# The program owns port 7473 and ends other copies of itself: the whole run
# happens in private namespaces (network, processes, mounts), so copies run by
# others on this machine are neither reached nor ended.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-${BUILD_DIR:-$ROOT/build-web}}"
BUILD_DIR="$(cd "$BUILD_DIR" 2>/dev/null && pwd || echo "$BUILD_DIR")"

if [[ -z "${QB_BENCH_IN_NAMESPACE:-}" ]]; then
  # shellcheck source=../../scripts/run-demo.sh
  source "$ROOT/scripts/run-demo.sh"
  qb_build "$BUILD_DIR" weight_bench scale_simulator QuembaBalanca
  exec unshare -mnpf --mount-proc env QB_BENCH_IN_NAMESPACE=1 bash -c \
    'mount -t tmpfs tmpfs /dev/shm; ip link set lo up; exec "$0" "$@"' "$0" "$BUILD_DIR"
fi

# shellcheck source=../../scripts/run-demo.sh
source "$ROOT/scripts/run-demo.sh"
SECONDS_EACH="${QB_BENCH_SECONDS:-10}"
BENCH="$BUILD_DIR/bench/web/weight_bench"
SIMULATOR="$BUILD_DIR/bin/scale_simulator"
WORK="$(mktemp -d /tmp/qb-web-bench-XXXXXX)"
NODE_PID=""
SIM_PID=""
cleanup() {
  qb_stop_program
  [[ -n "$NODE_PID" ]] && kill "$NODE_PID" 2>/dev/null && wait "$NODE_PID" 2>/dev/null
  [[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
check() { [[ "$(field errors "$1")" == 0 ]] || { echo "some requests failed: $1" >&2; exit 1; }; }

# start_program MODEL PORTA TIMEOUT_S LOG(0|1)
start_program() {
  qb_stop_program
  rm -rf "$WORK/program"
  mkdir -p "$WORK/program"
  qb_write_settings "$WORK/program" "$1" "$2" "$3"
  sed -i "s/^GravaLogsExecucao=.*/GravaLogsExecucao=$4/" "$WORK/program/quembaBalanca.conf"
  qb_start_program "$BUILD_DIR/bin/QuembaBalanca" "$WORK/program"
}

# The program with model Nenhum answers no weight: the Node bridge sends the same body.
start_program Nenhum "" 0 0
BODY="$(curl -s http://127.0.0.1:7473/request-weight)"
coproc NODE { exec node "$ROOT/bench/web/node_weight_server.js" 0 "$BODY"; }
NODE_PID=$NODE_PID
read -r -t 10 line <&"${NODE[0]}"
NODE_PORT="${line#PORT }"
[[ "$(curl -s "http://127.0.0.1:$NODE_PORT/request-weight")" == "$BODY" ]] || { echo "node bridge not answering" >&2; exit 1; }

"$BENCH" count 7473 1 2000 >/dev/null
"$BENCH" count "$NODE_PORT" 1 2000 >/dev/null
RSS_IDLE=$(rss_kb "$QB_PROGRAM_PID")

declare -A R
for clients in 1 8; do
  R[qb$clients]=$("$BENCH" load 7473 "$clients" "$SECONDS_EACH"); check "${R[qb$clients]}"
  R[node$clients]=$("$BENCH" load "$NODE_PORT" "$clients" "$SECONDS_EACH"); check "${R[node$clients]}"
done

row() { printf '%-34s %10s %10s %10s\n' "$1" "$(field rps "$2")" "$(field p50_ms "$2")" "$(field p99_ms "$2")"; }
ratio() { awk -v a="$(field rps "$1")" -v b="$(field rps "$2")" 'BEGIN { printf "%.2f", a / b }'; }
printf '\nModel Nenhum, time-out 0, Connection: close, %s s each (body %s)\n' "$SECONDS_EACH" "$BODY"
printf '%-34s %10s %10s %10s\n' "" "req/s" "p50 ms" "p99 ms"
for clients in 1 8; do
  row "QuembaBalanca, $clients client(s)" "${R[qb$clients]}"
  row "Node.js http bridge, $clients client(s)" "${R[node$clients]}"
  printf '%-34s %10s\n' "  ratio program / Node" "$(ratio "${R[qb$clients]}" "${R[node$clients]}")"
done

# What each request costs the serving process, from its own accounting:
# CPU (user + system, all threads), context switches (all threads) and, in a
# separate run under strace, system calls.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s}'; }
# cost PID PORT CLIENTS REQUESTS -> "cpu_us=.. switches=.."
cost() {
  local t0 c0 t1 c1 hz
  hz=$(getconf CLK_TCK)
  t0=$(cpu_ticks "$1"); c0=$(switches "$1")
  "$BENCH" count "$2" "$3" "$4" >/dev/null
  t1=$(cpu_ticks "$1"); c1=$(switches "$1")
  awk -v t="$((t1 - t0))" -v c="$((c1 - c0))" -v n="$4" -v hz="$hz" \
    'BEGIN { printf "cpu_us=%.1f switches=%.2f", t * 1e6 / hz / n, c / n }'
}
# syscalls PID PORT REQUESTS -> system calls per request (one client); the
# table per call is kept in $WORK/strace-PID.txt
syscalls() {
  command -v strace >/dev/null || { echo "n/a"; return; }
  strace -f -c -p "$1" -o "$WORK/strace-$1.txt" 2>/dev/null &
  local tracer=$!
  sleep 0.5
  "$BENCH" count "$2" 1 "$3" >/dev/null
  kill -INT "$tracer"; wait "$tracer" 2>/dev/null || true
  awk -v n="$3" '/ total$/ {printf "%.1f", $4 / n}' "$WORK/strace-$1.txt"
}
# per_call PID REQUESTS -> "name calls/request" for each call, most first
per_call() {
  [[ -f "$WORK/strace-$1.txt" ]] || return 0
  awk -v n="$2" '$1 ~ /^[0-9.]+$/ && $NF != "total" { printf "    %-18s %6.2f\n", $NF, $4 / n }' \
    "$WORK/strace-$1.txt" | sort -k2 -rn
}
COST_N="${QB_BENCH_COST_REQUESTS:-20000}"
SYSCALL_N=2000
printf '\nCost per request (%s requests each; CPU and switches of the serving process)\n' "$COST_N"
printf '%-34s %10s %10s %10s\n' "" "CPU us" "switches" "syscalls"
for clients in 1 8; do
  QC=$(cost "$QB_PROGRAM_PID" 7473 "$clients" "$COST_N")
  NC=$(cost "$NODE_PID" "$NODE_PORT" "$clients" "$COST_N")
  QS="-"; NS="-"
  if [[ $clients == 1 ]]; then QS=$(syscalls "$QB_PROGRAM_PID" 7473 "$SYSCALL_N"); NS=$(syscalls "$NODE_PID" "$NODE_PORT" "$SYSCALL_N"); fi
  printf '%-34s %10s %10s %10s\n' "QuembaBalanca, $clients client(s)" "$(field cpu_us "$QC")" "$(field switches "$QC")" "$QS"
  printf '%-34s %10s %10s %10s\n' "Node.js http bridge, $clients client(s)" "$(field cpu_us "$NC")" "$(field switches "$NC")" "$NS"
done
printf '\nSystem calls per request, 1 client, by call\n  QuembaBalanca:\n'
per_call "$QB_PROGRAM_PID" "$SYSCALL_N"
printf '  Node.js http bridge:\n'
per_call "$NODE_PID" "$SYSCALL_N"

# 100,000 requests, then the malformed ones.
"$BENCH" count 7473 8 100000 >/dev/null
RSS_100K=$(rss_kb "$QB_PROGRAM_PID")
MALFORMED=$("$BENCH" malformed 7473 10000)
check "$MALFORMED"
sleep 1  # lingering connections close
RSS_MALFORMED=$(rss_kb "$QB_PROGRAM_PID")

# The configuration screen's log switched on.
start_program Nenhum "" 0 1
"$BENCH" count 7473 1 2000 >/dev/null
LOG_ON=$("$BENCH" load 7473 1 "$SECONDS_EACH"); check "$LOG_ON"
printf '\n%-34s %10s %10s %10s\n' "Log of the screen" "req/s" "p50 ms" "p99 ms"
row "off (1 client, from above)" "${R[qb1]}"
row "on (1 client)" "$LOG_ON"
printf '%-34s %10s\n' "  ratio on / off" "$(ratio "$LOG_ON" "${R[qb1]}")"
LOG_COST=$(cost "$QB_PROGRAM_PID" 7473 1 "$COST_N")
printf '%-34s %10s us CPU, %s switches per request\n' "  on, cost" "$(field cpu_us "$LOG_COST")" "$(field switches "$LOG_COST")"

printf '\n%-52s %8s kB\n' "Program RSS at idle (after 4,000 warm-up requests)" "$RSS_IDLE"
printf '%-52s %8s kB\n' "  after the timed runs and 100,000 more requests" "$RSS_100K"
printf '%-52s %8s kB   (%s)\n' "  after 10,000 malformed requests" "$RSS_MALFORMED" "$MALFORMED"
GROWTH=$((RSS_MALFORMED - RSS_100K))
printf '%-52s %8s kB   %s\n' "  growth from the malformed requests" "$GROWTH" \
  "$([[ $GROWTH -le 10240 ]] && echo "within 10 MB" || echo "OVER 10 MB")"

# One real reading: the Filizola simulator on a pseudo-terminal.
mkfifo "$WORK/sim.in"
"$SIMULATOR" --model Filizola --weight 1.234 --baud 9600 <"$WORK/sim.in" >"$WORK/sim.out" 2>/dev/null &
SIM_PID=$!
exec {SIM_IN}>"$WORK/sim.in"
for _ in $(seq 1 100); do PTY="$(head -n 1 "$WORK/sim.out")"; [[ -n "$PTY" ]] && break; sleep 0.05; done
start_program Filizola "$PTY" 3 0
FILIZOLA=$("$BENCH" count 7473 1 20); check "$FILIZOLA"
printf '\n%-34s %10s %10s %10s\n' "Filizola simulator, 9600 baud" "req/s" "p50 ms" "p99 ms"
row "1 client, 20 requests" "$FILIZOLA"
printf '%-34s %10s\n' "  floor: the driver's pause" "200.000"
exec {SIM_IN}>&-
[[ $GROWTH -le 10240 ]]
