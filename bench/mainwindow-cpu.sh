#!/usr/bin/env bash
# The sign-in screen's CPU use with the main window shown and hidden, and its first frame after the
# start, on the test services. Builds what it runs first.
#
#   bench/mainwindow-cpu.sh [--seconds N]
#
# BUILD_DIR names the build folder (default: build). Set QT_QUICK_BACKEND or QSG_RHI_BACKEND to
# force a renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target mainwindow-cpu quenlith --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/mainwindow-cpu" "$@"
