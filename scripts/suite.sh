#!/usr/bin/env bash
# Runs one build's tests on the test services that scripts/with-test-services.sh has started: the
# tests that need none of them side by side, JOBS at a time, then the tests labelled "services"
# one at a time, since they share one sound server, keychain and desktop (pointer, focus, window
# stacking, screens) that no lock fully divides. Both runs happen even when the first fails.
# QUENLITH_SUITE=side or serial runs only the one or the other; QUENLITH_SUITE_SKIP=LABEL leaves the
# tests with that label out of the side-by-side run (a plain build without its standalone tests).
#   scripts/suite.sh BUILD_FOLDER TIMEOUT JOBS [CTEST_ARGS...]
set -uo pipefail
folder=$1 timeout=$2 jobs=$3
shift 3
part=${QUENLITH_SUITE:-both}
skip=services
if [ -n "${QUENLITH_SUITE_SKIP:-}" ]; then skip="services|$QUENLITH_SUITE_SKIP"; fi
status=0
if [ "$part" != serial ]; then
  ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -j "$jobs" -LE "$skip" "$@" || status=$?
fi
if [ "$part" != side ]; then
  ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -L services "$@" || status=$?
fi
exit "$status"
