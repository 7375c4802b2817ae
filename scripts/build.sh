#!/usr/bin/env bash
# Configures and builds Quenlith (program, tests and benchmarks) into ./build, or the folder
# QUENLITH_BUILD_DIR names. Arguments go to the configuring cmake, e.g. scripts/build.sh
# -DQUENLITH_UNITY_BUILD=ON; they stay in the build folder's cache for later builds.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${QUENLITH_BUILD_DIR:-build}
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$folder" --parallel "$(nproc)"
