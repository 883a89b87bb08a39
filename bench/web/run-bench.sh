#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# What the weight endpoint costs: the program QuembaBalanca itself, side by
# side with minimal Node.js bridges that send the same JSON and headers
# (node_weight_server.js, and node_filizola_bridge.js for a real weighing),
# in one run on this machine.
#
# Repeated QB_BENCH_REPS times (default 3), the program and Node alternating
# within each repetition (the program first in odd ones, Node first in even
# ones), with the program's window in two states under a real X server
# (Xvfb + openbox, Qt's xcb platform):
#   hidden  trayer provides a notification area: the window goes to the tray
#           at start, as at a till;
#   shown   no notification area: the program shows its window at start and
#           keeps it open (what it does on a desktop without one).
# Each repetition, in each state:
#  1. model "Nenhum", time-out 0 (no scale traffic), Connection: close, one
#     connection per request, QB_BENCH_SECONDS each (default 5) with 1 and 8
#     clients: requests/s, p50, p99, and from the server's own accounting
#     CPU (each thread's time on a CPU from /proc/PID/task/*/schedstat, the
#     process's ticks from stat for threads that ended) and context switches
#     (voluntary and involuntary, /proc/PID/task/*/status) per request, for
#     the program thread by thread (named by thread_labels.awk);
#  2. system calls per request with 1 and 8 clients (strace -c -f -p, a
#     separate run of QB_BENCH_STRACE_REQUESTS, default 500);
#  3. a Filizola simulator on a pseudo-terminal at 9600 baud (one simulator
#     for each side), QB_BENCH_WEIGHINGS weighings (default 50) one after
#     the other: CPU (per thread for the program), context switches and, in
#     a second run of QB_BENCH_STRACE_WEIGHINGS (default 20) under strace,
#     system calls per weighing, with p50 and p99 against the driver's
#     200 ms pause (the Node bridge reads at once).
# The tables give the smallest and largest figure over the repetitions and
# the same for the ratio program / Node, taken repetition by repetition.
# Once, window hidden:
#  4. the configuration screen's log off and on, 1 client, back to back;
#  5. resident memory: at idle, after 100,000 requests, and before and after
#     10,000 malformed requests of mixed kinds (must stay within 10 MB).
# The system calls of the last repetition are also listed call by call.
#
#   bench/web/run-bench.sh [BUILD_DIR]     (default: build-web beside the sources)
#
# The program owns port 7473 and ends other copies of itself: the whole run
# happens in private namespaces (network, processes, mounts, with /tmp and
# /dev/shm of its own), so copies and X servers run by others on this machine
# are neither reached nor ended. The program runs with LC_NUMERIC=pt_BR.UTF-8
# (compiled into the run's own folder with localedef) so that it answers
# "1,234" as at a Brazilian till; without localedef it keeps the machine's
# separator and the Node bridge is given the same one.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${1:-${BUILD_DIR:-$ROOT/build-web}}"
BUILD_DIR="$(cd "$BUILD_DIR" 2>/dev/null && pwd || echo "$BUILD_DIR")"

if [[ -z "${QB_BENCH_IN_NAMESPACE:-}" ]]; then
  for tool in Xvfb openbox trayer xprop node curl; do
    command -v "$tool" >/dev/null || { echo "run-bench.sh needs $tool" >&2; exit 1; }
  done
  # shellcheck source=../../scripts/run-demo.sh
  source "$ROOT/scripts/run-demo.sh"
  qb_build "$BUILD_DIR" weight_bench scale_simulator QuembaBalanca
  # shellcheck disable=SC2016 # expanded by the inner shell
  exec unshare -mnpf --mount-proc env QB_BENCH_IN_NAMESPACE=1 bash -c \
    'mount -t tmpfs tmpfs /dev/shm; mount -t tmpfs tmpfs /tmp; ip link set lo up; exec "$0" "$@"' "$0" "$BUILD_DIR"
fi

# shellcheck source=../../scripts/run-demo.sh
source "$ROOT/scripts/run-demo.sh"
HERE="$ROOT/bench/web"
SECONDS_EACH="${QB_BENCH_SECONDS:-5}"
REPS="${QB_BENCH_REPS:-3}"
WEIGHINGS="${QB_BENCH_WEIGHINGS:-50}"
SYSCALL_N="${QB_BENCH_STRACE_REQUESTS:-500}"
STRACE_WEIGHINGS="${QB_BENCH_STRACE_WEIGHINGS:-20}"
BENCH="$BUILD_DIR/bench/web/weight_bench"
SIMULATOR="$BUILD_DIR/bin/scale_simulator"
WORK="$(mktemp -d /tmp/qb-web-bench-XXXXXX)"
RECORDS="$WORK/records.tsv"
HZ="$(getconf CLK_TCK)"
PIDS=()
cleanup() {
  qb_stop_program
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
started_at=$(date +%s)
printf 'Load before the run: %s\n' "$(uptime)"

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
check() { [[ "$(field errors "$1")" == 0 ]] || { echo "some requests failed: $1" >&2; exit 1; }; }
calc() { awk "BEGIN { printf \"%.6g\", $1 }"; }

# ---------------------------------------------------------------- X server
export DISPLAY=:1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
TRAYER_PID=""

# window_state hidden|shown: the notification area the program will find at
# its next start (with one it hides its window in the tray).
window_state() {
  if [[ $1 == hidden && -z "$TRAYER_PID" ]]; then
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
      >"$WORK/trayer.log" 2>&1 &
    TRAYER_PID=$!
    PIDS+=("$TRAYER_PID")
    for _ in $(seq 1 100); do xprop -name panel >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "trayer did not start" >&2; exit 1
  elif [[ $1 == shown && -n "$TRAYER_PID" ]]; then
    kill "$TRAYER_PID"; wait "$TRAYER_PID" 2>/dev/null || true
    TRAYER_PID=""
  fi
}
# The program's window among those the window manager shows.
window_mapped() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$id" WM_NAME 2>/dev/null | grep -q Quemba && return 0
  done
  return 1
}

# ------------------------------------------------------------------ locale
# (LOCPATH for every process of the run, so that this shell finds the locale
# too; the C.UTF-8 the rest uses is built into the C library)
PT_BR=""
mkdir -p "$WORK/locale"
if command -v localedef >/dev/null && localedef -i pt_BR -f UTF-8 "$WORK/locale/pt_BR.UTF-8" 2>/dev/null; then
  PT_BR="$WORK/locale"
  export LOCPATH="$PT_BR"
fi

# stop_program: ends the copy started last and waits until it is gone.
stop_program() {
  local pid="${QB_PROGRAM_PID:-}"
  qb_stop_program
  [[ -n "$pid" ]] || return 0
  for _ in $(seq 1 200); do [[ -d /proc/$pid ]] || return 0; sleep 0.05; done
}

# start_program STATE MODEL PORTA TIMEOUT_S LOG(0|1)
start_program() {
  stop_program
  window_state "$1"
  rm -rf "$WORK/program"
  mkdir -p "$WORK/program"
  qb_write_settings "$WORK/program" "$2" "$3" "$4"
  sed -i "s/^GravaLogsExecucao=.*/GravaLogsExecucao=$5/" "$WORK/program/quembaBalanca.conf"
  if [[ -n "$PT_BR" ]]; then
    LC_NUMERIC=pt_BR.UTF-8 qb_start_program "$BUILD_DIR/bin/QuembaBalanca" "$WORK/program"
  else
    qb_start_program "$BUILD_DIR/bin/QuembaBalanca" "$WORK/program"
  fi
  # the window is shown, if at all, right after the endpoint opens
  local mapped=no tries=40
  [[ $1 == hidden ]] && tries=20
  for _ in $(seq 1 "$tries"); do window_mapped && { mapped=yes; break; }; sleep 0.05; done
  if [[ $1 == shown && $mapped == no ]] || [[ $1 == hidden && $mapped == yes ]]; then
    echo "the program's window is not $1" >&2; exit 1
  fi
}

# snap PID: CPU ticks of the whole process, then each thread's time on a CPU
# in nanoseconds (schedstat; from its ticks where the kernel keeps no
# schedstat) and its context switches (tab-separated, for thread_cost.awk).
cpu_ns() {
  if [[ -r $1/schedstat ]]; then cut -d ' ' -f 1 "$1/schedstat" 2>/dev/null
  else awk -v hz="$HZ" '{printf "%.0f\n", ($14 + $15) * 1e9 / hz}' "$1/stat" 2>/dev/null; fi
}
snap() {
  local t
  printf 'P\t%s\n' "$(awk '{print $14 + $15}' "/proc/$1/stat")"
  for t in /proc/"$1"/task/*; do
    printf 'T\t%s\t%s\t%s\t%s\t%s\n' "${t##*/}" "$(cpu_ns "$t")" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)" \
      "$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)" \
      "$(cat "$t/comm" 2>/dev/null)"
  done | awk -F '\t' 'NF == 6 && $3 != ""'
}
# label_threads PID: names the program's threads while it is idle.
label_threads() {
  local t
  sleep 0.2
  for t in /proc/"$1"/task/*; do
    printf '%s\t%s\t%s\n' "${t##*/}" "$(cat "$t/wchan" 2>/dev/null)" "$(cat "$t/comm" 2>/dev/null)"
  done | awk -v pid="$1" -v own="${QB_PROGRAM_NAME:-QuembaBalanca}" -f "$HERE/thread_labels.awk" >"$WORK/labels.tsv"
}

# rec TABLE ORDER MEASURE FORMAT SIDE VALUE (for the repetition REP)
rec() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$REP" "$6" >>"$RECORDS"; }

# costs TABLE SIDE N CPU_ORDER CPU_MEASURE CPU_SCALE SW_ORDER SW_MEASURE: records
# CPU (seconds * CPU_SCALE / N) and switches per unit from $WORK/s0 to $WORK/s1;
# for the program also thread by thread.
costs() {
  local table=$1 side=$2 n=$3 co=$4 cm=$5 scale=$6 so=$7 sm=$8 labels="$WORK/labels.tsv" cfmt='%.1f'
  [[ $scale == 1e3 ]] && cfmt='%.3f'
  [[ $side == qb ]] || labels=/dev/null
  awk -v hz="$HZ" -f "$HERE/thread_cost.awk" "$labels" "$WORK/s0" "$WORK/s1" >"$WORK/delta.tsv"
  local rank label ns sw inv
  while IFS=$'\t' read -r rank label ns sw inv; do
    local cpu sws invs
    cpu=$(calc "$ns * $scale / 1e9 / $n"); sws=$(calc "$sw / $n"); invs=$(calc "$inv / $n")
    if [[ $rank == total ]]; then
      rec "$table" "$co" "$cm" "$cfmt" "$side" "$cpu"
      rec "$table" "$so" "$sm" '%.2f' "$side" "$sws"
      rec "$table" "$so-+" "of which involuntary" '%.2f' "$side" "$invs"
    elif [[ $side == qb ]]; then
      rec "$table" "$co-$rank" "$label" "$cfmt" "$side" "$cpu"
      rec "$table" "$so-$rank" "$label" '%.2f' "$side" "$sws"
    fi
  done <"$WORK/delta.tsv"
}

# load_run TABLE SIDE PID PORT CLIENTS: a timed run and what it cost.
load_run() {
  local table=$1 side=$2 pid=$3 port=$4 c=$5 out n
  snap "$pid" >"$WORK/s0"
  out=$("$BENCH" load "$port" "$c" "$SECONDS_EACH"); check "$out"
  snap "$pid" >"$WORK/s1"
  n=$(field requests "$out")
  rec "$table" "0${c}a" "requests/s, $c client(s)" '%.0f' "$side" "$(field rps "$out")"
  rec "$table" "0${c}b" "p50 at $c client(s) (ms)" '%.3f' "$side" "$(field p50_ms "$out")"
  rec "$table" "0${c}c" "p99 at $c client(s) (ms)" '%.3f' "$side" "$(field p99_ms "$out")"
  if [[ $c == 1 ]]; then
    costs "$table" "$side" "$n" 10 "CPU per request, 1 client (µs)" 1e6 14 "context switches per request, 1 client"
  else
    costs "$table" "$side" "$n" 11 "CPU per request, 8 clients (µs)" 1e6 15 "context switches per request, 8 clients"
  fi
  [[ $side == qb ]] && LAST_QB_LOAD="$out"
  return 0
}

# traced PID NAME CMD...: system calls of PID (all its threads) while CMD
# runs; the table per call is kept in $WORK/strace-NAME.txt. Prints the total.
traced() {
  local pid=$1 name=$2 tracer
  shift 2
  strace -f -c -p "$pid" -o "$WORK/strace-$name.txt" 2>/dev/null &
  tracer=$!
  sleep 0.5
  "$@" >"$WORK/traced.out"
  kill -INT "$tracer"; wait "$tracer" 2>/dev/null || true
  check "$(cat "$WORK/traced.out")"
  awk '/ total$/ {print $4}' "$WORK/strace-$name.txt"
}

# weigh_run TABLE STATE SIDE PID PORT: WEIGHINGS weighings one after the
# other, then STRACE_WEIGHINGS under strace.
weigh_run() {
  local table=$1 state=$2 side=$3 pid=$4 port=$5 out calls
  snap "$pid" >"$WORK/s0"
  out=$("$BENCH" count "$port" 1 "$WEIGHINGS"); check "$out"
  snap "$pid" >"$WORK/s1"
  costs "$table" "$side" "$WEIGHINGS" 20 "CPU per Filizola weighing (ms)" 1e3 22 "context switches per weighing"
  rec "$table" 23 "Filizola p50 (ms)" '%.1f' "$side" "$(field p50_ms "$out")"
  rec "$table" 24 "Filizola p99 (ms)" '%.1f' "$side" "$(field p99_ms "$out")"
  if command -v strace >/dev/null; then
    calls=$(traced "$pid" "$state-$side-filizola" "$BENCH" count "$port" 1 "$STRACE_WEIGHINGS")
    rec "$table" 21 "system calls per weighing" '%.1f' "$side" "$(calc "$calls / $STRACE_WEIGHINGS")"
  fi
}

# ------------------------------------------------------------- Node side
start_node() {  # NAME SCRIPT ARGS... -> sets STARTED_PID and STARTED_PORT
  local name=$1 line="" out="$WORK/node-$1.out"
  shift
  node "$@" >"$out" 2>"$WORK/node-$name.err" &
  PIDS+=($!)
  STARTED_PID=$!
  for _ in $(seq 1 200); do line="$(head -n 1 "$out")"; [[ $line == PORT* ]] && break; sleep 0.05; done
  [[ $line == PORT* ]] || { echo "node $* did not start" >&2; cat "$WORK/node-$name.err" >&2; exit 1; }
  STARTED_PORT="${line#PORT }"
}

# One simulator for each side, for the whole run.
start_simulator() {  # NAME -> sets STARTED_PTY
  local name=$1 pty=""
  mkfifo "$WORK/sim-$name.in"
  "$SIMULATOR" --model Filizola --weight 1.234 --baud 9600 <"$WORK/sim-$name.in" >"$WORK/sim-$name.out" 2>/dev/null &
  PIDS+=($!)
  exec {fd}>"$WORK/sim-$name.in"
  SIM_FDS+=("$fd")
  for _ in $(seq 1 100); do pty="$(head -n 1 "$WORK/sim-$name.out")"; [[ -n "$pty" ]] && break; sleep 0.05; done
  [[ -n "$pty" ]] || { echo "scale simulator did not start" >&2; exit 1; }
  STARTED_PTY="$pty"
}
SIM_FDS=()
start_simulator qb; PTY_QB="$STARTED_PTY"
start_simulator node; PTY_NODE="$STARTED_PTY"

# The program with model Nenhum answers no weight: the Node bridge sends the same body.
start_program hidden Nenhum "" 0 0
BODY="$(curl -s http://127.0.0.1:7473/request-weight)"
start_node web "$HERE/node_weight_server.js" 0 "$BODY"
NODE_WEB_PID=$STARTED_PID NODE_WEB_PORT=$STARTED_PORT
[[ "$(curl -s "http://127.0.0.1:$NODE_WEB_PORT/request-weight")" == "$BODY" ]] || { echo "node bridge not answering" >&2; exit 1; }

# The Filizola bridge formats the weight with the program's separator.
start_program hidden Filizola "$PTY_QB" 3 0
FILIZOLA_BODY="$(curl -s http://127.0.0.1:7473/request-weight)"
DECIMAL="${FILIZOLA_BODY//[^,.]/}"
start_node filizola "$HERE/node_filizola_bridge.js" "$PTY_NODE" 0 3000 "${DECIMAL:-,}"
NODE_FZ_PID=$STARTED_PID NODE_FZ_PORT=$STARTED_PORT
NODE_FILIZOLA_BODY="$(curl -s "http://127.0.0.1:$NODE_FZ_PORT/request-weight")"
[[ "$NODE_FILIZOLA_BODY" == "$FILIZOLA_BODY" && "$FILIZOLA_BODY" == '{"peso":"1'?'234"}' ]] || {
  echo "Filizola answers differ: program $FILIZOLA_BODY, Node $NODE_FILIZOLA_BODY" >&2; exit 1; }
printf 'Answers: model Nenhum %s; Filizola simulator at 1.234 kg %s (program and Node alike)\n' "$BODY" "$FILIZOLA_BODY"

declare -A TITLE=(
  [hidden]="1 Window hidden (in the tray of trayer), Xvfb + openbox"
  [shown]="2 Window shown (no notification area), Xvfb + openbox"
)
for ((REP = 1; REP <= REPS; REP++)); do
  printf 'repetition %s of %s ...\n' "$REP" "$REPS" >&2
  if ((REP % 2)); then sides=(qb node); else sides=(node qb); fi
  for state in hidden shown; do
    table="${TITLE[$state]}"
    start_program "$state" Nenhum "" 0 0
    "$BENCH" count 7473 1 2000 >/dev/null
    "$BENCH" count "$NODE_WEB_PORT" 1 2000 >/dev/null
    label_threads "$QB_PROGRAM_PID"
    for clients in 1 8; do
      for side in "${sides[@]}"; do
        if [[ $side == qb ]]; then load_run "$table" qb "$QB_PROGRAM_PID" 7473 "$clients"
        else load_run "$table" node "$NODE_WEB_PID" "$NODE_WEB_PORT" "$clients"; fi
      done
    done
    rec "$table" 30 "RSS after the timed runs (MB)" '%.1f' qb "$(calc "$(rss_kb "$QB_PROGRAM_PID") / 1024")"
    rec "$table" 30 "RSS after the timed runs (MB)" '%.1f' node "$(calc "$(rss_kb "$NODE_WEB_PID") / 1024")"
    if command -v strace >/dev/null; then
      for clients in 1 8; do
        for side in "${sides[@]}"; do
          if [[ $side == qb ]]; then pid=$QB_PROGRAM_PID port=7473; else pid=$NODE_WEB_PID port=$NODE_WEB_PORT; fi
          calls=$(traced "$pid" "$state-$side-$clients" "$BENCH" count "$port" "$clients" "$SYSCALL_N")
          rec "$table" "1$((clients == 1 ? 2 : 3))" "system calls per request, $clients client(s)" '%.1f' "$side" \
            "$(calc "$calls / $SYSCALL_N")"
        done
      done
    fi

    start_program "$state" Filizola "$PTY_QB" 3 0
    "$BENCH" count 7473 1 2 >/dev/null
    label_threads "$QB_PROGRAM_PID"
    for side in "${sides[@]}"; do
      if [[ $side == qb ]]; then weigh_run "$table" "$state" qb "$QB_PROGRAM_PID" 7473
      else weigh_run "$table" "$state" node "$NODE_FZ_PID" "$NODE_FZ_PORT"; fi
    done
  done
done

# ------------------------------------------------- log, memory (window hidden)
start_program hidden Nenhum "" 0 0
"$BENCH" count 7473 1 2000 >/dev/null
"$BENCH" count 7473 8 2000 >/dev/null
RSS_IDLE=$(rss_kb "$QB_PROGRAM_PID")
REP=1
label_threads "$QB_PROGRAM_PID"
load_run "3 log" qb "$QB_PROGRAM_PID" 7473 1
LOG_OFF="$LAST_QB_LOAD"
LOG_OFF_CPU=$(awk -F '\t' '$1 == "3 log" && $2 == "10" {v = $7} END {print v}' "$RECORDS")
"$BENCH" count 7473 8 100000 >/dev/null
RSS_100K=$(rss_kb "$QB_PROGRAM_PID")
MALFORMED=$("$BENCH" malformed 7473 10000)
check "$MALFORMED"
sleep 1  # lingering connections close
RSS_MALFORMED=$(rss_kb "$QB_PROGRAM_PID")

start_program hidden Nenhum "" 0 1
"$BENCH" count 7473 1 2000 >/dev/null
label_threads "$QB_PROGRAM_PID"
load_run "3 log" qb "$QB_PROGRAM_PID" 7473 1
LOG_ON="$LAST_QB_LOAD"
LOG_ON_CPU=$(awk -F '\t' '$1 == "3 log" && $2 == "10" {v = $7} END {print v}' "$RECORDS")
stop_program

# ------------------------------------------------------------------ report
printf '\nModel Nenhum: time-out 0, Connection: close, one connection per request, %s s per timed run;\n' "$SECONDS_EACH"
printf 'system calls from separate runs of %s requests under strace; Filizola: %s weighings each, 9600 baud\n' \
  "$SYSCALL_N" "$WEIGHINGS"
printf '(system calls: %s more under strace).\n' "$STRACE_WEIGHINGS"
printf 'Smallest–largest over %s repetitions; ratio program / Node per repetition. Per-thread rows: the program.\n' "$REPS"
grep -v '^3 log' "$RECORDS" | LC_ALL=C sort -t $'\t' -s -k1,1 -k2,2 | awk -f "$HERE/cost_table.awk"
printf '  (Filizola floor for the program: the driver'"'"'s pause, 200 ms; the Node bridge reads at once.)\n'

row() { printf '%-34s %10s %10s %10s\n' "$1" "$(field rps "$2")" "$(field p50_ms "$2")" "$(field p99_ms "$2")"; }
ratio() { awk -v a="$(field rps "$1")" -v b="$(field rps "$2")" 'BEGIN { printf "%.2f", a / b }'; }
printf '\n%-34s %10s %10s %10s\n' "Log of the screen (window hidden)" "req/s" "p50 ms" "p99 ms"
row "off (1 client)" "$LOG_OFF"
row "on (1 client)" "$LOG_ON"
printf '%-34s %10s\n' "  ratio on / off" "$(ratio "$LOG_ON" "$LOG_OFF")"
printf '%-34s %10.1f us CPU per request (off: %.1f)\n' "  on, cost" "$LOG_ON_CPU" "$LOG_OFF_CPU"

printf '\n%-52s %8s kB\n' "Program RSS at idle (after 4,000 warm-up requests)" "$RSS_IDLE"
printf '%-52s %8s kB\n' "  after a timed run and 100,000 more requests" "$RSS_100K"
printf '%-52s %8s kB   (%s)\n' "  after 10,000 malformed requests" "$RSS_MALFORMED" "$MALFORMED"
GROWTH=$((RSS_MALFORMED - RSS_100K))
printf '%-52s %8s kB   %s\n' "  growth from the malformed requests" "$GROWTH" \
  "$([[ $GROWTH -le 10240 ]] && echo "within 10 MB" || echo "OVER 10 MB")"

# per_call FILE N -> "name calls-per-unit" for each call
per_call() {
  [[ -f "$1" ]] || return 0
  awk -v n="$2" '$1 ~ /^[0-9.]+$/ && $NF != "total" { printf "%s\t%.2f\n", $NF, $4 / n }' "$1"
}
# side_by_side N FILE... : one column per file, calls most frequent first
side_by_side() {
  local n=$1 i=0 f
  shift
  for f in "$@"; do per_call "$f" "$n" | sed "s/^/$i\t/"; i=$((i + 1)); done |
    awk -F '\t' -v cols="$#" '
      { v[$2, $1] = $3; if (!($2 in seen)) { seen[$2] = 1; names[++n] = $2 } ; if ($1 == 0) first[$2] = $3 }
      END {
        for (i = 1; i <= n; i++) {
          printf "    %-18s", names[i]
          for (c = 0; c < cols; c++) printf " %9s", ((names[i], c) in v) ? v[names[i], c] : "-"
          printf "\t%s\n", first[names[i]] + 0
        }
      }' | sort -t $'\t' -k2,2 -rn | cut -f1
}
if command -v strace >/dev/null; then
  for clients in 1 8; do
    printf '\nSystem calls per request, %s client(s), by call (repetition %s)\n' "$clients" "$REPS"
    printf '    %-18s %9s %9s %9s\n' "" "hidden" "shown" "Node"
    side_by_side "$SYSCALL_N" "$WORK/strace-hidden-qb-$clients.txt" "$WORK/strace-shown-qb-$clients.txt" \
      "$WORK/strace-hidden-node-$clients.txt"
  done
  printf '\nSystem calls per Filizola weighing, by call (repetition %s)\n' "$REPS"
  printf '    %-18s %9s %9s %9s\n' "" "hidden" "shown" "Node"
  side_by_side "$STRACE_WEIGHINGS" "$WORK/strace-hidden-qb-filizola.txt" "$WORK/strace-shown-qb-filizola.txt" \
    "$WORK/strace-hidden-node-filizola.txt"
fi

for fd in "${SIM_FDS[@]}"; do exec {fd}>&-; done
printf '\nRun time %s s. Load after the run: %s\n' "$(($(date +%s) - started_at))" "$(uptime)"
[[ $GROWTH -le 10240 ]]
