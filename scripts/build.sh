#!/usr/bin/env bash
# Configures and builds the tree: build.sh <build folder> <build type> [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:?build folder}
BUILD_TYPE=${2:?build type}
shift 2

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
