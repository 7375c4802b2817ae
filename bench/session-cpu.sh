#!/usr/bin/env bash
# A steady microphone session's CPU use and wake-ups (session-probe: the program's session without
# windows) side by side with a Node script of the same protocol (bench/node-client.js between parec
# and pacat) and with `parec | pacat` moving the same audio at the same rates, all three at once, on
# the test services. Builds what it runs first; needs node.
#
#   bench/session-cpu.sh [--seconds N] [--warmup N] [--runs N]
#
# BUILD_DIR names the build folder (default: build). Exits 3 when the program takes more than 0.5
# times the CPU of the script, or more than 5 thread wake-ups for each chunk it sends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target session-cpu session-probe --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/session-cpu" "$@"
