#!/usr/bin/env bash
# Runs a command in a clone of this repository (its last commit) inside a
# fresh root of a Debian release, as a new user's machine of that release
# would run it, on this machine's kernel (as root):
#
#   bash scripts/debian_root.sh RELEASE COMMAND...
#   bash scripts/debian_root.sh trixie bash scripts/test.sh
#
# debootstrap makes the root (minbase, with git and ca-certificates) from
# the Debian mirror apt already uses. The exit status is the command's.
# Whatever way it ends, a failure or a stop included, it ends the processes
# left running in the root, takes away the mounts it made there, and
# deletes the root.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"
(($# >= 2)) || {
    echo "usage: debian_root.sh RELEASE COMMAND..." >&2
    exit 2
}
release=$1
shift
[[ $(id -u) == 0 ]] || die "run this as root: it makes a Debian root and runs a command in it with chroot"
repository=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
install_missing debootstrap
mirror=$(debian_mirror) || die "no Debian mirror found among apt's sources"

root=$(mktemp -d /var/tmp/ryx-debian-"$release".XXXXXX)
# The processes whose root is the fresh root: only what this script started
# runs there.
processes_in_root() {
    local process
    for process in /proc/[0-9]*; do
        [[ $(readlink "$process/root" 2>/dev/null) == "$root" ]] && echo "${process#/proc/}"
    done
    return 0
}
# The mounts below the root, the innermost first.
mounts_in_root() { awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r; }
clean_up() {
    local pids mount
    trap - EXIT INT TERM HUP
    pids=$(processes_in_root)
    if [[ -n $pids ]]; then
        # shellcheck disable=SC2086 # one pid a word
        kill $pids 2>/dev/null || true
        sleep 2
        pids=$(processes_in_root)
        # shellcheck disable=SC2086
        [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
    fi
    for mount in $(mounts_in_root); do umount "$mount" || umount --lazy "$mount"; done
    [[ -z $(mounts_in_root) ]] || die "$root is left in place: mounts remain below it"
    rm -rf --one-file-system "$root"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "== a fresh Debian $release root, from $mirror"
quietly debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root" "$mirror"
mount -t proc proc "$root/proc"
# binfmt_misc as this machine has it: where its 32-bit programs run through
# qemu, so do the root's.
if mountpoint -q /proc/sys/fs/binfmt_misc; then
    mount -t binfmt_misc binfmt_misc "$root/proc/sys/fs/binfmt_misc"
fi
# The machine's devices, without letting what happens below them in the
# root reach the machine's own /dev.
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone --quiet "$repository" "$root/root/ryx"

echo "== in Debian $release ($(cat "$root/etc/debian_version")): $*"
# In the background, so that a signal to this script is handled at once:
# bash runs a trap only when the command in the foreground has ended.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/ryx && exec "$@"' debian_root "$@" &
status=0
wait $! || status=$?
exit $status
