#!/usr/bin/env bash
# Sets up a Debian 12 or 13 machine with what building and running Quenlith needs (and nothing of
# the test rig), builds the program alone into ./build-program and starts it. Arguments go to the
# program (scripts/run.sh --panel).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
QUENLITH_BUILD_DIR=build-program scripts/build.sh -DQUENLITH_BUILD_TESTS=OFF -DQUENLITH_BUILD_BENCHMARKS=OFF
exec build-program/src/quenlith "$@"
