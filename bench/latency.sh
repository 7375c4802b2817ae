#!/usr/bin/env bash
# The latency of a session's data path on the test services: a chunk from the chunker to the
# realtime double, and a translated chunk from its arrival to its last sample played. Builds what
# it runs first.
#
#   bench/latency.sh [--seconds N] [--measure-only]
#
# BUILD_DIR names the build folder (default: build). QUENLITH_TEST_SOUND_SERVER=pipewire runs it
# on PipeWire instead of PulseAudio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target session-latency --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/session-latency" "$@"
