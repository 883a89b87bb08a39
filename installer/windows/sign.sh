#!/bin/sh
# Signs a Windows executable in place with Authenticode (SHA-256):
#   sign.sh CERT.pem KEY.pem FILE
# QB_SIGN_TIMESTAMP_URL: the RFC 3161 time-stamp server. A release signature
# must carry a time stamp (without one it dies with the certificate), so
# signing stops without it; only test signing (QB_SIGN_TEST_ONLY=1, test CAs)
# goes without.
set -eu
cert=$1 key=$2 file=$3
if [ -z "${QB_SIGN_TIMESTAMP_URL:-}" ] && [ "${QB_SIGN_TEST_ONLY:-0}" != 1 ]; then
  echo "sign.sh: QB_SIGN_TIMESTAMP_URL is required (or QB_SIGN_TEST_ONLY=1 for test signing)" >&2
  exit 1
fi
osslsigncode sign -certs "$cert" -key "$key" -h sha256 \
  -n "QuembaBalanca" -i "https://www.quemba.com.br" \
  ${QB_SIGN_TIMESTAMP_URL:+-ts "$QB_SIGN_TIMESTAMP_URL"} \
  -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
