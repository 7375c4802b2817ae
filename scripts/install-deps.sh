#!/usr/bin/env bash
# Installs the Debian packages Quenlith needs on Debian 12 or 13, those not installed yet.
#   scripts/install-deps.sh [build|test]
# build: what building and running the program needs, read from debian/control, the one list of
#   it: the source's Build-Depends (less debhelper, which only the package's own build uses) with
#   build-essential, the binary package's Depends, and of each Recommends the first choice when
#   none of its choices is installed (a sound server, a Secret Service).
# test (the default): that, and the test rig below on top: the tools, desktops, sound servers,
#   sanitizers, fuzzing, benchmarks and packaging tools that scripts/test.sh uses.
set -euo pipefail
cd "$(dirname "$0")/.."
set_name=${1:-test}
case $set_name in build | test) ;; *) echo "install-deps.sh: build or test, not $set_name" >&2; exit 2 ;; esac

# The one name that differs between the releases: each has its own clang (with libFuzzer).
. /etc/os-release
case ${VERSION_ID:-} in
  12) clang=14 ;;
  13) clang=19 ;;
  *) echo "install-deps.sh: Debian 12 or 13 is needed, this is ${PRETTY_NAME:-unknown}" >&2; exit 1 ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep 'install ok installed' >/dev/null
}

# The packages of one field of debian/control's paragraph that holds FIRST_FIELD (Source or
# Package), a line each; alternatives stay together on one line, "a|b"; versions, architectures and
# substitution variables go.
#   control_field FIRST_FIELD FIELD
control_field() {
  awk -v first="$1" -v field="$2" '
    /^$/ { paragraph = 0; next }
    $0 ~ "^" first ":" { paragraph = 1 }
    !paragraph { next }
    /^[^ \t#]/ { reading = ($0 ~ "^" field ":"); sub("^[^:]*:", "") }
    /^#/ { next }
    reading { value = value " " $0 }
    END { print value }
  ' debian/control | tr ',' '\n' | sed -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/<[^>]*>//g' \
    -e 's/\$[{][^}]*[}]//g' -e 's/[[:space:]]//g' | grep -v '^$' || true
}

packages=(build-essential)
for entry in $(control_field Source Build-Depends) $(control_field Package Depends); do
  case $entry in debhelper-compat) continue ;; esac
  packages+=("${entry%%|*}")
done
# Recommends with none of their choices installed: the first choice this release has is taken
# once the package lists are fresh (a choice may exist on one release only).
open_choices=()
for entry in $(control_field Package Recommends); do
  chosen=''
  IFS='|' read -ra choices <<<"$entry"
  for choice in "${choices[@]}"; do
    if installed "$choice"; then chosen=$choice; fi
  done
  if [ -z "$chosen" ]; then open_choices+=("$entry"); fi
done

if [ "$set_name" = test ]; then
  packages+=(
    # tools: the format check, the source's own listing, the faster linker
    clang-format git lld
    # the tests' own libraries: the backend double's HTTP server, Qt 5 compatibility for the QML tests
    qt6-httpserver-dev qt6-5compat-dev qml6-module-qtquick-dialogs
    # the Debian package: its build, the tool that installs its build dependencies, its checks;
    # the maker of the Debian 13 tree that builds and tests that release (scripts/debian13.sh)
    debhelper dpkg-dev devscripts equivs lintian appstream desktop-file-utils debootstrap
    # sanitizer builds (GCC's runtimes) and the fuzz targets (clang with libFuzzer)
    libasan8 libubsan1 libtsan2 "clang-$clang" "libclang-rt-$clang-dev"
    # benchmarks
    libbenchmark-dev
    # test services
    pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus dbus-bin gnome-keyring libsecret-tools
    xvfb xauth espeak-ng sox openssl procps
    # the backend double signs its users' access tokens (ES256) with OpenSSL
    libssl-dev
    # test desktop: window manager, tray host, compositor, accessibility bus, input driver, and the
    # RandR library the monitor-split helper drives; ImageMagick's import for the journey's screenshots
    openbox tint2 picom at-spi2-core python3-pyatspi xdotool x11-utils libxrandr2 imagemagick
    # the Xfce test desktop: its window manager and compositor, its panel with the status tray
    xfwm4 xfce4-panel
    # the KDE test desktop: KWin on Wayland with XWayland, Plasma's shell with its tray (Qt 5 on
    # Wayland), the activity manager it insists on; the protocol and library the input helper
    # (tests/tools/kwin-input) speaks to KWin with; for both Wayland desktops, the loopback of the
    # namespace they run in (ip)
    kwin-wayland xwayland plasma-workspace plasma-desktop qtwayland5 kactivitymanagerd iproute2
    plasma-wayland-protocols libwayland-dev libwayland-bin
    # the GNOME test desktop: GNOME Shell on Wayland with XWayland, its AppIndicator extension's tray,
    # its screenshot tool (XWayland's root window shows none of the shell's drawing); and for both
    # Wayland desktops weston's terminal, a native Wayland window to click
    gnome-shell mutter gnome-shell-extension-appindicator gnome-screenshot weston
    # the session benchmark's script of the same protocol (bench/node-client.js)
    nodejs
    # backend tests: the database's migrations and pgTAP tests on a private PostgreSQL cluster
    # (scripts/test-database.sh); the release's default PostgreSQL and pg_prove
    postgresql pgtap libtap-parser-sourcehandler-pgtap-perl
  )
  # npm installs the pinned Deno below; a nodejs that brings its own npm conflicts with Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi

# Installs what is missing of the packages, with the first available choice of each open Recommends.
install_missing() {
  missing=()
  for p in "${packages[@]}"; do
    if ! installed "$p"; then missing+=("$p"); fi
  done

  if [ ${#missing[@]} -eq 0 ] && [ ${#open_choices[@]} -eq 0 ]; then
    return 0
  fi

  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  for entry in "${open_choices[@]}"; do
    IFS='|' read -ra choices <<<"$entry"
    for choice in "${choices[@]}"; do
      # (grep reads to the end: with -q it could end apt-cache early, which pipefail counts)
      if apt-cache policy "$choice" 2>/dev/null | grep 'Candidate: [^(]' >/dev/null; then
        missing+=("$choice")
        break
      fi
    done
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install_missing

# The backend's edge function, for the tests: the pinned Deno (tests/backend, from its lock file),
# and the function's and its tests' packages in Deno's cache (DENO_DIR, tests/backend/.deno unless
# set), so that scripts/test-function.sh runs without downloading.
if [ "$set_name" = test ]; then
  npm ci --prefix tests/backend --no-audit --no-fund --prefer-offline --loglevel=error
  root=$PWD
  (cd supabase/functions/realtime-token &&
    DENO_DIR=${DENO_DIR:-$root/tests/backend/.deno} DENO_NO_UPDATE_CHECK=1 \
      "$root/tests/backend/node_modules/.bin/deno" install --frozen --config deno.json --entrypoint index.ts tests/*.ts)
fi
