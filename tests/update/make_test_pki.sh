#!/bin/sh
# Makes a throw-away certificate authority, a TLS server certificate for
# localhost and code-signing certificates, all signed by that CA, plus a
# second CA that nothing trusts. Each signer's SHA-256 fingerprint goes to
# NAME.sha256 as openssl shows it ("AB:CD:..."), and that of its public key
# (the DER SubjectPublicKeyInfo) to NAME.spki. Usage: make_test_pki.sh OUTDIR
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }

make_ca() {  # name subject
    q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -sha256 \
        -keyout "$1.key" -out "$1.pem" -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign"
}
make_leaf() {  # name subject ca extfile
    q openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
    q openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial \
        -days 2 -sha256 -out "$1.pem" -extfile "$4"
}

make_ca ca "/CN=QuembaBalanca Test CA"
make_ca rogue_ca "/CN=Untrusted Test CA"

cat > server.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
X
cat > signer.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
X
make_leaf server "/CN=localhost" ca server.ext
make_leaf signer "/CN=QuembaBalanca Test Signer" ca signer.ext
make_leaf rogue_signer "/CN=Rogue Signer" rogue_ca signer.ext
# Same CA, another holder: a valid signature from a publisher not on the list.
make_leaf other_signer "/CN=Another Publisher" ca signer.ext
# Same CA, no code-signing purpose.
cat > no_codesign.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=emailProtection
X
make_leaf no_codesign_signer "/CN=QuembaBalanca Mail" ca no_codesign.ext

# The signer's certificate renewed: a new certificate for the same key.
q openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -days 2 -sha256 -out signer_renewed.pem -extfile signer.ext
cp signer.key signer_renewed.key
# A certificate that expired before the signature was made (no time stamp
# vouches for it).
q openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout expired_signer.key \
    -out expired_signer.csr -subj "/CN=QuembaBalanca Expired Signer"
cat > expired.cnf <<'X'
[ca]
default_ca=test
[test]
database=index.txt
new_certs_dir=.
serial=serial.txt
default_md=sha256
policy=any
copy_extensions=none
[any]
commonName=supplied
X
: > index.txt
echo 1000 > serial.txt
q openssl ca -batch -config expired.cnf -cert ca.pem -keyfile ca.key -in expired_signer.csr \
    -out expired_signer.pem -startdate 20200101000000Z -enddate 20200102000000Z -extfile signer.ext -notext

for who in signer signer_renewed rogue_signer other_signer no_codesign_signer expired_signer; do
    openssl x509 -in "$who.pem" -noout -fingerprint -sha256 | cut -d= -f2 > "$who.sha256"
    openssl x509 -in "$who.pem" -noout -pubkey | openssl pkey -pubin -outform DER |
        openssl dgst -sha256 -c | sed 's/^.*= *//' | tr a-f A-F > "$who.spki"
done
