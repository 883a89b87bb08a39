#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test:
#   1. the native build (build-test/) and its CTest suite;
#   1b. ThreadSanitizer over the threaded code (build-tsan/, scripts/test-tsan.sh);
#   1c. the Linux package (build-deb/, scripts/test-deb.sh);
#   2. a bounded fuzzing pass over the scale drivers (build-fuzz/, clang);
#   3. the Windows core cross-compiled with MinGW-w64 and tested under Wine (build-mingw/);
#   4. the whole Windows program (Qt and libcurl cross-built once into
#      ~/.cache/quembabalanca-win/, then reused), its signed installer and the
#      program tests under Wine (build-windows/, scripts/test-wine.sh --program).
# Exits non-zero when a build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

echo "== native build and tests"
./scripts/build.sh build-test Debug -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=ON -DQB_TEST_TRUST=ON
# A test run killed while it held the single-instance semaphore leaves it
# behind, and every later start of the program would then end at once.
rm -f "/dev/shm/sem.Quemba - Balanca.$(id -u)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 300

echo "== ThreadSanitizer: window, endpoint and scale tests, the whole program under load"
./scripts/test-tsan.sh

echo "== Linux package: lintian, install, run as a shop user, remove"
./scripts/test-deb.sh

echo "== fuzzing the scale drivers (bounded pass)"
./scripts/fuzz.sh "${QB_FUZZ_SECONDS:-60}"

echo "== Windows core under Wine"
./scripts/test-wine.sh

echo "== Windows program and installer under Wine"
./scripts/test-wine.sh --program
