# 4. The HTTPS client on Schannel: the version check and the usage report
# against the local HTTPS test server, trusting the test CA named in the
# deployment file. (Refused certificates are tested on Linux: Wine's Schannel
# checks no chain unless a CA file is given.)
group_https() {
  local update_url="https://localhost:$HTTPS_PORT/versions/1.0.1/"
  write_deploy_file "$TESTS_BIN/quembaBalanca.deploy"
  set_routes "{
    \"/v1/stores/1234/sync-update\": {\"status\": 200,
      \"body\": \"{\\\"update_timer\\\": 4, \\\"update_available\\\": true, \\\"update_url\\\": \\\"$update_url\\\"}\"},
    \"/api/v1/metadata/account/agent/value/1234/zudovaduzevid_version\": {\"status\": 200, \"body\": \"{}\"}}"
  QB_WINE_API_URL="https://localhost:$HTTPS_PORT/v1" QB_WINE_UPDATE_URL=$update_url \
    timeout 180 wine "$TESTS_BIN/qb_wine_https_tests.exe" </dev/null || fail "the Schannel client tests failed"
  requests_have '"target": "/v1/stores/1234/sync-update?sync_version=1.0.0' || fail "no version check on the server"
  requests_have '"method": "PUT"' || fail "no usage report on the server"
  pass "version check and usage report over Schannel"
}
