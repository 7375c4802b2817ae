#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer) into ./build-fuzz and runs each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target> (which stays as it is: new inputs go to a scratch copy). A crash, leak,
# time-out or out-of-memory fails the run and prints the reproducing input.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]      (default 25 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
shift || true

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" >/dev/null

if [ $# -eq 0 ]; then
  set -- $(cd fuzz/corpus && ls)
fi

# The settings and desktop-entry targets write each input to a file: keep that in memory when we can.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_parent/quenlith-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "$@"; do
  binary=build-fuzz/fuzz_$target
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $target" >&2
    exit 2
  fi
  work=$scratch/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  log=$work/log
  started=$SECONDS
  set +e
  TMPDIR=$scratch "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target: ${runs:-?} inputs in $((SECONDS - started)) s"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "fuzz: $target FAILED (status $status):" >&2
    grep -E -A40 '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$log" | head -80 >&2 || tail -40 "$log" >&2
    for artifact in "$work"/artifacts/*; do
      [ -e "$artifact" ] || continue
      echo "fuzz: reproducing input $(basename "$artifact") (base64; replay with" \
        "'base64 -d > input && $binary input'):" >&2
      base64 -w 0 "$artifact" >&2
      echo >&2
    done
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
