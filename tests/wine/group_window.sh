# 3. The windows on Windows' own window system (Qt's "windows" platform) on a
# virtual X display, inside a Wine desktop with a notification area:
# screenshots of both tabs, the tray menu, a message box and the
# notification window into docs/screenshots/windows-*.png, and the
# configuration screen driven and saved.
SHOTS=$ROOT/docs/screenshots

start_display() {
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$RUN/display" >/dev/null 2>&1 &
  STARTED_PIDS+=("$!")
  wait_for 15 "Xvfb" test -s "$RUN/display" || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$RUN/display")
}

# in_desktop EXE [ARGS]: runs it in a Wine desktop window; the desktop named
# "shell" has Wine's task bar with its notification area.
in_desktop() { start_program explorer "/desktop=shell,1024x720" "$@"; }

screenshot_tour() {
  local dir=$RUN/window shot
  program_folder "$dir"
  write_settings "$dir" "${SCALE_SETTINGS[@]}"
  mkdir -p "$dir/shots"
  QB_SCREENSHOT_DIR=$(winpath "$dir/shots") in_desktop "$(winpath "$dir/QuembaBalanca.exe")"
  wait_for 120 "screenshots" test -s "$dir/shots/mensagem_confirmacao.png" ||
    fail "the screenshot tour did not finish: $(ls "$dir/shots")"
  for shot in janela_informacoes janela_configuracoes menu_bandeja mensagem_confirmacao; do
    [ -s "$dir/shots/$shot.png" ] || fail "no $shot.png"
    cp "$dir/shots/$shot.png" "$SHOTS/windows-$shot.png"
  done
  wait_for 30 "tour ended" ended "$PROGRAM_PID" || stop_program "$PROGRAM_PID"
  wineserver -k >/dev/null 2>&1 || true

  # The same tour with a port that is not there (an adapter pulled out), as
  # the Linux picture janela_porta_ausente.png: the start's activation
  # fails, the lamp is red and the toolbar offers "Ativar". Only its status
  # tab is kept.
  program_folder "$dir"
  write_settings "$dir" "[Balanca]" "ModeloBalanca=Filizola" "PortaSerialBalanca=COM9" "TimeOutBalanca=6"
  mkdir -p "$dir/shots"
  QB_SCREENSHOT_DIR=$(winpath "$dir/shots") in_desktop "$(winpath "$dir/QuembaBalanca.exe")"
  wait_for 120 "screenshots" test -s "$dir/shots/mensagem_confirmacao.png" ||
    fail "the screenshot tour without the port did not finish: $(ls "$dir/shots")"
  cp "$dir/shots/janela_informacoes.png" "$SHOTS/windows-janela_porta_ausente.png"
  wait_for 30 "tour ended" ended "$PROGRAM_PID" || stop_program "$PROGRAM_PID"
  wineserver -k >/dev/null 2>&1 || true
  pass "screenshots of both tabs, the tray menu and a message box, and the status tab without the port"
}

# The notification window while the update step checks for a new version;
# the vendor API then announces an update whose URL has no version number,
# and the step must log its error and go on.
notification_window() {
  local dir=$RUN/notification
  program_folder "$dir" "$PROGRAMS/a/QuembaBalanca.exe"
  write_deploy_file "$dir/quembaBalanca.deploy"
  write_settings "$dir" "[Integracao]" "UrlWebService=https://localhost:$HTTPS_PORT/v1" \
    "[Config]" "IdStore=1234" "${SCALE_SETTINGS[@]}"
  set_routes "{\"/v1/stores/1234/sync-update\": {\"status\": 200,
    \"body\": \"{\\\"update_available\\\": true, \\\"update_url\\\": \\\"https://localhost:$HTTPS_PORT/versions/vX/\\\"}\"}}"
  in_desktop "$(winpath "$dir/QuembaBalanca.exe")" "quembaBalanca:LXU="
  wait_log "$dir" "Verificando atualiza" 90
  wait_for 20 "version check" requests_have sync-update || fail "no version check reached the server"
  sleep 2
  import -display "$DISPLAY" -window root -crop 1024x720+0+0 +repage "$SHOTS/windows-notificacao.png"
  wait_log "$dir" "Exception \(TdmUpdateBalanca.VerifyAndUpdatePrinter\)" 30
  stop_program "$PROGRAM_PID"
  wineserver -k >/dev/null 2>&1 || true
  pass "notification window during the update check; the bad update URL logged"
}

configuration_screen() {
  rm -f "$TESTS_BIN/quembaBalanca.conf"
  timeout 180 wine "$TESTS_BIN/qb_wine_configuration_tests.exe" </dev/null ||
    fail "the configuration screen test failed"
  grep -aq '^ModeloBalanca=Filizola' "$TESTS_BIN/quembaBalanca.conf" || fail "settings file without the model"
  pass "configuration screen: model and port chosen and saved"
}

group_window() {
  mkdir -p "$SHOTS"
  start_display
  unset QT_QPA_PLATFORM  # Qt's own "windows" platform on Wine's window system
  screenshot_tour
  notification_window
  configuration_screen
  unset DISPLAY
  export QT_QPA_PLATFORM=offscreen
  wineserver -k >/dev/null 2>&1 || true
}
