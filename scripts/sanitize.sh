#!/usr/bin/env bash
# Builds Quenlith and its tests under GCC's sanitizers into a build folder of their own and runs the
# whole suite there against the private test services:
#   scripts/sanitize.sh address [CTEST_ARGS...]   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   scripts/sanitize.sh thread  [CTEST_ARGS...]   ThreadSanitizer (build-tsan), the threaded tests only
# A leak, a memory error, undefined behaviour or a data race fails the test it happens in. The only
# suppressions are for reports inside system libraries (tests/sanitizers/*.supp, each justified).
# QUENLITH_BUILD_ONLY=1 stops after the build; QUENLITH_CTEST_JOBS=N runs N tests at a time (1 by
# default; only tests that need no test service run side by side, see scripts/suite.sh), and
# QUENLITH_SUITE=side or serial runs only those or only the others. QUENLITH_SANITIZE_BUILD picks
# what is built first (address only): all (the default); services, everything but the standalone
# tests (the tests that need no test service), so that the serial tests can run while they build;
# standalone, only those; none, nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-address}
shift || true
supp=$PWD/tests/sanitizers
case "$kind" in
  address)
    folder=build-asan
    sanitize="address,undefined"
    # halt_on_error: the first report ends the test, so that its output is the report.
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    ;;
  thread)
    folder=build-tsan
    sanitize=thread
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    # The tests whose code runs on more than one thread: the queues, the model with its settings
    # and sessions, the realtime and backend clients, and capture and playback on the sound server.
    # Only these are built, which keeps this build to a third of the whole.
    targets="test_serialqueue test_enginesettings test_appstate_lifecycle test_appstate_datapath
      test_appstate_sources test_appstate_standby test_appstate_usage test_appstate_realtime
      test_realtime_client test_voice_realtime_client test_account_manager test_account_keychain
      test_miccapturer test_audioplayer test_appaudiocapturer test_captureguard"
    ;;
  *)
    echo "usage: $0 address|thread [CTEST_ARGS...]" >&2
    exit 2
    ;;
esac

build=${QUENLITH_SANITIZE_BUILD:-all}
targets=${targets:-}
standalone=ON
if [ "$kind" = thread ]; then build=all; fi
case "$build" in
  all) ;;
  services) standalone=OFF ;;
  standalone) targets=standalone_tests ;;
  none) ;;
  *)
    echo "$0: QUENLITH_SANITIZE_BUILD must be all, services, standalone or none" >&2
    exit 2
    ;;
esac
if [ "$build" = all ] || [ "$build" = services ] || [ ! -f "$folder/build.ninja" ]; then
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLITH_SANITIZE="$sanitize" \
    -DQUENLITH_BUILD_BENCHMARKS=OFF -DQUENLITH_STANDALONE_TESTS="$standalone" >/dev/null
fi
if [ "$kind" = thread ]; then
  # shellcheck disable=SC2086 # one word per target
  set -- -R "^($(echo $targets | tr ' ' '|'))\$" "$@"
fi
if [ "$build" != none ]; then
  # shellcheck disable=SC2086 # one word per target
  cmake --build "$folder" --parallel "$(nproc)" ${targets:+--target $targets}
fi
if [ "${QUENLITH_BUILD_ONLY:-0}" = 1 ]; then
  exit 0
fi
# The tests' own CTest time-outs are already raised for this build (QUENLITH_TEST_TIMEOUT_FACTOR);
# --timeout only covers the tests that have none.
exec scripts/with-test-services.sh scripts/suite.sh "$folder" 2400 "${QUENLITH_CTEST_JOBS:-1}" "$@"
