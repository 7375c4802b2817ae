#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer) into ./build-fuzz and runs each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target> (which stays as it is: new inputs go to a scratch copy). A crash, leak,
# time-out or out-of-memory fails the run and prints the reproducing input.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]      (default 25 s, every target)
#
#   QUENLITH_FUZZ_JOBS=N    targets run N at a time (default 1)
#   QUENLITH_FUZZ_RUNS=N    a target also stops after N inputs (for long local runs)
#   QUENLITH_BUILD_ONLY=1   only build the targets
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
shift || true
jobs=${QUENLITH_FUZZ_JOBS:-1}
runs=${QUENLITH_FUZZ_RUNS:--1}

# Each release's own clang (scripts/install-deps.sh installs it): 14 on Debian 12, 19 on Debian 13.
. /etc/os-release
case ${VERSION_ID:-} in 13) clangxx=clang++-19 ;; *) clangxx=clang++-14 ;; esac
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=$clangxx -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" >/dev/null
if [ "${QUENLITH_BUILD_ONLY:-0}" = 1 ]; then
  exit 0
fi

if [ $# -eq 0 ]; then
  set -- $(cd fuzz/corpus && ls)
fi
for target in "$@"; do
  if [ ! -x "build-fuzz/fuzz_$target" ]; then
    echo "fuzz: no target $target" >&2
    exit 2
  fi
done

# The settings target writes each input to a file: keep that in memory when we can.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_parent/quenlith-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The parsers allocate and free a few buffers per input (Qt's XML reader and JSON parser, the
# strings they make). With the default 256 MB quarantine every input got fresh pages from the
# kernel, which cost most of its time; 16 MB of freed blocks still catch a use after free within an
# input, which is all a target can show.
export ASAN_OPTIONS="quarantine_size_mb=16:${ASAN_OPTIONS:-}"
# The product's caps (feed, helper output, the transports' frame and answer sizes) are larger and
# have tests of their own; longer inputs only make each run slower without reaching new code.
max_len=16384

# Runs one target; its summary and, on failure, the report and the reproducing input go to
# $work/result, printed in the order the targets were given.
fuzz_one() {
  local target=$1 binary=build-fuzz/fuzz_$1 work=$scratch/$1 started=$SECONDS status
  mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  local log=$work/log result=$work/result
  local asan_options=$ASAN_OPTIONS
  case "$target" in
    engine_settings)
      # QSettings decodes an @Variant or @DateTime value with QDataStream, which allocates the
      # length a value claims (up to tens of GB) before it finds the bytes missing. In the program
      # that memory is never touched, or malloc refuses it and Qt reads the value as invalid; under
      # ASan a block of that size costs seconds of shadow memory or ends the run. So here blocks
      # above 256 MB are refused (null), as malloc may, and Qt's refusal path runs. Our own
      # parsers keep the strict default, where such an allocation is a failure.
      asan_options="allocator_may_return_null=1:max_allocation_size_mb=256:$asan_options"
      ;;
  esac
  set +e
  ASAN_OPTIONS=$asan_options TMPDIR=$work "$binary" -max_total_time="$seconds" -runs="$runs" -timeout=10 \
    -rss_limit_mb=2048 -max_len=$max_len -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1
  status=$?
  set -e
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target: ${executed:-?} inputs in $((SECONDS - started)) s" >"$result"
  if [ "$status" -ne 0 ]; then
    {
      echo "fuzz: $target FAILED (status $status):"
      grep -E -A40 '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$log" | head -80 || tail -40 "$log"
      for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] || continue
        echo "fuzz: reproducing input $(basename "$artifact") (base64; replay with" \
          "'base64 -d > input && $binary input'):"
        base64 -w 0 "$artifact"
        echo
      done
    } >>"$result"
    touch "$work/failed"
  fi
}

running=0
for target in "$@"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "$@"; do
  if [ -e "$scratch/$target/failed" ]; then
    failed+=("$target")
    cat "$scratch/$target/result" >&2
  else
    cat "$scratch/$target/result"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
