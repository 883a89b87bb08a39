#!/bin/sh
# Peak memory of the self-update while a 1,200 MiB chunked answer is cut at
# the download limit (256 MiB), against the same test program running a
# version check only. The installer is streamed into its file, so the peak
# should not grow with the answer.
#   bench/update/download_memory.sh [BUILD_DIR]     (default: build-dev)
set -eu
build=${1:-build-dev}
tests="$build/tests/update/qb_update_tests"
[ -x "$tests" ] || { echo "build qb_update_tests first" >&2; exit 1; }
peak() {  # gtest filter -> peak resident set in KiB
  /usr/bin/time -f "%M" "$tests" --gtest_filter="$1" 2>&1 >/dev/null | tail -1
}
base=$(peak 'UpdateFlowTest.NoUpdateShowsOnlyTheCheck')
cut=$(peak 'UpdateFlowTest.AChunkedAnswerIsCutAtTheSizeLimit')
echo "peak RSS, version check only:            ${base} KiB"
echo "peak RSS, 1,200 MiB chunked cut at limit: ${cut} KiB"
echo "difference:                              $((cut - base)) KiB"
