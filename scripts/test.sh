#!/usr/bin/env bash
# Installs the dependencies, builds everything into build-test/ and runs every
# test. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh build-test Debug -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=ON
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 300
