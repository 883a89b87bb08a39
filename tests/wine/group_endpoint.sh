# 2. The weight endpoint of the Windows program, asked by curl on Linux; the
# scale is the simulated Filizola on COM5. Headless: Qt's offscreen platform.
group_endpoint() {
  local dir=$RUN/endpoint url=http://127.0.0.1:7473/request-weight body
  program_folder "$dir"
  write_settings "$dir" "${SCALE_SETTINGS[@]}"
  start_program "$dir/QuembaBalanca.exe"
  wait_for 90 "endpoint" curl -sf -m 10 "$url" || fail "the endpoint did not answer within 90 s"
  body=$(curl -s -m 20 "$url?IDStore=4321")
  [[ "$body" =~ ^\{\"peso\":\"1[.,]234\"\}$ ]] || fail "unexpected answer: $body"
  pass "GET /request-weight answered $body"
  wait_for 10 "IDStore saved" grep -aq '^IdStore=4321' "$dir/quembaBalanca.conf" ||
    fail "the store identifier of the request was not saved"
  pass "the request's store identifier was saved"
  stop_program "$PROGRAM_PID"
}
