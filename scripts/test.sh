#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quenlith and runs every test against the private test
# services (sound server, Secret Service, X server), which are stopped again at the end, then the
# sound tests again against PipeWire (QUENLITH_TEST_PIPEWIRE=0 skips that pass). Then the whole
# suite runs again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and every
# fuzz target runs for QUENLITH_FUZZ_SECONDS (25) s, as many at a time as there are cores
# (build-fuzz); QUENLITH_SANITIZERS=0 leaves both out.
# Extra arguments go to ctest, in both suite runs, e.g. scripts/test.sh -R account.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/with-test-services.sh ctest --test-dir build --output-on-failure --timeout 600 "$@"
# The sound tests once more against PipeWire, which Debian 12's desktop runs.
if [ "${QUENLITH_TEST_PIPEWIRE:-1}" != 0 ]; then
  QUENLITH_TEST_SOUND_SERVER=pipewire scripts/with-test-services.sh ctest --test-dir build --output-on-failure \
    --timeout 600 -L sound "$@"
fi
if [ "${QUENLITH_SANITIZERS:-1}" != 0 ]; then
  scripts/sanitize.sh address "$@"
  QUENLITH_FUZZ_JOBS=${QUENLITH_FUZZ_JOBS:-$(nproc)} scripts/fuzz.sh "${QUENLITH_FUZZ_SECONDS:-25}"
fi
