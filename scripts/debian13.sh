#!/usr/bin/env bash
# Runs a command in a Debian 13 ("trixie") system kept in a folder, with this source tree
# bind-mounted at the same path, so a Debian 12 machine (or any Debian) builds and tests Quenlith
# against Debian 13's Qt, compilers and services. The system is made with debootstrap from Debian's
# mirror the first time, or when the folder holds no finished one; a finished one is reused, its
# packages brought up to date when they were last updated more than QUENLITH_DEBIAN13_MAX_AGE hours
# (24) ago. Then scripts/install-deps.sh runs inside it with the given set (build: building and
# running; test: everything scripts/test.sh needs; none: nothing), and the command runs from the
# caller's folder (or the source tree's top when the caller is outside it), as root, in a clean
# environment that keeps the QUENLITH_* settings and CMAKE_BUILD_TYPE, with /proc, /sys, /dev
# (with /dev/pts), a fresh /dev/shm and /run mounted, and a worktree's repository read-only.
# Everything is mounted in a mount namespace of its own (unshare), so nothing stays mounted on the
# host however the command ends; the mounts are also taken down in order on exit.
# With --copy the command runs on a copy of the tree's files instead (those git tracks or would
# track, as a fresh clone has them, in a git repository of their own), kept in the Debian 13 tree
# at /srv/quenlith with its build folders between runs: its builds then share nothing with this
# tree's (scripts/test.sh's fixed folders build, build-asan, build-deb...), so the two releases'
# runs can go side by side.
#   scripts/debian13.sh [--root DIR] [--deps build|test|none] [--copy] [--] [COMMAND [ARGS...]]
# DIR is QUENLITH_DEBIAN13_ROOT, or ../debian13 beside the source tree; it must lie outside the
# source tree. With no COMMAND it runs an interactive shell. Needs root (debootstrap, chroot,
# mounts) and the mirror QUENLITH_DEBIAN13_MIRROR (http://deb.debian.org/debian).
#
# The whole script is one block, which bash reads to its end before it runs any of it: a checkout
# that changes this file while a command runs in the tree does not change what runs after it.
{
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd -P)

root=${QUENLITH_DEBIAN13_ROOT:-$(dirname "$repo")/debian13}
deps=test
copy=''
while [ $# -gt 0 ]; do
  case $1 in
    --root) root=$2; shift 2 ;;
    --deps) deps=$2; shift 2 ;;
    --copy) copy=1; shift ;;
    --) shift; break ;;
    -*) echo "debian13.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
case $deps in build | test | none) ;; *) echo "debian13.sh: --deps takes build, test or none" >&2; exit 2 ;; esac
mirror=${QUENLITH_DEBIAN13_MIRROR:-http://deb.debian.org/debian}
max_age_hours=${QUENLITH_DEBIAN13_MAX_AGE:-24}
suite=trixie

if [ "$(id -u)" -ne 0 ]; then
  echo "debian13.sh: needs root (debootstrap, chroot and mounts)" >&2
  exit 1
fi
mkdir -p "$root"
root=$(cd "$root" && pwd -P)
case "$root/" in
  "$repo"/*) echo "debian13.sh: the tree's folder $root lies inside the source tree" >&2; exit 2 ;;
esac
if [ "$root" = / ]; then echo "debian13.sh: refusing / as the tree's folder" >&2; exit 2; fi

# Everything below runs in a private mount namespace: the mounts die with it.
if [ -z "${QUENLITH_DEBIAN13_NAMESPACE:-}" ]; then
  export QUENLITH_DEBIAN13_NAMESPACE=1
  exec unshare --mount --propagation private -- "$0" --root "$root" --deps "$deps" ${copy:+--copy} -- "$@"
fi

stamp_dir=$root/var/lib/quenlith-debian13
log() { echo "debian13.sh: $*" >&2; }

# A finished debootstrap removes its work folder; a tree that still has one, or none of Debian 13's
# release files, was cut short and is made again.
finished() {
  [ -x "$root/usr/bin/apt-get" ] && [ ! -d "$root/debootstrap" ] &&
    grep -qs "^VERSION_CODENAME=$suite\$" "$root/etc/os-release"
}

make_tree() {
  if ! command -v debootstrap >/dev/null; then
    log "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 debootstrap >/dev/null
  fi
  if [ -n "$(ls -A "$root")" ]; then
    # Only a tree debootstrap left behind is cleared, never some other folder given by mistake.
    if [ ! -d "$root/debootstrap" ] && [ ! -f "$stamp_dir/made" ]; then
      log "$root holds something that is not an unfinished Debian tree; give an empty folder"
      exit 1
    fi
    log "clearing the unfinished tree in $root"
    rm -rf --one-file-system "${root:?}"/*
  fi
  log "debootstrap $suite from $mirror into $root"
  debootstrap --variant=minbase --components=main --include=ca-certificates "$suite" "$root" "$mirror"
  mkdir -p "$stamp_dir"
  date +%s >"$stamp_dir/made"
}

configure_tree() {
  mkdir -p "$stamp_dir"
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
EOF
  # No service starts from a package's installation: there is no init in the tree.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  # D-Bus wants a machine id; the tree has its own.
  if [ ! -s "$root/etc/machine-id" ]; then
    od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$root/etc/machine-id"
    echo >>"$root/etc/machine-id"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  # The certificate authorities this machine adds to Debian's (a network's own, through which the
  # package registries are reached) are the tree's too, for the tools that fetch over TLS there.
  local added=''
  for ca in /usr/local/share/ca-certificates/*.crt; do
    [ -f "$ca" ] || continue
    if ! cmp -s "$ca" "$root$ca"; then
      mkdir -p "$root/usr/local/share/ca-certificates"
      cp "$ca" "$root$ca"
      added=1
    fi
  done
  if [ -n "$added" ] && [ -x "$root/usr/sbin/update-ca-certificates" ]; then
    chroot "$root" /usr/sbin/update-ca-certificates >/dev/null
  fi
}

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT

# mount_at TARGET MOUNT_ARGS...
mount_at() {
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

mount_all() {
  # The tree's root a mount point of its own, as a system's root is: tools that make namespaces in
  # it (unshare, for the Wayland test desktops) change its propagation.
  mount_at "$root" --bind "$root"
  mount --make-private "$root"
  mount_at "$root/proc" -t proc proc
  mount_at "$root/sys" --rbind /sys
  mount_at "$root/dev" --rbind /dev
  mount_at "$root/dev/shm" -t tmpfs -o mode=1777 shm
  mount_at "$root/run" -t tmpfs -o mode=755 run
  mount_at "$root$repo" --bind "$repo"
  # A worktree's repository lies elsewhere: git in the tree (the format check, the package's file
  # list) reads it there, and only reads it.
  local git_dir
  git_dir=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  case "$git_dir/" in
    / | "$repo"/*) ;;
    *)
      if [ -d "$git_dir" ]; then
        mount_at "$root$git_dir" --bind "$git_dir"
        mount -o remount,bind,ro "$root$git_dir"
      fi
      ;;
  esac
}

# The copy's place in the tree, and where the command runs: the caller's folder, or the same
# folder of the copy, or the source tree's top when the caller is outside it.
copy_dir=/srv/quenlith
work_dir=$PWD
case "$work_dir/" in "$repo"/*) ;; *) work_dir=$repo ;; esac
if [ -n "$copy" ]; then work_dir=$copy_dir${work_dir#"$repo"}; fi

# The tree's files into the copy, which loses what they no longer have but keeps its build folders.
make_copy() {
  local dest=$root$copy_dir
  mkdir -p "$dest"
  find "$dest" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
  (cd "$repo" && git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$dest"
  git -C "$dest" init -q
  git -C "$dest" add -A
}

# in_tree COMMAND [ARGS...]: runs COMMAND in the tree with a clean environment, but for the
# project's own settings (QUENLITH_*, those of this script aside) and CMake's build type.
in_tree() {
  local dir=$work_dir name
  local settings=()
  for name in $(compgen -e); do
    case $name in
      QUENLITH_DEBIAN13_*) ;;
      QUENLITH_* | CMAKE_BUILD_TYPE) settings+=("$name=${!name}") ;;
    esac
  done
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "${settings[@]}" \
    /bin/bash -c 'cd "$1" && shift && exec "$@"' bash "$dir" "$@"
}

if ! finished; then make_tree; fi
[ -f "$stamp_dir/made" ] || { mkdir -p "$stamp_dir"; date +%s >"$stamp_dir/made"; }
configure_tree
mount_all
if [ -n "$copy" ]; then make_copy; fi

updated=$(cat "$stamp_dir/updated" 2>/dev/null || echo 0)
if [ $(($(date +%s) - updated)) -gt $((max_age_hours * 3600)) ]; then
  log "bringing the tree's packages up to date"
  in_tree apt-get update -qq
  in_tree apt-get full-upgrade -y -qq --no-install-recommends >/dev/null
  date +%s >"$stamp_dir/updated"
fi

top=$repo
if [ -n "$copy" ]; then top=$copy_dir; fi
if [ "$deps" != none ]; then in_tree "$top/scripts/install-deps.sh" "$deps"; fi

status=0
if [ $# -eq 0 ]; then in_tree /bin/bash -i || status=$?; else in_tree "$@" || status=$?; fi
exit "$status"
}
