#!/usr/bin/env bash
# Starts, stops and restarts the private test sound server of scripts/with-test-services.sh: null
# sink "speakers" as the default sink, null sink "microphone" whose monitor is the default source,
# reached through the PulseAudio protocol at the socket it prints; PulseAudio (idle exit off), or
# PipeWire with WirePlumber and pipewire-pulse on the session bus.
#
#   scripts/test-sound-server.sh start pulseaudio|pipewire
#       starts the server and returns once it is ready with its sinks and defaults; the path of
#       its pulse socket is then in the folder's file "socket"
#   scripts/test-sound-server.sh restart
#       kills the running server as a crash would (SIGKILL), then starts the same kind again with
#       the same configuration and socket; the tests' way to lose the sound server
#   scripts/test-sound-server.sh stop
#       ends it (SIGTERM, SIGKILL after five seconds)
#
# QUENLITH_TEST_SOUND_DIR names the server's folder (its configuration, logs and process ids);
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME are the private ones of the run. with-test-services.sh sets
# all three and hands them to its command, with QUENLITH_TEST_SOUND_CONTROL naming this script.
set -euo pipefail

dir=${QUENLITH_TEST_SOUND_DIR:?names the folder of the sound server}
mkdir -p "$dir"

# Whether process $1 runs: a zombie (an orphan its new parent has not reaped yet) has ended.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Ends the processes of the pid file (newest first) with signal $1 and waits until they are gone.
stop_server() {
  local signal=$1 pids=() pid
  [ -f "$dir/pids" ] || return 0
  mapfile -t pids < <(tac "$dir/pids")
  for pid in "${pids[@]}"; do
    kill "-$signal" "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      running "$pid" || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      running "$pid" || break
      sleep 0.05
    done
  done
  rm -f "$dir/pids"
  # A killed server leaves its sockets and pid file; the next start must not take them for its own.
  rm -f "$XDG_RUNTIME_DIR/pulse-native" "$XDG_RUNTIME_DIR/pulse/native" "$XDG_RUNTIME_DIR/pulse/pid" "$XDG_RUNTIME_DIR/pipewire-0" \
    "$XDG_RUNTIME_DIR/pipewire-0.lock" "$XDG_RUNTIME_DIR/pipewire-0-manager" "$XDG_RUNTIME_DIR/pipewire-0-manager.lock"
}

# The same two null sinks on either server, made through the PulseAudio protocol.
start_server() {
  local kind=$1
  local pulse_socket="$XDG_RUNTIME_DIR/pulse-native"
  echo "$kind" >"$dir/kind"
  : >"$dir/pids"
  case "$kind" in
    pulseaudio)
      cat >"$dir/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket
load-module module-null-sink sink_name=speakers norewinds=1 rate=48000 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=microphone norewinds=1 rate=48000 channels=2 sink_properties=device.description=Microphone
set-default-sink speakers
set-default-source microphone.monitor
load-module module-stream-restore restore_device=false
PA
      pulseaudio -n -F "$dir/pulse.pa" --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes \
        --log-target=file:"$dir/pulse.log" >/dev/null 2>&1
      for _ in $(seq 100); do
        [ -S "$pulse_socket" ] && [ -s "$XDG_RUNTIME_DIR/pulse/pid" ] && break
        sleep 0.05
      done
      cat "$XDG_RUNTIME_DIR/pulse/pid" >>"$dir/pids"
      ;;
    pipewire)
      # Headless: no devices, the session manager on the private bus, the pulse server's socket in
      # the private runtime folder (pipewire-pulse's default place, pulse/native).
      pulse_socket="$XDG_RUNTIME_DIR/pulse/native"
      # Like module-stream-restore restore_device=false above: a stream that a test moved must not
      # make the session manager send the next stream of that application to the same sink.
      mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d"
      echo 'stream_defaults.properties["restore-target"] = false' \
        >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/50-quenlith-test.lua"
      # No Bluetooth: its monitor watches the login records, and without them (GNOME's namespace)
      # the session manager ends.
      mkdir -p "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
      echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/50-quenlith-test.lua"
      pipewire >>"$dir/pipewire.log" 2>&1 &
      echo "$!" >>"$dir/pids"
      for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.05
      done
      wireplumber >>"$dir/wireplumber.log" 2>&1 &
      echo "$!" >>"$dir/pids"
      pipewire-pulse >>"$dir/pipewire-pulse.log" 2>&1 &
      echo "$!" >>"$dir/pids"
      for _ in $(seq 100); do
        [ -S "$pulse_socket" ] && PULSE_SERVER="unix:$pulse_socket" pactl info >/dev/null 2>&1 && break
        sleep 0.05
      done
      for sink in speakers microphone; do
        PULSE_SERVER="unix:$pulse_socket" pactl load-module module-null-sink sink_name=$sink norewinds=1 rate=48000 \
          channels=2 "sink_properties=device.description=${sink^}" >/dev/null
      done
      PULSE_SERVER="unix:$pulse_socket" pactl set-default-sink speakers
      PULSE_SERVER="unix:$pulse_socket" pactl set-default-source microphone.monitor
      ;;
    *)
      echo "$0: the sound server must be pulseaudio or pipewire" >&2
      exit 2
      ;;
  esac
  # The session manager applies the defaults a moment later; start no test before that.
  for _ in $(seq 100); do
    PULSE_SERVER="unix:$pulse_socket" pactl info 2>/dev/null | grep -q '^Default Source: microphone.monitor' && break
    sleep 0.05
  done
  echo "$pulse_socket" >"$dir/socket"
}

case "${1:-}" in
  start)
    start_server "${2:?pulseaudio or pipewire}"
    ;;
  restart)
    kind=$(cat "$dir/kind")
    stop_server KILL
    start_server "$kind"
    ;;
  stop)
    stop_server TERM
    ;;
  *)
    echo "usage: $0 start pulseaudio|pipewire | restart | stop" >&2
    exit 2
    ;;
esac
