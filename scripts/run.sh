#!/usr/bin/env bash
# Installs the dependencies, builds the program and the scale simulator
# (Release, into build/), then shows the program's main job: a simulated
# Filizola scale on a pseudo-terminal, QuembaBalanca configured for it, and
# `curl http://127.0.0.1:7473/request-weight` answering the weight.
#
#   scripts/run.sh [WEIGHT_KG]
#
# To run the program on its own afterwards: build/bin/QuembaBalanca
# (settings and logs live beside the executable).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh build Release -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_TEST_TRUST=OFF
BUILD_DIR="$PWD/build" exec ./scripts/run-demo.sh "$@"
