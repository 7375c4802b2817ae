#!/usr/bin/env bash
# A steady microphone session's CPU use and wake-ups (session-probe: the program's session without
# windows) side by side with `parec | pacat` moving the same audio at the same rates, on the test
# services. Builds what it runs first.
#
#   bench/session-cpu.sh [--seconds N] [--warmup N] [--runs N]
#
# BUILD_DIR names the build folder (default: build). Exits 3 when the program takes more than 1.5
# times the CPU of the pipe.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target session-cpu session-probe --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/session-cpu" "$@"
