#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quenlith and runs every test against the private test
# services (sound server, Secret Service, X server), which are stopped again at the end, then the
# sound tests again against PipeWire (QUENLITH_TEST_PIPEWIRE=0 skips that pass). Then the whole
# suite runs again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and every
# fuzz target runs for QUENLITH_FUZZ_SECONDS (25) s, as many at a time as there are cores
# (build-fuzz); QUENLITH_SANITIZERS=0 leaves both out. At the end it prints each stage's wall time
# and CPU time (user and system, its processes together).
# The suites run the tests that need no test service QUENLITH_TEST_JOBS (as many as there are cores) at
# a time, and those that share the services one at a time (scripts/suite.sh).
# Extra arguments go to ctest, in every suite run, e.g. scripts/test.sh -R account.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUENLITH_TEST_JOBS:-$(nproc)}
stage_log=$(mktemp "${TMPDIR:-/tmp}/quenlith-stages.XXXXXX")
trap 'rm -f "$stage_log" "$stage_log.cpu"' EXIT

# Sets cpu_now to the CPU seconds (user + system) of this shell's finished children so far. `times`
# must run in this shell itself: in a subshell, $(...) too, it would count that subshell's children.
cpu_now=0
note_cpu() {
  times >"$stage_log.cpu"
  cpu_now=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' \
    "$stage_log.cpu")
}

# Runs one stage and notes how long it took; a failing stage ends the run with its status.
#   stage NAME COMMAND [ARGS...]
stage() {
  local name=$1 started=$EPOCHREALTIME cpu_before status=0
  shift
  note_cpu
  cpu_before=$cpu_now
  "$@" || status=$?
  note_cpu
  awk -v n="$name" -v a="$started" -v b="$EPOCHREALTIME" -v c="$cpu_before" -v d="$cpu_now" \
    'BEGIN { printf "%-18s %7.1f s wall %8.1f s CPU\n", n, b - a, d - c }' >>"$stage_log"
  if [ "$status" -ne 0 ]; then
    echo "test: stage '$name' failed with status $status" >&2
    print_stages
    exit "$status"
  fi
}

print_stages() {
  echo "test: stage times ($jobs cores):"
  cat "$stage_log"
}

stage "dependencies" scripts/install-deps.sh
stage "build" scripts/build.sh
stage "suite" scripts/with-test-services.sh scripts/suite.sh build 600 "$jobs" "$@"
# The sound tests once more against PipeWire, which Debian 12's desktop runs.
if [ "${QUENLITH_TEST_PIPEWIRE:-1}" != 0 ]; then
  stage "PipeWire suite" env QUENLITH_TEST_SOUND_SERVER=pipewire scripts/with-test-services.sh scripts/suite.sh build \
    600 "$jobs" -L sound "$@"
fi
if [ "${QUENLITH_SANITIZERS:-1}" != 0 ]; then
  stage "sanitizer build" env QUENLITH_BUILD_ONLY=1 scripts/sanitize.sh address
  stage "sanitizer suite" env QUENLITH_CTEST_JOBS="$jobs" scripts/sanitize.sh address "$@"
  stage "fuzz build" env QUENLITH_BUILD_ONLY=1 scripts/fuzz.sh
  stage "fuzz runs" env QUENLITH_FUZZ_JOBS="${QUENLITH_FUZZ_JOBS:-$jobs}" scripts/fuzz.sh "${QUENLITH_FUZZ_SECONDS:-25}"
fi
print_stages
