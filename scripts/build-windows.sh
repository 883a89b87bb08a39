#!/usr/bin/env bash
# Builds the Windows program from a Debian machine:
#   1. Qt (Core, Gui, Widgets, the windows and offscreen platform plugins) and
#      libcurl (Schannel TLS) cross-built with MinGW-w64 from Debian's source
#      packages, into a cache outside the checkout reused when present;
#   2. the program with the MinGW toolchain into build-windows/bin/
#      (QuembaBalanca.exe and the DLLs it needs);
#   3. the signed NSIS installer build-windows/QuembaBalanca_Setup.exe.
#
#   scripts/build-windows.sh [--deps-only] [--tests] [--sign-key KEY.pem --sign-cert CERT.pem]
#
# Environment: QB_WIN_CACHE (default ~/.cache/quembabalanca-win),
# QB_WIN_BUILD_DIR (default build-windows), QB_WIN_JOBS (default 2),
# QB_WIN_CMAKE_ARGS (extra arguments for the program's CMake configure).
# Without a signing key the installer is left unsigned.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

DEPS_ONLY=0
WITH_TESTS=OFF
SIGN_KEY=""
SIGN_CERT=""
while [ $# -gt 0 ]; do
  case "$1" in
    --deps-only) DEPS_ONLY=1 ;;
    --tests) WITH_TESTS=ON ;;
    --sign-key) SIGN_KEY=$(realpath "$2"); shift ;;
    --sign-cert) SIGN_CERT=$(realpath "$2"); shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

CACHE=${QB_WIN_CACHE:-$HOME/.cache/quembabalanca-win}
BUILD_DIR=$(realpath -m "${QB_WIN_BUILD_DIR:-build-windows}")
JOBS=${QB_WIN_JOBS:-2}
TOOLCHAIN=$ROOT/cmake/toolchain-mingw.cmake
# shellcheck source=../installer/windows/runtime.sh
. "$ROOT/installer/windows/runtime.sh"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

log() { echo "== $*" >&2; }

# Qt's configure: only what the program and its tests use. No OpenGL and no
# tablet support (the Windows plugin's tablet code needs wintab.h, which
# Debian's source package leaves out). Without Direct2D, DirectWrite 3 must go
# too: Qt 6.4's Windows plug-in then needs a font database that Gui does not
# build (the GDI one serves). Shared libraries: Qt is LGPL, and the
# program's test executables share one copy instead of linking 20 MB each.
QT_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_opengl=OFF
  -DINPUT_opengl=no
  -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_directwrite3=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_testlib=ON
  -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_sessionmanager=OFF
)

# libcurl: HTTP(S) only, Windows' own TLS (Schannel) and certificate store.
CURL_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_CURL_EXE=OFF
  -DBUILD_TESTING=OFF
  -DHTTP_ONLY=ON
  -DCURL_USE_SCHANNEL=ON
  -DCURL_USE_OPENSSL=OFF
  -DCURL_USE_LIBSSH2=OFF
  -DCURL_ZLIB=OFF
  -DCURL_BROTLI=OFF
  -DCURL_ZSTD=OFF
  -DUSE_LIBIDN2=OFF
  -DUSE_NGHTTP2=OFF
  -DCURL_DISABLE_LDAP=ON
  -DENABLE_MANUAL=OFF
)

options_key() { printf '%s\n' "$@" "$(sha256sum "$TOOLCHAIN" | cut -c1-64)" | sha256sum | cut -c1-12; }

ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "adding deb-src lines for the configured Debian sources"
  local src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src" ]; then
    # deb822 format: every "Types: deb" stanza also serves source packages.
    sed 's/^Types: deb$/Types: deb-src/' "$src" | $SUDO tee /etc/apt/sources.list.d/quembabalanca-src.sources >/dev/null
  else
    grep -hE '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/quembabalanca-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

# fetch_source PACKAGE: unpacks Debian's source package (with Debian's patches)
# under $CACHE/src and prints its folder.
fetch_source() {
  local pkg=$1 dir=$CACHE/src/$1
  if ! ls -d "$dir"/*/debian >/dev/null 2>&1; then
    ensure_deb_src
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>"$dir/fetch.log") ||
      { cat "$dir/fetch.log" >&2; exit 1; }
  fi
  dirname "$(ls -d "$dir"/*/debian | head -1)"
}

source_version() { dpkg-parsechangelog -l "$1/debian/changelog" -S Version; }

# cross_build NAME PACKAGE OPTIONS_ARRAY [more cmake arguments]: cross-builds
# Debian's source package with CMake into $CACHE/NAME-<version>-<key>, the key
# being a hash of the options array and the toolchain file, and sets
# BUILT_PREFIX. An interrupted build resumes where it stopped: its build folder
# stays until the install has succeeded.
cross_build() {
  local name=$1 pkg=$2
  local -n options=$3
  shift 3
  local src ver key prefix bdir logf start=$SECONDS
  src=$(fetch_source "$pkg")
  ver=$(source_version "$src")
  key=$(options_key "${options[@]}")
  prefix=$CACHE/$name-$ver-$key
  bdir=$CACHE/build/$name-$key
  logf=$CACHE/$name-$ver-$key.log
  BUILT_PREFIX=$prefix
  # one build of the cache at a time: a second run (a test stage started
  # while the first set-up still builds) waits here, then finds it complete
  mkdir -p "$CACHE"
  exec {cache_lock}>"$CACHE/.build-$name.lock"
  flock "$cache_lock"
  if [ -f "$prefix/.complete" ]; then log "$name $ver from the cache ($prefix)"; exec {cache_lock}>&-; return; fi
  log "cross-building $name $ver into $prefix (log: $logf)"
  {
    if [ ! -f "$bdir/build.ninja" ]; then
      nice -n 10 cmake -S "$src" -B "$bdir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" "${options[@]}"
    fi &&
    nice -n 10 cmake --build "$bdir" --parallel "$JOBS" &&
    cmake --install "$bdir"
  } >>"$logf" 2>&1 || { tail -40 "$logf" >&2; exit 1; }
  echo "$((SECONDS - start)) s" >"$prefix/.complete"
  rm -rf "$bdir"
  exec {cache_lock}>&-
  log "$name built in $((SECONDS - start)) s"
}

build_qt() {
  cross_build qt qt6-base QT_OPTIONS -DQB_MINGW_STATIC_RUNTIME=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  QT_PREFIX=$BUILT_PREFIX
}

build_curl() {
  cross_build curl curl CURL_OPTIONS
  CURL_PREFIX=$BUILT_PREFIX
}

# Debian's header-only libraries (Boost.Beast/Asio, nlohmann-json) for the
# cross build, without putting the Linux /usr/include on its include path.
header_prefix() {
  HEADERS=$CACHE/headers
  mkdir -p "$HEADERS/include" "$HEADERS/share/cmake"
  ln -sfn /usr/include/boost "$HEADERS/include/boost"
  ln -sfn /usr/include/nlohmann "$HEADERS/include/nlohmann"
  ln -sfn /usr/share/cmake/nlohmann_json "$HEADERS/share/cmake/nlohmann_json"
}

configure_program() {
  log "configuring the program ($BUILD_DIR)"
  local roots="$QT_PREFIX;$CURL_PREFIX;$HEADERS"
  # shellcheck disable=SC2086
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQB_MINGW_STATIC_RUNTIME=OFF \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$roots" -DCMAKE_PREFIX_PATH="$QT_PREFIX;$CURL_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -Dnlohmann_json_DIR="$HEADERS/share/cmake/nlohmann_json" \
    -DBoost_NO_BOOST_CMAKE=ON -DBoost_INCLUDE_DIR="$HEADERS/include" \
    -DQB_BUILD_QT=ON -DQB_BUILD_TESTS="$WITH_TESTS" -DQB_TEST_AREAS=wine -DQB_BUILD_BENCH=OFF \
    ${QB_WIN_CMAKE_ARGS:-} >"$BUILD_DIR.configure.log" 2>&1 ||
    { cat "$BUILD_DIR.configure.log" >&2; exit 1; }
}

# The deployment file the installer writes on a first install: the one given
# in QB_DEPLOY_FILE, or the example with the signing certificate's
# fingerprint as the only accepted installer signer.
deployment_file() {
  local out=$1
  if [ -n "${QB_DEPLOY_FILE:-}" ]; then cp "$QB_DEPLOY_FILE" "$out"; return; fi
  local fp=""
  if [ -n "$SIGN_CERT" ]; then
    fp=$(openssl x509 -in "$SIGN_CERT" -noout -fingerprint -sha256 | cut -d= -f2)
  fi
  sed "s/^SignerSha256=.*/SignerSha256=$fp/" "$ROOT/deploy/quembaBalanca.deploy.example" >"$out"
  grep -q '^SignerSha256=' "$out" || echo "SignerSha256=$fp" >>"$out"
}

build_program() {
  header_prefix
  configure_program
  local targets=(QuembaBalanca)
  if [ "$WITH_TESTS" = ON ]; then targets+=(qb_wine_tests); fi
  log "building ${targets[*]}"
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${targets[@]}"
  copy_runtime "$QT_PREFIX" "$BUILD_DIR/bin"
  echo "$QT_PREFIX" >"$BUILD_DIR/qt-prefix.txt"  # for installers made by the tests
  if [ "$WITH_TESTS" = ON ]; then copy_runtime "$QT_PREFIX" "$BUILD_DIR/wine-tests" Qt6Test.dll; fi

  local version sign=()
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
  mkdir -p "$BUILD_DIR/installer"
  deployment_file "$BUILD_DIR/installer/quembaBalanca.deploy"
  if [ -n "$SIGN_CERT" ]; then sign=(--sign-cert "$SIGN_CERT" --sign-key "$SIGN_KEY"); fi
  "$ROOT/installer/windows/make-installer.sh" --exe "$BUILD_DIR/bin/QuembaBalanca.exe" --qt "$QT_PREFIX" \
    --version "$version" --deploy "$BUILD_DIR/installer/quembaBalanca.deploy" \
    --out "$BUILD_DIR/QuembaBalanca_Setup.exe" "${sign[@]}"
  log "installer $version ($([ -n "$SIGN_CERT" ] && echo signed || echo unsigned: no --sign-cert)): $BUILD_DIR/QuembaBalanca_Setup.exe"
}

main() {
  ./scripts/install-deps.sh
  mkdir -p "$CACHE"
  build_qt
  build_curl
  if [ "$DEPS_ONLY" = 1 ]; then return; fi
  local start=$SECONDS
  build_program
  log "program and installer built in $((SECONDS - start)) s"
}

main
