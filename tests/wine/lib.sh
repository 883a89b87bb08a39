# Shared steps of the Windows program tests under Wine; sourced by
# run-program-tests.sh. Every wait has a deadline; every failure ends the run
# with a message (fail).

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok   $*"; }

# Linux path -> the path a Windows program sees (Wine's Z: drive).
winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.2 s.
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# The day's log file of a program folder (Logs/Log_yyyymmdd.txt, local date).
log_file() { echo "$1/Logs/Log_$(date +%Y%m%d).txt"; }
log_has() { LC_ALL=C grep -aEq "$2" "$(log_file "$1")" 2>/dev/null; }
log_count() {
  local n
  n=$(LC_ALL=C grep -aEc "$2" "$(log_file "$1")" 2>/dev/null) || true
  echo "${n:-0}"
}
log_count_at_least() { [ "$(log_count "$1" "$2")" -ge "$3" ]; }
# Waits until the program folder's log holds a line matching the pattern.
wait_log() {
  wait_for "$3" "log line $2" log_has "$1" "$2" || {
    echo "--- log of $1:" >&2; cat "$(log_file "$1")" >&2 2>/dev/null || true
    fail "no log line /$2/ within $3 s"
  }
}
START_LINE='QuembaBalanca Iniciado - Vers.{1,3}o: '

# program_folder DEST [EXE]: a program folder of its own with the program
# (the shipped one by default) and its runtime.
program_folder() {
  local dest=$1 exe=${2:-$BIN/QuembaBalanca.exe}
  rm -rf "$dest"; mkdir -p "$dest"
  cp -r "$BIN"/*.dll "$BIN"/platforms "$BIN"/styles "$dest/"
  cp "$exe" "$dest/QuembaBalanca.exe"
}

# write_settings FOLDER LINES...: the settings file, lines joined with CR LF.
write_settings() {
  local dest=$1
  shift
  printf '%s\r\n' "$@" >"$dest/quembaBalanca.conf"
}
SCALE_SETTINGS=("[Balanca]" "ModeloBalanca=Filizola" "PortaSerialBalanca=COM5" "TimeOutBalanca=6")

# start_program EXE [ARG]: starts it in the background; PROGRAM_PID is the
# process of the Windows program (Wine's loader becomes it).
start_program() {
  wine "$@" </dev/null >>"$RUN/program.out" 2>&1 &
  PROGRAM_PID=$!
  STARTED_PIDS+=("$PROGRAM_PID")
}
# A terminated child stays a zombie until reaped: it counts as ended.
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
ended() { ! alive "$1"; }
stop_program() {
  if alive "$1"; then kill "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
}

# The local HTTPS server of tests/update, on a port of its own; routes are
# rewritten with set_routes.
start_https_server() {
  HTTPS_STATE=$RUN/https
  mkdir -p "$HTTPS_STATE"
  echo '{}' >"$HTTPS_STATE/routes.json"
  python3 "$ROOT/tests/update/https_test_server.py" "$HTTPS_STATE" "$PKI/server.pem" "$PKI/server.key" \
    >"$RUN/https.out" 2>&1 &
  STARTED_PIDS+=("$!")
  wait_for 10 "HTTPS server" test -s "$HTTPS_STATE/port" || fail "the HTTPS test server did not start"
  HTTPS_PORT=$(cat "$HTTPS_STATE/port")
}
set_routes() { printf '%s\n' "$1" >"$HTTPS_STATE/routes.json"; }
requests_have() { grep -q "$1" "$HTTPS_STATE/requests.jsonl" 2>/dev/null; }

# A deployment file for the test programs: the test CA, the test signer.
write_deploy_file() {
  cat >"$1" <<EOF
[Deploy]
ApiToken=WINETESTTOKEN00000000000000000000000000000000000000000000000000
PendoKey=00000000-0000-0000-0000-000000000000.us
AnalyticsHost=localhost:$HTTPS_PORT
SignerSha256=$(cat "$PKI/signer.sha256")
TestCaFile=$(winpath "$PKI/ca.pem")
EOF
}
