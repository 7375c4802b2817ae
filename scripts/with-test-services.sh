#!/usr/bin/env bash
# Runs a command with the services the tests talk to, and stops them afterwards whatever the
# command's outcome:
#   - a private sound server: null sink "speakers" as the default sink, null sink "microphone"
#     whose monitor is the default source, reached through PULSE_SERVER; PulseAudio (idle exit
#     off), or with QUENLITH_TEST_SOUND_SERVER=pipewire PipeWire with WirePlumber and
#     pipewire-pulse on the private session bus; QUENLITH_TEST_SOUND_CONTROL names its script
#     (scripts/test-sound-server.sh), whose "restart" kills it and starts it again as it was;
#   - a private D-Bus session bus with GNOME Keyring's Secret Service, unlocked;
#   - Xvfb for tests that need real windows (DISPLAY is set; Qt itself defaults to offscreen),
#     with a small desktop on it: openbox as the EWMH window manager, tint2 as a panel whose
#     system tray (XEmbed) owns _NET_SYSTEM_TRAY_S0, and picom as the compositing manager
#     (_NET_WM_CM_S0), each with a private configuration so that nothing of the user's is read;
#   - the accessibility bus (at-spi-bus-launcher) on the private session bus, with
#     QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 so that Qt programs publish their controls over AT-SPI.
# Nothing listens on the network: every service uses a Unix socket in a private folder.
# QUENLITH_TEST_DESKTOP=xfce runs Xfce on the X server instead of openbox, tint2 and picom: xfwm4
# (with its own compositor) and xfce4-panel with its status tray, which draws StatusNotifierItems
# itself and is also the XEmbed tray. QUENLITH_TEST_DESKTOP=gnome runs GNOME Shell on Wayland
# instead of the X server and its desktop, with PipeWire as the sound server (start_gnome below).
# QUENLITH_TEST_DESKTOP=kwin runs KWin on Wayland with XWayland and Plasma's shell, whose panel at
# the bottom holds its tray (start_kwin below).
# QUENLITH_TEST_TRAY_POSITION (top or bottom, default bottom) puts the tray panel at that edge;
# QUENLITH_TEST_SERVICES_TIMING=1 prints how long the desktop took to come up.
#
#   scripts/with-test-services.sh COMMAND [ARGS...]
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

desktop=${QUENLITH_TEST_DESKTOP:-openbox}
case "$desktop" in
  openbox | xfce | gnome | kwin) ;;
  *)
    echo "$0: QUENLITH_TEST_DESKTOP must be openbox, xfce, gnome or kwin" >&2
    exit 2
    ;;
esac
# The Wayland desktops' compositors (mutter, KWin) choose their X display themselves (the first
# free one from :0), and GNOME Shell wants a system bus: the run moves into namespaces of its own
# (mounts, network, processes), where the X socket folders, /run/dbus and /run/systemd are private,
# 127.0.0.1 is its own, and every process the desktop starts ends with the run.
wayland_desktop=''
case "$desktop" in gnome | kwin) wayland_desktop=1 ;; esac
if [ -n "$wayland_desktop" ] && [ -z "${QUENLITH_TEST_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: the $desktop test desktop runs in namespaces of its own, which takes root" >&2
    exit 2
  fi
  exec unshare --mount --net --pid --fork --mount-proc --propagation private \
    env QUENLITH_TEST_NAMESPACE=1 "$0" "$@"
fi
if [ -n "${QUENLITH_TEST_NAMESPACE:-}" ]; then
  ip link set lo up
  for folder in /run/systemd /run/dbus /tmp/.X11-unix /tmp/.ICE-unix; do
    mkdir -p "$folder"
    mount -t tmpfs tmpfs "$folder"
  done
  chmod 1777 /tmp/.X11-unix /tmp/.ICE-unix
  # No login records: with them the shell asks logind, which does not run here, and dies.
  dbus-daemon --system --fork --nopidfile
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/quenlith-services.XXXXXX")
pids=()
sound_from=''

# Ends the processes named (newest first) and waits for them, at most five seconds each.
stop_pids() {
  local reversed=()
  for ((i = $# - 1; i >= 0; i--)); do
    reversed+=("${@:i+1:1}")
  done
  for pid in "${reversed[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${reversed[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
}

cleanup() {
  local status=$?
  # Newest first: the desktop's clients leave before the X server and the bus they talk to, and
  # the sound server (whose processes its script knows, a restart's too) leaves in its turn.
  if [ -n "$sound_from" ]; then
    stop_pids "${pids[@]:sound_from}"
    "$QUENLITH_TEST_SOUND_CONTROL" stop || true
    stop_pids "${pids[@]:0:sound_from}"
  else
    stop_pids "${pids[@]}"
  fi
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

# --- session bus with the Secret Service ------------------------------------------------------
dbus_address="unix:path=$root/run/bus"
# What the bus starts (KDE's daemon, for one) writes to its log, not to the run's output.
dbus-daemon --session --address="$dbus_address" --nofork --nopidfile --syslog-only >"$root/dbus.log" 2>&1 &
pids+=("$!")
export DBUS_SESSION_BUS_ADDRESS="$dbus_address"
for _ in $(seq 100); do
  [ -S "$root/run/bus" ] && break
  sleep 0.05
done
# The login keyring's password, for the tests that lock it and answer its unlock prompt.
export QUENLITH_TEST_KEYRING_PASSWORD=quenlith-test
printf '%s' "$QUENLITH_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$root/keyring.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done

# --- sound server ---------------------------------------------------------------------------
# Started and stopped by its own script, which the tests call to restart it (a lost server).
# GNOME on Debian 12 plays through PipeWire.
sound_server=pulseaudio
if [ "$desktop" = gnome ]; then sound_server=pipewire; fi
case "${QUENLITH_TEST_SOUND_SERVER:-$sound_server}" in
  pulseaudio | pipewire) ;;
  *)
    echo "$0: QUENLITH_TEST_SOUND_SERVER must be pulseaudio or pipewire" >&2
    exit 2
    ;;
esac
QUENLITH_TEST_SOUND_CONTROL="$(cd "$(dirname "$0")" && pwd)/test-sound-server.sh"
export QUENLITH_TEST_SOUND_CONTROL QUENLITH_TEST_SOUND_DIR="$root/sound"
# Everything started after it ends before it, everything before it after it.
sound_from=${#pids[@]}
"$QUENLITH_TEST_SOUND_CONTROL" start "${QUENLITH_TEST_SOUND_SERVER:-$sound_server}"
pulse_socket=$(cat "$QUENLITH_TEST_SOUND_DIR/socket")
export PULSE_SERVER="unix:$pulse_socket"

# --- X server (the Wayland desktops bring their own XWayland) ------------------------------------
if [ -z "$wayland_desktop" ]; then
  exec 5>"$root/display"
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1920x1080x24 >"$root/xvfb.log" 2>&1 &
  pids+=("$!")
  exec 5>&-
  for _ in $(seq 100); do
    [ -s "$root/display" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(cat "$root/display")"
  # What the bus starts on demand shows there too: the keyring's unlock prompt (gcr-prompter).
  dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || true
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# Waits (at least twenty seconds, more on a busy machine: a window manager took longer than ten
# beside a full machine's builds) until PROBE succeeds; fails the whole run when it never does, so
# that no test runs on half a desktop.
#   wait_for WHAT PROBE
wait_for() {
  local what=$1 probe=$2
  for _ in $(seq 400); do
    eval "$probe" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "$0: $what did not start" >&2
  exit 1
}
# Succeeds when the X selection named $1 has an owner (xprop cannot ask that).
selection_owned() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
display = x.XOpenDisplay(None)
sys.exit(0 if display and x.XGetSelectionOwner(display, x.XInternAtom(display, sys.argv[1].encode(), 0)) else 1)
PY
}

# --- test desktop ---------------------------------------------------------------------------
desktop_started=$EPOCHREALTIME
mkdir -p "$root/desktop"
# openbox as the window manager, picom as the compositor, tint2's tray.
start_openbox() {
  cat > "$root/desktop/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>2</number><firstdesk>1</firstdesk></desktops>
  <keyboard/>
  <mouse>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
  <menu><file>/dev/null</file></menu>
</openbox_config>
XML
  openbox --config-file "$root/desktop/openbox.xml" --sm-disable >"$root/openbox.log" 2>&1 &
  pids+=("$!")
  wait_for "the window manager" "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

  # tint2 restarts itself (dropping the tray for a moment) when a compositor appears after it.
  picom --config /dev/null --backend xrender --no-fading-openclose >"$root/picom.log" 2>&1 &
  pids+=("$!")
  wait_for "the compositing manager" "selection_owned _NET_WM_CM_S0"

  case "${QUENLITH_TEST_TRAY_POSITION:-bottom}" in
    top) tray_edge=top ;;
    *) tray_edge=bottom ;;
  esac
  # The panel is dark, as GNOME's top bar and tint2's own default theme are.
  cat > "$root/desktop/tint2rc" <<RC
rounded = 0
border_width = 0
background_color = #1a1a1a 100
border_color = #000000 0
panel_background_id = 1
panel_items = TS
panel_size = 100% 30
panel_position = $tray_edge center horizontal
panel_layer = top
panel_monitor = all
panel_dock = 0
wm_menu = 0
strut_policy = follow_size
autohide = 0
systray_padding = 2 2 4
systray_icon_size = 22
systray_sort = ascending
systray_monitor = 1
RC
  # tint2 has been seen to exit in the middle of a run, taking the tray every later test needs with
  # it; a keeper starts it again and says so.
  (
    trap 'kill "$tray" 2>/dev/null; exit 0' TERM
    while :; do
      tint2 -c "$root/desktop/tint2rc" >>"$root/tint2.log" 2>&1 &
      tray=$!
      wait "$tray" && status=0 || status=$?
      echo "$0: the tray panel (tint2) ended with status $status; starting it again" >&2
      sleep 0.2
    done
  ) &
  pids+=("$!")
  wait_for "the tray panel" "selection_owned _NET_SYSTEM_TRAY_S0"
}

# Xfce as Debian installs it: xfwm4 with its own compositor, and xfce4-panel at the bottom with
# a separator and its status tray, which owns both org.kde.StatusNotifierWatcher and the XEmbed
# tray. The panel's settings are written before its first start, or it asks its first-run question.
start_xfce() {
  local channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channel"
  cat > "$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
XML
  xfwm4 --compositor=on --sm-client-disable >"$root/xfwm4.log" 2>&1 &
  pids+=("$!")
  wait_for "the window manager" "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
  wait_for "the compositing manager" "selection_owned _NET_WM_CM_S0"
  xfce4-panel --sm-client-disable >"$root/xfce4-panel.log" 2>&1 &
  pids+=("$!")
  wait_for "the tray panel" "selection_owned _NET_SYSTEM_TRAY_S0"
  wait_for "the status notifier host" "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q 'boolean true'"
}

start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$root/at-spi.log" 2>&1 &
  pids+=("$!")
  wait_for "the accessibility bus" "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q 'unix:'"
}

# The X display and its key that the compositor gave XWayland, read off XWayland's command line.
use_xwayland() {
  # KWin 6 starts XWayland only once an X client connects to the display it listens on (its
  # socket, the only one in this namespace's /tmp/.X11-unix): a first knock, refused without the
  # cookie XWayland is then started with, brings it up.
  local knock=0
  while ! pgrep -x Xwayland >/dev/null && [ "$knock" -lt 100 ]; do
    local socket
    socket=$(find /tmp/.X11-unix -maxdepth 1 -name 'X*' 2>/dev/null | sed -n 's|.*/X\([0-9]*\)$|\1|p' | head -n 1)
    if [ -n "$socket" ]; then DISPLAY=":$socket" timeout 2 xprop -root >/dev/null 2>&1 || true; fi
    knock=$((knock + 1))
    sleep 0.1
  done
  wait_for "XWayland" "pgrep -x Xwayland"
  local xwayland
  xwayland=$(tr '\0' ' ' <"/proc/$(pgrep -x Xwayland | head -n 1)/cmdline")
  DISPLAY=$(echo "$xwayland" | grep -o ' :[0-9]*' | head -n 1 | tr -d ' ')
  export DISPLAY WAYLAND_DISPLAY=quenlith-wayland
  if echo "$xwayland" | grep -q -- ' -auth '; then
    XAUTHORITY=$(echo "$xwayland" | grep -o -- '-auth [^ ]*' | cut -d' ' -f2)
    export XAUTHORITY
  fi
  wait_for "XWayland's display" "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

# KWin on Wayland (5.27 on Debian 12, 6.3 on Debian 13) with one virtual output and XWayland, and
# Plasma's shell (a Wayland client) with its panel and tray at the bottom. KDE's daemon loads the
# status notifier watcher by itself only in a session of its own Plasma version
# (KDE_SESSION_VERSION, 6 with kded6): in any other it takes the watcher's bus name but shows no
# watcher under it, and no item or host can register. KWin's own program carries a file capability
# that this machine does not let it use, so a copy runs (its platform plugin wants the name to end in
# kwin_wayland), in a process group of its own, with its checks of who may take screenshots and give
# input (the test, tests/tools/kwin-input) off. Services the bus starts (the activity manager
# that the shell insists on, KDE's daemon) start on the Wayland display.
start_kwin() {
  start_accessibility_bus
  local plasma_version=5
  if command -v kded6 >/dev/null; then plasma_version=6; fi
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=$plasma_version
  mkdir -p "$root/desktop/bin"
  cp /usr/bin/kwin_wayland "$root/desktop/bin/kwin_wayland"
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 setsid "$root/desktop/bin/kwin_wayland" --virtual --width 1920 \
    --height 1080 --xwayland --socket quenlith-wayland --no-lockscreen >"$root/kwin.log" 2>&1 &
  pids+=("$!")
  use_xwayland
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
    KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORM=wayland
  # With its accessibility tree on the bus: where KWin takes no screenshots (KWin 6 without a GPU),
  # the desktop test finds the tray's icon there.
  QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 plasmashell --no-respawn >"$root/plasmashell.log" 2>&1 &
  pids+=("$!")
  # The watcher itself, not only its name, with the tray's host registered.
  wait_for "the status notifier host" "dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered | grep -q 'boolean true'"
  # The panel's strut, which KWin reports to X clients as their work area.
  wait_for "the panel" "xprop -root _NET_WORKAREA | grep -Eq '= [0-9]+, [0-9]+, [0-9]+, ([0-9]{1,3}|10[0-7][0-9])$'"
}

# GNOME Shell (43 on Debian 12, 48 on Debian 13) headless on Wayland, one virtual monitor, XWayland for X clients: in the overview
# at first, which the run leaves, and with the AppIndicator extension's StatusNotifierItem tray
# unless QUENLITH_TEST_GNOME_TRAY=0. Native Wayland windows and the shell take input through mutter's
# remote desktop interface (tests/tools/mutter-input), X clients through XTest as elsewhere.
start_gnome() {
  # The shell's session has the accessibility bus before the shell starts.
  start_accessibility_bus
  XDG_SESSION_TYPE=wayland gnome-shell --headless --wayland --virtual-monitor 1920x1080 \
    --wayland-display quenlith-wayland >"$root/gnome-shell.log" 2>&1 &
  pids+=("$!")
  # It may crash as it is ended; that is no news for the run's output.
  disown "$!"
  use_xwayland
  # It opens the overview once it has started; the run then leaves it, as a click on the empty
  # workspace would.
  local overview="gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method \
    org.freedesktop.DBus.Properties"
  wait_for "the shell" "$overview.Get org.gnome.Shell OverviewActive | grep -q true"
  wait_for "the shell's workspace" "$overview.Set org.gnome.Shell OverviewActive '<false>' && sleep 0.5 &&
    $overview.Get org.gnome.Shell OverviewActive | grep -q false"
  wait_for "the window manager" "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
  if [ "${QUENLITH_TEST_GNOME_TRAY:-1}" != 0 ]; then
    gsettings set org.gnome.shell disable-user-extensions false
    gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
    wait_for "the status notifier host" "dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q 'boolean true'"
  fi
}

case "$desktop" in
  openbox) start_openbox ;;
  xfce) start_xfce ;;
  gnome) start_gnome ;;
  kwin) start_kwin ;;
esac
if [ -z "$wayland_desktop" ]; then start_accessibility_bus; fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
if [ -n "${QUENLITH_TEST_SERVICES_TIMING:-}" ]; then
  awk -v a="$desktop_started" -v b="$EPOCHREALTIME" 'BEGIN { printf "test desktop ready in %.2f s\n", b - a }' >&2
fi

set +e
"$@"
status=$?
set -e
exit "$status"
