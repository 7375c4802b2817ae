#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quenlith and runs every test against the private test
# services (sound server, Secret Service, X server), which are stopped again at the end, then the
# sound tests again against PipeWire (QUENLITH_TEST_PIPEWIRE=0 skips that pass). Then the whole
# suite runs again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and every
# fuzz target runs for QUENLITH_FUZZ_SECONDS (25) s, as many at a time as there are cores
# (build-fuzz); QUENLITH_SANITIZERS=0 leaves both out. At the end it prints each stage's wall time
# and CPU time (user and system, its processes together).
# The suites run the tests that need no test service QUENLITH_TEST_JOBS (as many as there are cores) at
# a time, and those that share the services one at a time (scripts/suite.sh). Those serial runs
# mostly wait on real time (sound plays at its own pace, windows map, time-outs run out), so the
# next stage runs beside them at the lowest CPU priority, on the time they leave: the sanitizer
# build beside the plain suites, its standalone tests' build and the fuzz targets' build and runs
# beside its serial suite and, as far as they last, its side-by-side suite. A test
# never waits for their CPU, and they never hold back a test. (A fuzz target runs for its seconds
# whatever CPU it gets: beside the serial sanitizer suite and the standalone tests' build on two
# cores it tried a sixth to three quarters of the inputs it tried alone at the end of a run, about
# a third on the whole.)
# The Debian package is built beside all that (scripts/package.sh) and tested at the end, installed
# (scripts/test-package.sh); QUENLITH_PACKAGE=0 leaves it out.
# Extra arguments go to ctest, in every suite run, e.g. scripts/test.sh -R account.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUENLITH_TEST_JOBS:-$(nproc)}
stage_log=$(mktemp "${TMPDIR:-/tmp}/quenlith-stages.XXXXXX")
background_pid=''
package_pid=''
# A stage that fails ends the run: a build still running beside it goes too (its own process group).
end_run() {
  if [ -n "$background_pid" ]; then kill -- "-$background_pid" 2>/dev/null || true; fi
  if [ -n "$package_pid" ]; then kill -- "-$package_pid" 2>/dev/null || true; fi
  if [ -n "${debian13_pid:-}" ]; then kill -- "-$debian13_pid" 2>/dev/null || true; fi
  rm -f "$stage_log" "$stage_log".*
}
trap end_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs COMMAND in a subshell that, when it ends, writes the CPU seconds (user + system) its
# processes took to FILE and the time it ended to FILE.end. `times` in that subshell counts only
# its own children, so a stage's figure holds nothing of a build running beside it.
#   timed FILE COMMAND [ARGS...]
timed() {
  local file=$1
  shift
  (
    status=0
    "$@" || status=$?
    # Not in a pipe: there `times` would run in a subshell of its own, which has no children.
    times >"$file.times"
    awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file.times" >"$file"
    echo "$EPOCHREALTIME" >"$file.end"
    exit "$status"
  )
}

# Notes a finished stage's times; one that failed ends the run with its status.
#   note_stage NAME STARTED FILE STATUS
note_stage() {
  awk -v n="$1" -v a="$2" -v b="$(cat "$3.end")" -v c="$(cat "$3")" \
    'BEGIN { printf "%-36s %7.1f s wall %8.1f s CPU\n", n, b - a, c }' >>"$stage_log"
  if [ "$4" -ne 0 ]; then
    echo "test: stage '$1' failed with status $4" >&2
    print_stages
    exit "$4"
  fi
}

# Runs one stage in the foreground.
#   stage NAME COMMAND [ARGS...]
stage() {
  local name=$1 started=$EPOCHREALTIME status=0
  shift
  timed "$stage_log.fg" "$@" || status=$?
  note_stage "$name" "$started" "$stage_log.fg" "$status"
}

# Starts one stage beside the next ones, at the lowest CPU priority, in a process group of its own,
# with its output kept until await_stage prints it. One at a time.
#   background_stage NAME COMMAND [ARGS...]
background_name='' background_started=''
background_stage() {
  background_name=$1 background_started=$EPOCHREALTIME
  shift
  set -m
  timed "$stage_log.bg" nice -n 19 "$@" >"$stage_log.bg.out" 2>&1 &
  background_pid=$!
  set +m
}

# Waits for the stage in the background, prints its output and notes its times.
await_stage() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=''
  cat "$stage_log.bg.out"
  note_stage "$background_name (beside)" "$background_started" "$stage_log.bg" "$status"
}

run_started=$EPOCHREALTIME
print_stages() {
  echo "test: stage times ($jobs cores):"
  cat "$stage_log"
  awk -v a="$run_started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%-36s %7.1f s wall\n", "whole run", b - a }'
}

stage "dependencies" scripts/install-deps.sh
sanitizers=${QUENLITH_SANITIZERS:-1}
# A build from nothing whose programs are only run: the libraries compile eight sources at a time
# and nothing carries debug information. The sanitizer build keeps one file per compile, which
# checks that every source includes what it uses. With the sanitizers the tests that need no test
# service (label standalone) are built and run in the sanitizer build only: the same tests, on the
# same code, with the memory checked besides; the plain build runs the rest (windows, sound,
# keychain, the whole program, latency), which is what the optimised build changes.
standalone=ON
plain_skip=''
if [ "$sanitizers" != 0 ]; then
  standalone=OFF
  plain_skip=standalone
fi
# QUENLITH_BUILD_NICE=N builds at that lower CPU priority (the Debian 13 leg's, beside this run).
stage "build" nice -n "${QUENLITH_BUILD_NICE:-0}" scripts/build.sh -DQUENLITH_UNITY_BUILD=ON -DQUENLITH_DEBUG_INFO=OFF -DQUENLITH_STANDALONE_TESTS=$standalone
# The Debian 13 leg (QUENLITH_DEBIAN13=1, run as root on Debian 12): this command once
# more in a Debian 13 tree (scripts/debian13.sh, on a copy of the files kept there with its own
# build folders; the tree kept in QUENLITH_DEBIAN13_ROOT, /var/tmp/quenlith-debian13 unless set, and
# reused while current), without the sanitizers: the build with warnings as errors, every test of
# the plain build on PulseAudio, the sound tests on PipeWire 1.4, the desktop test on openbox, on
# Xfce 4.20, on KWin 6.3 and on GNOME Shell 48, and the package built and tested installed there.
# It runs beside the stages below, in a process group of its own, and its output is printed when it
# ends. Only its build is niced: its tests, like these, play and record sound in real time, and a
# capture thread starved of the CPU drops sound by design (the capturers bound their delay), which
# a test then hears as a tone that faded.
debian13_pid=''
if [ "${QUENLITH_DEBIAN13:-0}" != 0 ] && [ "$(id -u)" -eq 0 ] && grep -qs '^VERSION_ID="12"' /etc/os-release; then
  debian13_started=$EPOCHREALTIME
  set -m
  timed "$stage_log.d13" env QUENLITH_DEBIAN13_ROOT="${QUENLITH_DEBIAN13_ROOT:-/var/tmp/quenlith-debian13}" \
    scripts/debian13.sh --copy --deps test -- env QUENLITH_SANITIZERS=0 QUENLITH_BUILD_NICE=10 scripts/test.sh "$@" \
    >"$stage_log.d13.out" 2>&1 &
  debian13_pid=$!
  set +m
fi
# The Debian package (scripts/package.sh) and the newer one that its upgrade test installs over it,
# built beside every later stage on the CPU time none of them wants (SCHED_IDLE, else the lowest
# priority), in a process group of its own; without debug information and its package, since this
# package is only tested. Its test comes last (scripts/test-package.sh). QUENLITH_PACKAGE=0 leaves
# both out.
if [ "${QUENLITH_PACKAGE:-1}" != 0 ]; then
  idle=(chrt --idle 0)
  "${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
  package_started=$EPOCHREALTIME
  set -m
  timed "$stage_log.pkg" "${idle[@]}" env DEB_BUILD_OPTIONS="terse noautodbgsym" DEB_CXXFLAGS_STRIP=-g \
    scripts/package.sh --newer >"$stage_log.pkg.out" 2>&1 &
  package_pid=$!
  set +m
fi
if [ "$sanitizers" != 0 ]; then
  # Everything the serial tests need first, so that they can run while the rest builds.
  background_stage "sanitizer build" env QUENLITH_BUILD_ONLY=1 QUENLITH_SANITIZE_BUILD=services \
    scripts/sanitize.sh address
fi
stage "suite" env QUENLITH_SUITE_SKIP="$plain_skip" scripts/with-test-services.sh scripts/suite.sh build 600 "$jobs" "$@"
# The sound tests once more against PipeWire, which Debian 12's desktop runs.
if [ "${QUENLITH_TEST_PIPEWIRE:-1}" != 0 ]; then
  stage "PipeWire suite" env QUENLITH_TEST_SOUND_SERVER=pipewire scripts/with-test-services.sh scripts/suite.sh build \
    600 "$jobs" -L sound "$@"
fi
# The desktop test (label desktops) once more on Xfce, whose panel draws the tray icon itself.
stage "Xfce desktop" env QUENLITH_TEST_DESKTOP=xfce scripts/with-test-services.sh ctest --test-dir build \
  --output-on-failure --timeout 600 -L desktops "$@"
# And on the Wayland desktops, GNOME Shell with its AppIndicator extension and KWin with Plasma's
# panel, where XWayland shows the program no click on the shell or on native windows (each in
# namespaces of its own, which takes root).
if [ "$(id -u)" -eq 0 ] && [ "${QUENLITH_TEST_WAYLAND:-1}" != 0 ]; then
  stage "GNOME desktop" env QUENLITH_TEST_DESKTOP=gnome scripts/with-test-services.sh ctest --test-dir build \
    --output-on-failure --timeout 600 -L desktops "$@"
  # GNOME as it comes, without the extension: no tray, the panel reached by a second start.
  stage "GNOME desktop, no tray" env QUENLITH_TEST_DESKTOP=gnome QUENLITH_TEST_GNOME_TRAY=0 \
    scripts/with-test-services.sh ctest --test-dir build --output-on-failure --timeout 600 -L desktops "$@"
  stage "KWin desktop" env QUENLITH_TEST_DESKTOP=kwin scripts/with-test-services.sh ctest --test-dir build \
    --output-on-failure --timeout 600 -L desktops "$@"
fi
if [ "$sanitizers" != 0 ]; then
  await_stage
  # The standalone tests' build and the fuzz targets' build and runs, side by side, beside the
  # serial tests; the marker says when the standalone tests can run.
  standalone_built="$stage_log.standalone"
  background_stage "sanitizer standalone tests' build, fuzz" sh -c '
    (env QUENLITH_BUILD_ONLY=1 QUENLITH_SANITIZE_BUILD=standalone scripts/sanitize.sh address && touch "$1") &
    build=$!
    status=0
    env QUENLITH_FUZZ_JOBS="$2" scripts/fuzz.sh "$3" || status=$?
    wait "$build" || status=$?
    exit "$status"' sh "$standalone_built" "${QUENLITH_FUZZ_JOBS:-$jobs}" "${QUENLITH_FUZZ_SECONDS:-25}"
  stage "sanitizer suite, serial" env QUENLITH_SANITIZE_BUILD=none QUENLITH_SUITE=serial scripts/sanitize.sh address "$@"
  while [ ! -e "$standalone_built" ] && kill -0 "$background_pid" 2>/dev/null; do sleep 1; done
  # A build that failed ends the run here, with its output.
  if [ ! -e "$standalone_built" ]; then await_stage; fi
  stage "sanitizer suite, side" env QUENLITH_SANITIZE_BUILD=none QUENLITH_SUITE=side QUENLITH_CTEST_JOBS="$jobs" \
    scripts/sanitize.sh address "$@"
  await_stage
fi
if [ -n "$package_pid" ]; then
  status=0
  wait "$package_pid" || status=$?
  package_pid=''
  # The compiler's lines only when it failed; else what it made.
  if [ "$status" -ne 0 ]; then cat "$stage_log.pkg.out"; else grep '^package: ' "$stage_log.pkg.out"; fi
  note_stage "package build (beside)" "$package_started" "$stage_log.pkg" "$status"
  stage "installed package" scripts/test-package.sh build build-deb
fi
if [ -n "$debian13_pid" ]; then
  status=0
  wait "$debian13_pid" || status=$?
  debian13_pid=''
  cat "$stage_log.d13.out"
  note_stage "Debian 13 leg (beside)" "$debian13_started" "$stage_log.d13" "$status"
fi
print_stages
