#!/usr/bin/env bash
# Runs a command with the services the tests talk to, and stops them afterwards whatever the
# command's outcome:
#   - a private PulseAudio server: null sink "speakers" as the default sink, null sink "microphone"
#     whose monitor is the default source, reached through PULSE_SERVER, idle exit off;
#   - a private D-Bus session bus with GNOME Keyring's Secret Service, unlocked;
#   - Xvfb for tests that need real windows (DISPLAY is set; Qt itself defaults to offscreen).
# Nothing listens on the network: every service uses a Unix socket in a private folder.
#
#   scripts/with-test-services.sh COMMAND [ARGS...]
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/quenlith-services.XXXXXX")
pids=()

cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$root/run" "$root/home" "$root/config" "$root/data" "$root/state" "$root/cache"
chmod 700 "$root/run"
export XDG_RUNTIME_DIR="$root/run"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_CACHE_HOME="$root/cache"

# --- sound server ---------------------------------------------------------------------------
pulse_socket="$root/run/pulse-native"
cat > "$root/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket
load-module module-null-sink sink_name=speakers norewinds=1 rate=48000 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=microphone norewinds=1 rate=48000 channels=2 sink_properties=device.description=Microphone
set-default-sink speakers
set-default-source microphone.monitor
load-module module-stream-restore restore_device=false
PA
pulseaudio -n -F "$root/pulse.pa" --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes \
  --log-target=file:"$root/pulse.log" 2>/dev/null
for _ in $(seq 100); do
  [ -S "$pulse_socket" ] && [ -s "$XDG_RUNTIME_DIR/pulse/pid" ] && break
  sleep 0.05
done
pids+=("$(cat "$XDG_RUNTIME_DIR/pulse/pid")")
export PULSE_SERVER="unix:$pulse_socket"

# --- session bus with the Secret Service ------------------------------------------------------
dbus_address="unix:path=$root/run/bus"
dbus-daemon --session --address="$dbus_address" --nofork --nopidfile --syslog-only &
pids+=("$!")
export DBUS_SESSION_BUS_ADDRESS="$dbus_address"
for _ in $(seq 100); do
  [ -S "$root/run/bus" ] && break
  sleep 0.05
done
printf 'quenlith-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$root/keyring.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done

# --- X server -------------------------------------------------------------------------------
exec 5>"$root/display"
Xvfb -displayfd 5 -nolisten tcp -screen 0 1920x1080x24 >"$root/xvfb.log" 2>&1 &
pids+=("$!")
exec 5>&-
for _ in $(seq 100); do
  [ -s "$root/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(cat "$root/display")"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

set +e
"$@"
status=$?
set -e
exit "$status"
