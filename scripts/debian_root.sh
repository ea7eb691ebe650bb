#!/usr/bin/env bash
# Runs a command in a clone of this repository (its last commit) inside a
# fresh root of a Debian release, as a new user's machine of that release
# would run it, on this machine's kernel (as root):
#
#   bash scripts/debian_root.sh RELEASE COMMAND...
#   bash scripts/debian_root.sh trixie bash scripts/test.sh
#
# debootstrap makes the root (minbase, with git and ca-certificates) from
# the Debian mirror apt already uses. Making it and running the command
# happen in a PID and a mount namespace of their own (util-linux's unshare),
# and the root is a tmpfs mounted only there, on an empty directory in
# /var/tmp, which becomes the namespaces' / before the command starts: when
# the command ends, or the script is stopped in any way (a KILL included),
# the kernel ends every process started there, takes away every mount made
# there and frees the root. The test command's root takes
# about 5 GB of memory, and a tmpfs holds at most half of the machine's. The
# exit status is the command's.
#
# The root sees this machine's binfmt_misc read-only: nothing run there can
# change how the machine runs 32-bit programs. So where 32-bit Wine cannot
# run on the machine yet, this says so before it builds anything.
set -euo pipefail
# shellcheck source=scripts/x86_32.sh
. "$(dirname "$0")/x86_32.sh"
# Root's tools (pivot_root, debootstrap), whatever PATH the caller has.
PATH=$PATH:/usr/sbin:/sbin

# In the namespaces, as their first process: makes the root ROOT, gives it
# what a command needs, makes it the namespaces' / (the machine's goes) and
# runs the command there, all in the background, so that a TERM is handled
# at once (bash runs a trap only when the command in the foreground has
# ended). The TERM ends this process, and with it the namespaces and
# everything in them. Anywhere else its mounts would be the machine's.
if [[ ${1:-} == --in-namespaces ]]; then
    (($$ == 1)) || die "--in-namespaces runs only as the first process of a PID namespace of its own, as debian_root.sh starts it"
    trap 'exit 143' TERM
    root=$2 release=$3 mirror=$4 repository=$5
    shift 5
    {
        # A mount, as / is on a system (a command there that makes a mount
        # namespace sets how / propagates, and / must be a mount for that),
        # and with the mode of a system's / (apt's own user, _apt, fetches
        # through it).
        mount -t tmpfs -o mode=755 ryx-debian "$root"
        quietly debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root" "$mirror"
        mount -t proc proc "$root/proc"
        # The machine's binfmt_misc, read-only.
        if [[ -e $BINFMT/register ]]; then
            mount --bind "$BINFMT" "$root$BINFMT"
            mount -o remount,bind,ro "$root$BINFMT"
        else
            mount -t binfmt_misc -o ro binfmt_misc "$root$BINFMT"
        fi
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 ryx-shm "$root/dev/shm"
        mount -t tmpfs -o mode=1777 ryx-tmp "$root/tmp"
        cp /etc/resolv.conf "$root/etc/resolv.conf"
        git clone --quiet "$repository" "$root/root/ryx"
        echo "== in Debian $release ($(cat "$root/etc/debian_version")): $*"
        # The root becomes /, and the machine's / is detached: a command
        # there sees nothing else of the machine, and may make user
        # namespaces, which the kernel refuses a chrooted process.
        mkdir "$root/.machine"
        cd "$root"
        pivot_root . .machine
        umount --lazy /.machine
        rmdir /.machine
        exec /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI="${CI:-}" RYX_ALLOW_SKIPS="${RYX_ALLOW_SKIPS:-}" \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -c 'cd /root/ryx && exec "$@"' debian_root "$@"
    } &
    wait $!
    exit
fi

(($# >= 2)) || {
    echo "usage: debian_root.sh RELEASE COMMAND..." >&2
    exit 2
}
release=$1
shift
[[ $(id -u) == 0 ]] || die "run this as root: it makes a Debian root with debootstrap and runs a command in it"
stops=0
why=$(what_stops_32bit_wine) || stops=$?
case $stops in
    0)
        [[ ${RYX_ALLOW_SKIPS:-} == 1 ]] ||
            die "$why, and a Debian root cannot change that: run bash scripts/setup.sh demo first" \
                "(bash scripts/setup.sh undo takes it back), or set RYX_ALLOW_SKIPS=1 to skip what needs it"
        ;;
    2) die "$why, and a Debian root cannot change that" ;;
esac
repository=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
install_missing debootstrap
mirror=$(debian_mirror) || die "no Debian mirror found among apt's sources"

# Where the root is mounted in the namespaces; here it stays empty, and
# rmdir never deletes through a mount. Leaving it is a failure, whatever the
# command's status.
root=$(mktemp -d /var/tmp/ryx-debian-"$release".XXXXXX)
remove_mount_point() {
    local status=$?
    rmdir "$root" || exit $((status ? status : 1))
}
trap remove_mount_point EXIT

# Stops the namespaces, once started: a TERM to their first process, which
# unshare forked (or a KILL, should it not have set its trap yet); unshare
# ends once the kernel has ended everything in them.
stop() { # STATUS
    local first tries
    if [[ -n ${namespaces:-} ]]; then
        # The kernel lists it with a space after it.
        read -r first 2>/dev/null <"/proc/$namespaces/task/$namespaces/children" || true
        for ((tries = 0; tries < 50; tries++)); do
            [[ -n $first && -e /proc/$first ]] || break
            kill -TERM "$first" 2>/dev/null || true
            sleep 0.2
        done
        if [[ -z $first ]]; then
            kill -KILL "$namespaces" 2>/dev/null || true
        elif [[ -e /proc/$first ]]; then
            kill -KILL "$first" 2>/dev/null || true
        fi
        wait "$namespaces" || true
    fi
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP

echo "== a fresh Debian $release root, from $mirror, in $root"
# setpriv: should this script be killed outright, so is unshare, and with it
# (--kill-child) the namespaces.
setpriv --pdeathsig KILL unshare --pid --fork --kill-child --mount --propagation private \
    bash "$0" --in-namespaces "$root" "$release" "$mirror" "$repository" "$@" &
namespaces=$!
status=0
wait "$namespaces" || status=$?
exit $status
