#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quenlith and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/src/quenlith "$@"
