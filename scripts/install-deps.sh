#!/usr/bin/env bash
# Installs every build, test and tool dependency from Debian packages.
# Idempotent: packages already present are skipped. Uses sudo when not root.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git ccache
  # libraries
  qt6-base-dev libboost1.81-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev nodejs
  # fuzzing (clang with libFuzzer and the sanitizer runtimes)
  clang libclang-rt-dev
  # test helpers: HTTPS test server, browser, display, tray host, window manager, signing
  openssl python3 curl chromium xvfb xauth trayer openbox osslsigncode x11-apps imagemagick strace
  # the Linux package and its checks
  lintian
  # qt offscreen/xcb runtime bits
  libgl1-mesa-dri fonts-dejavu-core
  # windows cross build and its test runner
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis dpkg-dev fonts-wine iproute2
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
