#!/usr/bin/env bash
# The figures of the whole program on this machine, in one table: the main window's first frame
# after the start (with a stored sign-in and without), its memory after a user's journey, its CPU
# idle with the main window hidden, and its CPU in a session with the island shown, each beside its
# goal. Runs on the test services; builds what it runs first.
#
#   bench/program-figures.sh [--quick] [--starts N] [--runs N] [--seconds N] [--pictures DIR]
#
# A full run takes about 12 minutes; --quick is a smoke run of about two. BUILD_DIR names the
# build folder (default: build). Set QT_QUICK_BACKEND or QSG_RHI_BACKEND to force a renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target program-figures quenlith session-probe --parallel 4 >/dev/null
exec "$here/scripts/with-test-services.sh" "$build/bench/program-figures" "$@"
