# 1. Start-up: the settings file and the start line as the start-up writes
# them; a second start ends the first, each with its own identifier.
group_startup() {
  local dir=$RUN/startup version first second ids
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
  program_folder "$dir"

  start_program "$dir/QuembaBalanca.exe"
  first=$PROGRAM_PID
  wait_log "$dir" "${START_LINE}${version//./\\.}\. Identificador [A-Za-z0-9]{5}" 90
  pass "start line with version $version from the version resource"
  # Loading writes the store identifier; the update step (due: no date yet)
  # writes its date.
  wait_for 30 "settings" grep -aq '^DataUltimaAtualizacao=' "$dir/quembaBalanca.conf" ||
    fail "no DataUltimaAtualizacao in the settings file"
  grep -aq '^IdStore=0' "$dir/quembaBalanca.conf" || fail "no IdStore in the settings file"
  pass "settings file written beside the executable"

  start_program "$dir/QuembaBalanca.exe"
  second=$PROGRAM_PID
  wait_for 60 "first copy ended" ended "$first" || fail "the second start did not end the first copy"
  wait_for 30 "second start line" log_count_at_least "$dir" "$START_LINE" 2 ||
    fail "no start line of the second copy"
  alive "$second" || fail "the second copy did not keep running"
  ids=$(LC_ALL=C grep -aoE 'Identificador [A-Za-z0-9]{5}' "$(log_file "$dir")" | sort -u | wc -l)
  [ "$ids" -eq 2 ] || fail "expected two different identifiers, found $ids"
  pass "a second start ended the first; two identifiers in the log"
  stop_program "$second"
}
