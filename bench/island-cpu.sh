#!/usr/bin/env bash
# The session island's CPU use: the program's session with the island shown against the same
# session with the null overlay (session-probe), on the test services, and whether anything of the
# overlay still runs after the stop. Builds what it runs first.
#
#   bench/island-cpu.sh [--seconds N] [--silent]
#
# BUILD_DIR names the build folder (default: build). Set QT_QUICK_BACKEND or QSG_RHI_BACKEND to
# force a renderer for both runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target island-cpu quenlith session-probe --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/island-cpu" "$@"
