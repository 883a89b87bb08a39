#!/bin/sh
# Signed installers for the Authenticode test: a throw-away RSA certificate
# authority and code-signing certificate (Wine's crypt32 checks RSA chains
# only), a copy of EXE signed with them (the CA embedded so the chain is
# complete), the same with one byte changed, and a CA nothing chains to.
# Usage: make_signed_fixture.sh EXE OUTDIR
set -eu
exe="$1"
out="$2"
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }

ca() {  # name subject
    q openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -keyout "$1.key" -out "$1.pem" -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
ca sig_ca "/CN=QuembaBalanca Test CA"
ca sig_rogue_ca "/CN=Untrusted Test CA"
cat > sig_signer.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
X
q openssl req -newkey rsa:2048 -nodes -keyout sig_signer.key -out sig_signer.csr -subj "/CN=QuembaBalanca Test Signer"
q openssl x509 -req -in sig_signer.csr -CA sig_ca.pem -CAkey sig_ca.key -CAcreateserial -days 30 -sha256 \
    -out sig_signer.pem -extfile sig_signer.ext
cat sig_signer.pem sig_ca.pem > sig_chain.pem
# The signer's SHA-256 fingerprint, as the deployment file lists it.
openssl x509 -in sig_signer.pem -noout -fingerprint -sha256 | cut -d= -f2 > sig_signer.sha256

rm -f signed_installer.exe
q osslsigncode sign -certs sig_chain.pem -key sig_signer.key -n "QuembaBalanca" -in "$exe" -out signed_installer.exe
cp signed_installer.exe altered_installer.exe
# One byte of code changed after signing.
printf '\377' | dd of=altered_installer.exe bs=1 seek=4096 conv=notrunc 2>/dev/null
cp "$exe" unsigned_installer.exe
# The signer's key fingerprint (SHA-256 of its SubjectPublicKeyInfo).
openssl x509 -in sig_signer.pem -noout -pubkey | openssl pkey -pubin -outform DER | openssl dgst -sha256 |
    sed 's/^.*= *//' > sig_signer.spki
# Sixteen bytes padded into the certificate table after the signature: out of
# the signed digest, so only a check of the table's length refuses it.
python3 - signed_installer.exe padded_installer.exe <<'X'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
magic = struct.unpack_from("<H", data, pe + 24)[0]
entry = pe + 24 + (112 if magic == 0x20B else 96) + 8 * 4
offset, size = struct.unpack_from("<II", data, entry)
struct.pack_into("<II", data, entry, offset, size + 16)
open(sys.argv[2], "wb").write(bytes(data) + b"A" * 16)
X
# Bytes inside the certificate entry, after the signature, with the entry's
# own length raised to match: 4 KiB of zeros, and 1,000 bytes of text.
python3 - signed_installer.exe <<'X'
import struct, sys
signed = open(sys.argv[1], "rb").read()
for name, extra in (("padded_entry_zeros.exe", b"\0" * 4096), ("padded_entry_text.exe", b"T" * 1000)):
    data = bytearray(signed)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    entry = pe + 24 + (112 if magic == 0x20B else 96) + 8 * 4
    offset, size = struct.unpack_from("<II", data, entry)
    struct.pack_into("<II", data, entry, offset, size + len(extra))
    struct.pack_into("<I", data, offset, size + len(extra))
    open(name, "wb").write(bytes(data) + extra)
X
