#!/bin/sh
# Signs a Windows executable in place with Authenticode (SHA-256):
#   sign.sh CERT.pem KEY.pem FILE
# QB_SIGN_TIMESTAMP_URL, when set, adds an RFC 3161 time stamp (release
# builds: the signature then outlives the certificate).
set -eu
cert=$1 key=$2 file=$3
osslsigncode sign -certs "$cert" -key "$key" -h sha256 \
  -n "QuembaBalanca" -i "https://www.quemba.com.br" \
  ${QB_SIGN_TIMESTAMP_URL:+-ts "$QB_SIGN_TIMESTAMP_URL"} \
  -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
