#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Quenlith needs.
# This list is the project's only record of its system dependencies.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format git lld
  # the program's icon rendered at each size (rsvg-convert)
  librsvg2-bin
  # the Debian package: its build, the tool that installs its build dependencies, its checks
  debhelper dpkg-dev devscripts equivs lintian appstream desktop-file-utils
  # sanitizer builds (GCC's runtimes) and the fuzz targets (clang with libFuzzer)
  libasan8 libubsan1 libtsan2 clang-14 libclang-rt-14-dev
  # Qt 6.4 and QCoro
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qt6-httpserver-dev qt6-5compat-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes
  qcoro-qt6-dev libgl-dev
  # TIFF (and other) picture decoders for the profile-picture chooser
  qt6-image-formats-plugins
  # platform libraries
  libpulse-dev libsecret-1-dev libsoxr-dev libicu-dev libxcb1-dev libxcb-ewmh-dev libxcb-xinput-dev libxcb-xfixes0-dev
  # fonts
  fonts-material-design-icons-iconfont fonts-jetbrains-mono fonts-comfortaa fonts-noto-color-emoji
  # benchmarks
  libbenchmark-dev
  # test services
  pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus dbus-bin gnome-keyring libsecret-tools xvfb xauth
  espeak-ng sox openssl procps
  # the backend double signs its users' access tokens (ES256) with OpenSSL
  libssl-dev
  # test desktop: window manager, tray host, compositor, accessibility bus, input driver, and the
  # RandR library the monitor-split helper drives; ImageMagick's import for the journey's screenshots
  openbox tint2 picom at-spi2-core python3-pyatspi xdotool x11-utils libxrandr2 imagemagick
  # the Xfce test desktop: its window manager and compositor, its panel with the status tray
  xfwm4 xfce4-panel
  # the KDE test desktop: KWin on Wayland with XWayland, Plasma's shell with its tray (Qt 5 on
  # Wayland), the activity manager it insists on; the protocol and library the input helper
  # (tests/tools/kwin-input) speaks to KWin with
  kwin-wayland xwayland plasma-workspace plasma-desktop qtwayland5 kactivitymanagerd
  plasma-wayland-protocols libwayland-dev libwayland-bin
  # the GNOME test desktop: GNOME Shell on Wayland with XWayland, its AppIndicator extension's tray,
  # its screenshot tool (XWayland's root window shows none of the shell's drawing); and for both
  # Wayland desktops weston's terminal, a native Wayland window to click
  gnome-shell mutter gnome-shell-extension-appindicator gnome-screenshot weston
  # the session benchmark's script of the same protocol (bench/node-client.js)
  nodejs
  # backend tests: the database's migrations and pgTAP tests on a private PostgreSQL cluster
  # (scripts/test-database.sh); Debian's default PostgreSQL (15 on Debian 12) and pg_prove
  postgresql pgtap libtap-parser-sourcehandler-pgtap-perl
)
# npm installs the pinned Deno below; a nodejs that brings its own npm conflicts with Debian's.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The backend's edge function: the pinned Deno (tests/backend, from its lock file), and the
# function's and its tests' packages in Deno's cache (DENO_DIR, tests/backend/.deno unless set),
# so that scripts/test-function.sh runs without downloading.
root=$(cd "$(dirname "$0")/.." && pwd)
npm ci --prefix "$root/tests/backend" --no-audit --no-fund --prefer-offline --loglevel=error
(cd "$root/supabase/functions/realtime-token" &&
  DENO_DIR=${DENO_DIR:-$root/tests/backend/.deno} DENO_NO_UPDATE_CHECK=1 \
    "$root/tests/backend/node_modules/.bin/deno" install --frozen --config deno.json --entrypoint index.ts tests/*.ts)
