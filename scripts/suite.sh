#!/usr/bin/env bash
# Runs one build's tests on the test services that scripts/with-test-services.sh has started: the
# tests that need none of them side by side, JOBS at a time, then the tests labelled "services"
# one at a time, since they share one sound server, keychain and desktop (pointer, focus, window
# stacking, screens) that no lock fully divides. Both runs happen even when the first fails.
#   scripts/suite.sh BUILD_FOLDER TIMEOUT JOBS [CTEST_ARGS...]
set -uo pipefail
folder=$1 timeout=$2 jobs=$3
shift 3
status=0
ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -j "$jobs" -LE services "$@" || status=$?
ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -L services "$@" || status=$?
exit "$status"
