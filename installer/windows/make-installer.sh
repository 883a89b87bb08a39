#!/usr/bin/env bash
# Packs a built QuembaBalanca.exe with its runtime into the NSIS installer.
#
#   make-installer.sh --exe QuembaBalanca.exe --qt QT_PREFIX --version X.Y.Z
#                     --deploy quembaBalanca.deploy --out QuembaBalanca_Setup.exe
#                     [--sign-cert CERT.pem --sign-key KEY.pem]
#
# With a certificate and key, the program, the uninstaller and the installer
# are signed (Authenticode, SHA-256); without them all stay unsigned.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=runtime.sh
. "$HERE/runtime.sh"

EXE="" QT_PREFIX="" VERSION="" DEPLOY="" OUT="" SIGN_CERT="" SIGN_KEY=""
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) EXE=$(realpath "$2") ;;
    --qt) QT_PREFIX=$(realpath "$2") ;;
    --version) VERSION=$2 ;;
    --deploy) DEPLOY=$(realpath "$2") ;;
    --out) OUT=$(realpath -m "$2") ;;
    --sign-cert) SIGN_CERT=$(realpath "$2") ;;
    --sign-key) SIGN_KEY=$(realpath "$2") ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for v in EXE QT_PREFIX VERSION DEPLOY OUT; do
  [ -n "${!v}" ] || { echo "make-installer.sh: --${v,,} is required" >&2; exit 2; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/stage"
cp "$EXE" "$WORK/stage/QuembaBalanca.exe"
copy_runtime "$QT_PREFIX" "$WORK/stage"

sign_args=()
if [ -n "$SIGN_CERT" ]; then
  "$HERE/sign.sh" "$SIGN_CERT" "$SIGN_KEY" "$WORK/stage/QuembaBalanca.exe"
  sign_args=("-DSIGN_COMMAND=\"$HERE/sign.sh\" \"$SIGN_CERT\" \"$SIGN_KEY\" \"%1\"")
fi
# QB_SIGNER_KEYS: the signer keys (SHA-256 of each public key, comma
# separated) that installed copies accept from this version on.
[ -n "${QB_SIGNER_KEYS:-}" ] && sign_args+=("-DSIGNER_KEYS=$QB_SIGNER_KEYS")
makensis -V2 -DVERSION="$VERSION" -DSTAGE_DIR="$WORK/stage" -DDEPLOY_FILE="$DEPLOY" \
  -DOUT_FILE="$WORK/QuembaBalanca_Setup.exe" "${sign_args[@]}" "$HERE/QuembaBalanca.nsi" \
  >"$WORK/makensis.log" 2>&1 || { cat "$WORK/makensis.log" >&2; exit 1; }
if [ -n "$SIGN_CERT" ]; then
  "$HERE/sign.sh" "$SIGN_CERT" "$SIGN_KEY" "$WORK/QuembaBalanca_Setup.exe"
fi
mkdir -p "$(dirname "$OUT")"
mv "$WORK/QuembaBalanca_Setup.exe" "$OUT"
