#!/usr/bin/env bash
# Installs the dependencies, builds the program (Release, into build/) and runs it.
# Without a graphical display the program runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh build Release -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF
exec build/bin/QuembaBalanca "$@"
