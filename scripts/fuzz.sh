#!/usr/bin/env bash
# Builds the scale fuzzers with clang (AddressSanitizer, UBSan, libFuzzer) and
# runs a bounded pass of each over the seed corpus: the drivers' readings
# (driver_fuzzer) and the detection's reply classification (detection_fuzzer).
#
#   scripts/fuzz.sh [seconds]        default 60 per fuzzer; FUZZ_BUILD_DIR overrides the build folder
#
# New inputs go to a scratch corpus under the build folder; fuzz/corpus (the
# seeds) is only read. A crash, leak, hang or a reading that is not a finite
# number stops the run with a non-zero exit and leaves the input in
# $FUZZ_BUILD_DIR/fuzz-artifacts/.
set -euo pipefail

SECONDS_TO_RUN="${1:-60}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQB_BUILD_FUZZ=ON -DQB_BUILD_QT=OFF -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF >/dev/null
ninja -C "$BUILD" driver_fuzzer detection_fuzzer

for fuzzer in driver_fuzzer detection_fuzzer; do
  mkdir -p "$BUILD/fuzz-corpus/$fuzzer" "$BUILD/fuzz-artifacts"
  "$BUILD/bin/$fuzzer" \
    -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=1024 \
    -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-artifacts/$fuzzer-" \
    "$BUILD/fuzz-corpus/$fuzzer" "$ROOT/fuzz/corpus"
done
