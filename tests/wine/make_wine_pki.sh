#!/bin/sh
# A throw-away certificate authority with a TLS certificate for localhost and
# a code-signing certificate, made at test time. RSA keys: Wine verifies RSA
# Authenticode chains but not ECDSA ones. Usage: make_wine_pki.sh OUTDIR
set -eu
out=$1
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }

q openssl req -x509 -newkey rsa:2048 -nodes -days 2 -sha256 -keyout ca.key -out ca.pem \
  -subj "/CN=QuembaBalanca Wine Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

leaf() {  # name subject extensions
  printf '%s\n' "$3" >"$1.ext"
  q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
  q openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256 \
    -out "$1.pem" -extfile "$1.ext"
}
leaf server "/CN=localhost" "basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1"
leaf signer "/CN=QuembaBalanca Wine Test Signer" "basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning"
# The signer's fingerprint as [Deploy] SignerSha256 takes it.
openssl x509 -in signer.pem -noout -fingerprint -sha256 | cut -d= -f2 >signer.sha256
# What signs: the signer with its CA, so that the signature carries the whole
# chain (a vendor's certificate file carries its intermediates the same way).
cat signer.pem ca.pem >signer-chain.pem
