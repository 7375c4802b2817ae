#!/usr/bin/env bash
# Builds the Debian package of Quenlith as Debian builds its own (dpkg-buildpackage with debian/),
# from a copy of this work tree's files (those git tracks or would track), and leaves
# quenlith_VERSION_amd64.deb with its .buildinfo and .changes in build-deb/ (QUENLITH_PACKAGE_DIR
# names another folder). The build dependencies that debian/control names are installed first when
# any is missing (mk-build-deps with apt-get, through sudo when not run as root). Install the result
# with `sudo apt install ./build-deb/quenlith_VERSION_amd64.deb`.
#
# The version is the project's (CMakeLists.txt); debian/changelog and the AppStream metadata's
# newest release must name the same one, or nothing is built.
#
# --newer also builds a second package from the same tree, its version one step higher
# (VERSION.1 in the changelog, the project and the metadata), without cleaning first, so that only
# what the version reaches is compiled again: the package an upgrade test installs over the first
# (scripts/test-package.sh). Other arguments go to dpkg-buildpackage.
#
# A package is built on the release it is for (its dependencies are that release's libraries).
# QUENLITH_PACKAGE_RELEASE=13 on another release builds the Debian 13 package in the Debian 13 tree
# of scripts/debian13.sh (QUENLITH_DEBIAN13_ROOT names its folder; it needs root), into
# build-deb-debian13 unless QUENLITH_PACKAGE_DIR names another folder inside this tree.
#   scripts/package.sh [--newer] [DPKG_BUILDPACKAGE_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "${QUENLITH_PACKAGE_RELEASE:-}" = 13 ] && ! grep -qs '^VERSION_ID="13"' /etc/os-release; then
  exec scripts/debian13.sh --deps none -- \
    env QUENLITH_PACKAGE_DIR="${QUENLITH_PACKAGE_DIR:-build-deb-debian13}" scripts/package.sh "$@"
fi

newer=''
if [ "${1:-}" = --newer ]; then
  newer=1
  shift
fi
out=${QUENLITH_PACKAGE_DIR:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# The tools that read debian/control, before anything else.
tools=()
for p in dpkg-dev devscripts equivs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || tools+=("$p")
done
if [ ${#tools[@]} -gt 0 ]; then
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${tools[@]}"
fi
if ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
  echo "package: installing the build dependencies of debian/control" >&2
  deps_dir=$(mktemp -d)
  trap 'rm -rf "$deps_dir"' EXIT
  (cd "$deps_dir" && "${sudo[@]}" mk-build-deps --install --remove \
    --tool 'apt-get -y -qq --no-install-recommends' "$repo/debian/control")
fi

version=$(sed -n 's/^project(Quenlith VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -S Version)
release_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' resources/quenlith.metainfo.xml | head -n 1)
if [ -z "$version" ] || [ "$changelog_version" != "$version" ] || [ "$release_version" != "$version" ]; then
  echo "package: the versions differ: CMakeLists.txt '$version', debian/changelog '$changelog_version'," \
    "resources/quenlith.metainfo.xml's newest release '$release_version'" >&2
  exit 1
fi

# A tree of its own, made anew each time: the build starts from nothing, as on a clean clone.
tree="$out/quenlith-$version"
rm -rf "$tree"
mkdir -p "$tree"
# A file git lists that the work tree no longer has (deleted, not yet committed) is left out.
git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$tree"
rm -f "$out"/quenlith_*.deb "$out"/quenlith-dbgsym_*.deb "$out"/quenlith_*.buildinfo "$out"/quenlith_*.changes
(cd "$tree" && dpkg-buildpackage -us -uc -b -jauto "$@")
echo "package: $out/quenlith_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"

if [ -n "$newer" ]; then
  next="$version.1"
  maintainer=$(sed -n 's/^Maintainer: //p' "$tree/debian/control")
  (
    cd "$tree"
    sed -i "s/^project(Quenlith VERSION $version /project(Quenlith VERSION $next /" CMakeLists.txt
    sed -i "0,/<release version=/s//<release version=\"$next\" date=\"$(date -u +%F)\"\/>\n    &/" \
      resources/quenlith.metainfo.xml
    {
      printf 'quenlith (%s) unstable; urgency=medium\n\n' "$next"
      printf '  * A newer build of %s, to test an upgrade over it.\n\n' "$version"
      printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
      cat debian/changelog
    } >debian/changelog.next
    mv debian/changelog.next debian/changelog
    # Built again without the clean, on the first build's tree: only what the version reaches.
    rm -f debian/debhelper-build-stamp
    dpkg-buildpackage -us -uc -b -nc -jauto "$@"
  )
  echo "package: $out/quenlith_${next}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
fi
