# 5. The self-update end to end: version A installed by its installer; the
# local HTTPS server announces version B and serves B's signed installer; A
# downloads and verifies it and starts it with "/silent"; B's installer ends A,
# replaces it and starts B, whose start line shows B's version. Then an
# unsigned and an altered installer: refused, and A keeps running.

installer_for() {  # VARIANT VERSION OUT [sign]
  local sign=()
  [ "${4:-}" = sign ] && sign=(--sign-cert "$PKI/signer-chain.pem" --sign-key "$PKI/signer.key")
  QB_SIGN_TEST_ONLY=1 "$ROOT/installer/windows/make-installer.sh" --exe "$PROGRAMS/$1/QuembaBalanca.exe" --qt "$(cat "$BUILD/qt-prefix.txt")" \
    --version "$2" --deploy "$RUN/installers/quembaBalanca.deploy" --out "$3" "${sign[@]}"
}

# Runs an installer as the user would, and waits for it to end.
run_installer() { timeout 120 wine "$1" /silent </dev/null >/dev/null 2>&1 || fail "installer $1 failed"; }

announce() {  # INSTALLER_FILE: the vendor API offers version B, served from that file
  set_routes "{
    \"/v1/stores/1234/sync-update\": {\"status\": 200,
      \"body\": \"{\\\"update_available\\\": true, \\\"update_url\\\": \\\"https://localhost:$HTTPS_PORT/versions/$VERSION_B/\\\"}\"},
    \"/versions/$VERSION_B/QuembaBalanca_Setup.exe\": {\"status\": 200, \"body_file\": \"$1\"}}"
}

# Points the installed program at the test server, starts a copy that reads
# those settings (it ends the running one the orderly way), then hands it the
# link that forces the update check, as a POS page or the Run box would.
# PROGRAM_PID is that copy.
start_with_update_check() {
  write_settings "$INSTDIR" "[Integracao]" "UrlWebService=https://localhost:$HTTPS_PORT/v1" \
    "[Config]" "IdStore=1234" "GravaLogsExecucao=1" "[Balanca]" "TimeOutBalanca=6"
  local before copy
  before=$(log_count "$INSTDIR" "$START_LINE")
  start_program "$INSTDIR/QuembaBalanca.exe"
  copy=$PROGRAM_PID
  wait_for 90 "the copy with the new settings" log_count_at_least "$INSTDIR" "$START_LINE" $((before + 1)) ||
    fail "the program did not start again"
  start_program "$INSTDIR/QuembaBalanca.exe" "quembaBalanca:LXU="
  wait_for 60 "the link handed over" ended "$PROGRAM_PID" || fail "the link's start did not end"
  PROGRAM_PID=$copy
}

start_lines_of() { log_count "$INSTDIR" "${START_LINE}${1//./\\.}\."; }
more_start_lines() { [ "$(start_lines_of "$1")" -gt "$2" ]; }

check_first_install() {
  [ -f "$INSTDIR/QuembaBalanca.exe" ] && [ -f "$INSTDIR/platforms/qwindows.dll" ] || fail "program not installed"
  grep -aq '^TimeOutBalanca=6' "$INSTDIR/quembaBalanca.conf" || fail "no starting settings file"
  cmp -s "$INSTDIR/quembaBalanca.deploy" "$RUN/installers/quembaBalanca.deploy" || fail "deployment file not written"
  ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/QuembaBalanca.lnk >/dev/null ||
    fail "no Start-menu entry"
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v QuembaBalanca 2>/dev/null |
    grep -q 'QuembaBalanca.exe' || fail "no start at log-on"
  osslsigncode verify -CAfile "$PKI/ca.pem" -in "$INSTDIR/Uninstall.exe" >/dev/null || fail "uninstaller not signed"
  pass "first install: program, starting settings, deployment file, Start menu, log-on start, signed uninstaller"
}

update_to_b() {
  announce "$RUN/installers/B_signed.exe"
  start_with_update_check
  local a=$PROGRAM_PID
  wait_log "$INSTDIR" "${START_LINE}${VERSION_B//./\\.}\." 240
  log_has "$INSTDIR" "Executando \(TdmUpdateBalanca.VerifyAndUpdatePrinter ApplyVersion\)" ||
    fail "B started without A's ApplyVersion line"
  wait_for 30 "A ended" ended "$a" || fail "version A still runs after the update"
  grep -aq '^IdStore=1234' "$INSTDIR/quembaBalanca.conf" || fail "the update replaced the settings file"
  pass "A downloaded, verified and ran B's installer; B started and logged version $VERSION_B"
}

refused() {  # NAME INSTALLER_FILE REASON
  local before_b before_a refusal="Assinatura do instalador recusada: $3" refusals
  before_a=$(start_lines_of "$VERSION_A")
  run_installer "$RUN/installers/A_signed.exe"  # back to A
  # The installer starts A itself: let that copy come up before the one
  # started below, or it would end ours as every new copy ends the others.
  wait_for 90 "A started by its installer" more_start_lines "$VERSION_A" "$before_a" ||
    fail "the installer did not start version $VERSION_A"
  before_b=$(start_lines_of "$VERSION_B")
  refusals=$(log_count "$INSTDIR" "$refusal")
  announce "$2"
  start_with_update_check
  local a=$PROGRAM_PID
  wait_for 180 "refusal" log_count_at_least "$INSTDIR" "$refusal" $((refusals + 1)) || {
    cat "$(log_file "$INSTDIR")" >&2
    fail "$1 installer: no new log line /$refusal/"
  }
  sleep 5
  alive "$a" || {
    echo "--- log of $INSTDIR:" >&2; cat "$(log_file "$INSTDIR")" >&2 2>/dev/null || true
    echo "--- program output:" >&2; tail -n 40 "$RUN/program.out" >&2 2>/dev/null || true
    fail "$1 installer: A did not keep running"
  }
  [ "$(start_lines_of "$VERSION_B")" = "$before_b" ] || fail "$1 installer: B started"
  [ ! -e "$DOWNLOADED" ] || fail "$1 installer: the refused file was kept"
  pass "$1 installer refused; A keeps running"
  stop_program "$a"
}

group_self_update() {
  VERSION_A=$(sed -n 's/^A=//p' "$PROGRAMS/versions.txt")
  VERSION_B=$(sed -n 's/^B=//p' "$PROGRAMS/versions.txt")
  mkdir -p "$RUN/installers"
  write_deploy_file "$RUN/installers/quembaBalanca.deploy"
  installer_for a "$VERSION_A" "$RUN/installers/A_signed.exe" sign
  installer_for b "$VERSION_B" "$RUN/installers/B_signed.exe" sign
  installer_for b "$VERSION_B" "$RUN/installers/B_unsigned.exe"
  # One byte of the program's code changed after signing: the hash no longer matches.
  cp "$RUN/installers/B_signed.exe" "$RUN/installers/B_altered.exe"
  printf '\x5a' | dd of="$RUN/installers/B_altered.exe" bs=1 seek=4096 conv=notrunc status=none

  local appdata
  appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
  INSTDIR=$(winepath -u "$appdata\\Programs\\QuembaBalanca" 2>/dev/null)
  DOWNLOADED=$(winepath -u "$appdata\\QuembaBalanca\\Update\\QuembaBalanca_Setup.exe" 2>/dev/null)
  rm -rf "$INSTDIR"

  run_installer "$RUN/installers/A_signed.exe"
  check_first_install
  wait_log "$INSTDIR" "${START_LINE}${VERSION_A//./\\.}\." 90
  pass "the installer started version $VERSION_A"

  update_to_b
  refused unsigned "$RUN/installers/B_unsigned.exe" "No signature found"
  refused altered "$RUN/installers/B_altered.exe" "o arquivo foi alterado"
  wineserver -k >/dev/null 2>&1 || true
}
