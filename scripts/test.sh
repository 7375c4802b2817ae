#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quenlith and runs every test against the private test
# services (sound server, Secret Service, X server), which are stopped again at the end.
# Extra arguments go to ctest, e.g. scripts/test.sh -R account.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/with-test-services.sh ctest --test-dir build --output-on-failure --timeout 600 "$@"
# The sound tests once more, against PipeWire, which Debian 12's desktop runs.
QUENLITH_TEST_SOUND_SERVER=pipewire exec scripts/with-test-services.sh ctest --test-dir build --output-on-failure \
  --timeout 600 -L sound "$@"
