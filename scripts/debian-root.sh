#!/usr/bin/env bash
# Runs the suite (or COMMAND) in a minimal Debian root, as a fresh server of that release has
# it: debootstrap's minbase with git and ca-certificates, nothing else.
#
#   scripts/debian-root.sh RELEASE [COMMAND]
#
# RELEASE is bookworm (12) or trixie (13). The root is made once and kept under
# build/debian-roots/RELEASE/base; every run works on a fresh copy of it, so that packages an
# earlier run installed hide no missing install step. The current checkout's committed HEAD
# is cloned into the copy's /root/orbis, and COMMAND (default: ./test) runs there as root in a
# clean environment (CI and ORBIS_WERROR are passed on). proc, sys, dev, dev/pts and a tmpfs
# on /tmp and /dev/shm are mounted for the run and unmounted again whatever happens.
#
# Exit status: that of COMMAND; 75 when the root could not be made (no package mirror
# answered), so that a caller can tell "could not try" from "failed".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

case "${1:-}" in
    bookworm|12) release=bookworm ;;
    trixie|13) release=trixie ;;
    *) echo "usage: scripts/debian-root.sh bookworm|trixie|12|13 [COMMAND]" >&2; exit 2 ;;
esac
shift
command="${*:-./test}"

if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/debian-root.sh: debootstrap, chroot and mount need root; run it as root." >&2
    exit 2
fi
. scripts/ensure-packages.sh
command -v debootstrap >/dev/null || install_packages debootstrap debian-archive-keyring

place="$root/build/debian-roots/$release"
base="$place/base"
work="$place/work"
mkdir -p "$place"

# The mirror this machine's own package sources name, so that the root is made from where the
# machine gets its packages; debootstrap's default otherwise.
apt_mirror() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) {print $i; exit}}' "$f"
    done | head -n 1
    if [ -f /etc/apt/sources.list ]; then
        awk '$1 == "deb" {for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\/.*\/debian\/?$/) {print $i; exit}}' /etc/apt/sources.list
    fi
}

# Every process still running inside the root is ended before its mounts go.
end_processes() {
    local p link
    for p in /proc/[0-9]*; do
        link="$(readlink "$p/root" 2>/dev/null)" || continue
        case "$link" in "$work"|"$work"/*) kill -KILL "${p#/proc/}" 2>/dev/null || true ;; esac
    done
}

mounted=()
unmount_all() {
    local i
    end_processes
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
}

if [ ! -f "$base/.complete" ]; then
    rm -rf "$base"
    mirror="$(apt_mirror | head -n 1)"
    echo "Making a minimal Debian $release root in $base (debootstrap${mirror:+ from $mirror}) ..."
    started=$SECONDS
    if ! debootstrap --variant=minbase --include=git,ca-certificates "$release" "$base" ${mirror:+"$mirror"} \
            >"$place/debootstrap.log" 2>&1; then
        echo "scripts/debian-root.sh: the Debian $release root could not be made (no package mirror answered?), see $place/debootstrap.log" >&2
        rm -rf "$base"
        exit 75
    fi
    # The update and security suites, as an installed system has them.
    if [ -f "$base/etc/apt/sources.list" ] && [ -n "$mirror" ]; then
        security="${mirror%/debian}"
        security="${security%/}/debian-security"
        {
            echo "deb $mirror $release main"
            echo "deb $mirror $release-updates main"
            echo "deb $security $release-security main"
        } >"$base/etc/apt/sources.list"
    fi
    # A chroot has no init: package scripts must not start services (PostgreSQL would start
    # a cluster of its own there and outlive the run).
    printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
    chmod 755 "$base/usr/sbin/policy-rc.d"
    touch "$base/.complete"
    echo "The root was made in $((SECONDS - started)) s."
fi

# A fresh copy for this run.
trap unmount_all EXIT
trap 'echo "Debian $release root: interrupted; what ran in it was ended." >&2; exit 130' INT TERM
if [ -d "$work" ]; then
    end_processes
    # Mounts an interrupted run left behind go before the copy does.
    { grep -o " $work[^ ]*" /proc/self/mounts || true; } | sort -r | while read -r m; do umount -l "$m" 2>/dev/null || true; done
    rm -rf --one-file-system "$work"
fi
cp -a "$base" "$work"
cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true

mount -t proc proc "$work/proc" && mounted+=("$work/proc")
mount --bind /sys "$work/sys" && mounted+=("$work/sys")
mount --bind /dev "$work/dev" && mounted+=("$work/dev")
mount --bind /dev/pts "$work/dev/pts" && mounted+=("$work/dev/pts")
mount -t tmpfs -o mode=1777 tmpfs "$work/tmp" && mounted+=("$work/tmp")
mkdir -p "$work/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$work/dev/shm" && mounted+=("$work/dev/shm")

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "Note: the work tree has uncommitted changes; the root runs the committed HEAD ($(git rev-parse --short HEAD))."
fi
git clone -q --no-hardlinks "$root" "$work/root/orbis"

echo "Running '$command' in the Debian $release root ($(cat "$work/etc/debian_version")) ..."
started=$SECONDS
status=0
# In the background, so that Ctrl+C or SIGTERM ends the script at once (bash holds its traps
# until a foreground command ends); leaving ends whatever still runs in the root. A background
# command would start with Ctrl+C ignored, and a script in the root could not take it back.
env --default-signal=INT,QUIT chroot "$work" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CI:+CI="$CI"} ${ORBIS_WERROR:+ORBIS_WERROR="$ORBIS_WERROR"} \
    /bin/bash -c "cd /root/orbis && $command" </dev/null &
wait $! || status=$?
echo "Debian $release root: '$command' ended with status $status after $((SECONDS - started)) s." >&2
exit "$status"
