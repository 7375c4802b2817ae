#!/usr/bin/env bash
# Tests the Debian package that scripts/package.sh built, as a user gets it:
#   - lintian on the build (.changes: the package and its build record), failing on any error or
#     warning (one that must stay belongs in debian/quenlith.lintian-overrides, with its reason);
#   - the AppStream metadata and the desktop entry the package ships (appstreamcli validate --no-net,
#     desktop-file-validate);
#   - installed with apt on this machine: `/usr/bin/quenlith --version`, the manual page's options
#     against `quenlith --help`; then on the test desktop (scripts/with-test-services.sh): what the
#     program loads beside its libraries at start (QML modules, Qt plugins, fonts) comes from a
#     package it depends on or recommends, and the build's own tests of the whole program run
#     against /usr/bin/quenlith and /usr/libexec/quenlith: the desktop test (tray icon, panel,
#     a signed-in session against the doubles) and the capture guard restoring a killed run's muted
#     application; with the newer package (package.sh --newer), the upgrade to it keeps the
#     settings, the history and the stored sign-in;
#   - purged, nothing of it is left: every path the package brought that was not there before is
#     gone, and dpkg knows nothing of it.
# A run never leaves the package installed, whatever fails. It refuses to run where the package is
# installed already, which it would remove. apt and dpkg go through sudo when not run as root.
#   scripts/test-package.sh BUILD_FOLDER PACKAGE_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."

# What the program loads at start beside the libraries it links, mapped into its memory: every QML
# module, Qt plugin and font must come from a package that quenlith depends on (directly or
# further down) or recommends, or a user's machine may lack it.
#   check_loaded_files WORK
check_loaded_files() {
  local work=$1 pid last='' now same=0
  # Nowhere to reach: every address on this machine's closed port.
  QT_QPA_PLATFORM=xcb QUENLITH_BACKEND_URL=https://127.0.0.1:9 QUENLITH_REALTIME_HOST=127.0.0.1:9 \
    QUENLITH_WEBSITE_URL=https://127.0.0.1:9/ QUENLITH_UPDATE_FEED_URL=https://127.0.0.1:9/feed.xml \
    /usr/bin/quenlith --panel >"$work/loaded.log" 2>&1 &
  pid=$!
  # Started once its main window and panel are built: the files it has mapped stay the same for 2 s.
  for _ in $(seq 150); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || break
    now=$({ awk '$6 ~ /^\// { print $6 }' "/proc/$pid/maps" 2>/dev/null || true; } | sort -u | md5sum)
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0 last=$now; fi
    [ "$same" -ge 10 ] && break
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$0: /usr/bin/quenlith ended at its start; it said:" >&2
    cat "$work/loaded.log" >&2
    return 1
  fi
  awk '$6 ~ /^\/usr\/(lib\/[^/]*\/qt6\/(qml|plugins)|share\/fonts)\// { print $6 }' "/proc/$pid/maps" | sort -u >"$work/loaded"
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  if [ ! -s "$work/loaded" ]; then
    echo "$0: the program mapped no QML module, plugin or font; it said:" >&2
    cat "$work/loaded.log" >&2
    return 1
  fi
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances quenlith | grep -v '^ ' | tr -d '<>' >"$work/allowed"
  dpkg-query -W -f='${Recommends}' quenlith | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' >>"$work/allowed"
  local missing=''
  while read -r owner path; do
    grep -qx "${owner%%:*}" "$work/allowed" || missing+="  $path ($owner)"$'\n'
  done < <(xargs dpkg -S <"$work/loaded" | sed 's/, [^:]*//; s/: / /')
  if [ -n "$missing" ]; then
    printf '%s: the program loads files of packages it neither depends on nor recommends:\n%s' "$0" "$missing" >&2
    return 1
  fi
  echo "test-package: the $(wc -l <"$work/loaded") QML modules, plugins and fonts it loads come from its dependencies"
}

# On the test desktop: the check above, then the build's tests of the whole program against the
# installed one (the environment names it and its helpers).
#   scripts/test-package.sh --on-test-desktop BUILD_FOLDER WORK
if [ "${1:-}" = --on-test-desktop ]; then
  check_loaded_files "$3"
  exec ctest --test-dir "$2" --output-on-failure --timeout 600 \
    -R '^(test_program_desktop|test_program_capture_guard|test_program_upgrade)$'
fi

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_FOLDER PACKAGE_FOLDER (the tests' build, and scripts/package.sh's output)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
packages=$(cd "$2" && pwd)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(sed -n 's/^project(Quenlith VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb="$packages/quenlith_${version}_$arch.deb"
changes="$packages/quenlith_${version}_$arch.changes"
newer="$packages/quenlith_$version.1_$arch.deb"
for file in "$deb" "$changes"; do
  if [ ! -f "$file" ]; then
    echo "$0: no $file: build it with scripts/package.sh" >&2
    exit 2
  fi
done

installed() {
  dpkg-query -W -f='${db:Status-Status}' quenlith 2>/dev/null | grep -qv '^not-installed$'
}
if installed; then
  echo "$0: quenlith is installed on this machine already; this test installs and purges it, so remove it first" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quenlith-package.XXXXXX")
cleanup() {
  local status=$?
  if installed; then
    echo "test-package: purging the package" >&2
    "${sudo[@]}" apt-get purge -y -qq quenlith >/dev/null || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step() { echo "test-package: $*"; }

# --- the package's files -----------------------------------------------------------------------
step "lintian"
lintian --fail-on error,warning --display-info "$changes"
dpkg-deb -x "$deb" "$work/root"
step "AppStream metadata and desktop entry"
# The developer is given twice: as <developer> for AppStream 1.0 (Debian 13), which deprecates
# <developer_name>, and as <developer_name> for 0.16 (Debian 12) and its readers, which do not know
# <developer>. Each version's one remark on the other's form passes; any other remark fails.
validation=$(appstreamcli validate --no-net --strict "$work/root/usr/share/metainfo/app.quenlith.Quenlith.metainfo.xml" 2>&1) || {
  remarks=$(echo "$validation" | grep -E '^[EWIP]: ' |
    grep -vE ': (developer-name-tag-deprecated|unknown-tag developer)$' || true)
  if [ -n "$remarks" ] || ! echo "$validation" | grep -qE '^[EWIP]: '; then
    echo "$validation" >&2
    exit 1
  fi
}
desktop-file-validate "$work/root/usr/share/applications/app.quenlith.Quenlith.desktop"

# --- installed ---------------------------------------------------------------------------------
# What the package will bring that the machine does not have yet: exactly that must be gone after
# the purge (folders shared with other packages stay).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' | while read -r path; do
  [ -e "$path" ] || echo "$path"
done >"$work/new-paths"
step "installing $deb"
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  exit 1
}
dpkg -L quenlith >"$work/listed"
for path in /usr/bin/quenlith /usr/libexec/quenlith/quenlith-capture-guard /usr/libexec/quenlith/quenlith-windows; do
  grep -qx "$path" "$work/listed" || { echo "$0: the package has no $path" >&2; exit 1; }
done
answer=$(/usr/bin/quenlith --version)
if [ "$answer" != "Quenlith $version" ]; then
  echo "$0: /usr/bin/quenlith --version says '$answer', not 'Quenlith $version'" >&2
  exit 1
fi
step "the manual page against --help"
help_options=$(/usr/bin/quenlith --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
man_options=$(zcat /usr/share/man/man1/quenlith.1.gz | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -o '\\-\\-[a-z][a-z-]*' |
  sed 's/\\-/-/g' | sort -u)
if [ "$help_options" != "$man_options" ]; then
  echo "$0: quenlith --help names $(echo $help_options), the manual page $(echo $man_options)" >&2
  exit 1
fi

upgrade=''
if [ -f "$newer" ]; then
  upgrade="${sudo[*]} apt-get install -y -qq --no-install-recommends $newer"
fi
step "on the test desktop"
QUENLITH_TEST_PROGRAM=/usr/bin/quenlith QUENLITH_TEST_HELPERS=/usr/libexec/quenlith \
  QUENLITH_TEST_UPGRADE="$upgrade" QUENLITH_TEST_UPGRADED_VERSION="$version.1" \
  scripts/with-test-services.sh "$0" --on-test-desktop "$build" "$work"

# --- purged ------------------------------------------------------------------------------------
step "purging"
"${sudo[@]}" apt-get purge -y -qq quenlith >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  exit 1
}
if installed || ls /var/lib/dpkg/info/quenlith.* >/dev/null 2>&1; then
  echo "$0: dpkg still knows quenlith after the purge" >&2
  exit 1
fi
left=$(while read -r path; do if [ -e "$path" ]; then echo "$path"; fi; done <"$work/new-paths")
if [ -n "$left" ]; then
  echo "$0: the purge left the package's" $left >&2
  exit 1
fi
step "passed: $(wc -l <"$work/listed") paths installed, $(wc -l <"$work/new-paths") new ones gone after the purge"
