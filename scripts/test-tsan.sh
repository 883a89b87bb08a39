#!/usr/bin/env bash
# ThreadSanitizer pass over the code that runs on several threads: the window,
# endpoint and scale tests, then the whole program under 32 concurrent weight
# requests ended by SIGTERM. Fails on any report. Qt's libraries are not
# instrumented: only what they call is ignored (tests/tsan.supp), never a race
# in the program's own code.
#
#   scripts/test-tsan.sh
#
# Build folder: $QB_TSAN_BUILD_DIR, or build-tsan beside the sources.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QB_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
JOBS="${QB_JOBS:-$(nproc)}"
REPORTS="$BUILD/tsan-reports"
TARGETS=(qb_ui_tests qb_ui_program_tests web_tests web_scale_path_tests scale_tests scale_pty_tests
         QuembaBalanca scale_simulator)

flags=-fsanitize=thread
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# Every process writes its reports to a file of its own; the run fails on any.
export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp log_path=$REPORTS/tsan second_deadlock_stack=1 halt_on_error=0"

failed=0
rm -f "/dev/shm/sem.Quemba - Balanca" "/dev/shm/sem.Quemba - Balanca.$(id -u)"
# The browser tests drive a Chromium, which gains nothing from the checker;
# the tray's on-screen test is about where X draws a balloon, on one thread.
ctest --test-dir "$BUILD" -L '^(ui|web|scale)$' -E 'Browser|TrayOnScreen' -j "$JOBS" --timeout 300 --output-on-failure || failed=1

# The whole program, headless, with a simulated scale: 32 requests at once.
work=$(mktemp -d)
sim_pid=""
prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill -KILL "$prog_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/sim-in"
"$BUILD/bin/scale_simulator" --model Filizola --weight 1.234 <"$work/sim-in" >"$work/sim-out" 2>/dev/null &
sim_pid=$!
exec 7>"$work/sim-in"  # keeps the simulator's input open
for _ in $(seq 100); do [ -s "$work/sim-out" ] && break; sleep 0.1; done
scale_port=$(head -n1 "$work/sim-out")
cp "$BUILD/bin/QuembaBalanca" "$work/"
printf '[Config]\nGravaLogsExecucao=1\nDataUltimaAtualizacao=%s\n[Balanca]\nModeloBalanca=Filizola\nPortaSerialBalanca=%s\nTimeOutBalanca=3\n' \
  "$(LC_ALL=C date '+%d/%m/%Y %H:%M:%S')" "$scale_port" >"$work/quembaBalanca.conf"
# exec: the job's id is the program's own, for the SIGTERM below
(cd "$work" && exec env QT_QPA_PLATFORM=offscreen LC_ALL=C QB_READY_MARKER=1 ./QuembaBalanca >"$work/out" 2>"$work/err") &
prog_pid=$!
for _ in $(seq 600); do grep -q QB-READY "$work/out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q QB-READY "$work/out"; then
  echo "tsan: the program did not start"; cat "$work/err"; failed=1
else
  clients=()
  for i in $(seq 32); do
    curl -s --max-time 120 "http://127.0.0.1:7473/request-weight" >"$work/reply.$i" &
    clients+=($!)
  done
  wait "${clients[@]}" || true
  # one is weighed at a time and at most 8 wait: the others are answered -9
  # at once; every one of the 32 gets an answer
  answered=$(grep -l '{"peso":' "$work"/reply.* | wc -l)
  weighed=$(grep -l '{"peso":"1.234"}' "$work"/reply.* | wc -l)
  echo "tsan: whole program answered $answered of 32 concurrent requests, $weighed of them with the weight"
  [ "$answered" -eq 32 ] && [ "$weighed" -ge 9 ] || failed=1
  kill -TERM "$prog_pid"
  status=0
  wait "$prog_pid" || status=$?
  prog_pid=""
  echo "tsan: the program ended with $status after SIGTERM"
  [ "$status" -eq 0 ] || failed=1
fi

if compgen -G "$REPORTS/tsan.*" >/dev/null; then
  echo "tsan: reports found:"
  cat "$REPORTS"/tsan.*
  failed=1
fi
exit $failed
