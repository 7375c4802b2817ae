#!/usr/bin/env bash
# Builds Quenlith and its tests under GCC's sanitizers into a build folder of their own and runs the
# whole suite there against the private test services:
#   scripts/sanitize.sh address [CTEST_ARGS...]   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   scripts/sanitize.sh thread  [CTEST_ARGS...]   ThreadSanitizer (build-tsan)
# A leak, a memory error, undefined behaviour or a data race fails the test it happens in. The only
# suppressions are for reports inside system libraries (tests/sanitizers/*.supp, each justified).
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
    ;;
  *)
    echo "usage: $0 address|thread [CTEST_ARGS...]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLITH_SANITIZE="$sanitize" \
  -DQUENLITH_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$folder" --parallel "$(nproc)"
# The tests' own CTest time-outs are already raised for this build (QUENLITH_TEST_TIMEOUT_FACTOR);
# --timeout only covers the tests that have none.
exec scripts/with-test-services.sh ctest --test-dir "$folder" --output-on-failure --timeout 2400 "$@"
