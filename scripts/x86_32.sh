# shellcheck shell=bash
# How this machine runs 32-bit x86 programs (the plugin, 32-bit Wine and the
# 32-bit tests are such programs): natively, through an emulator, or not at
# all; and the setup that makes them run where they cannot. Sourced by the
# other scripts; run as a command, it answers the one question CMake asks:
# `bash scripts/x86_32.sh i386_emulator`.
#
# Some kernels run no 32-bit code at all. There, qemu-user (10.0 or later:
# 7.2 loads libraries where Wine needs Windows' address space) registered
# with binfmt_misc for 32-bit x86 programs runs them, Wine included. Setup
# registers it under a name of its own: of the entries that match a file,
# the kernel uses the one registered last, so setup's goes in front of
# whatever is there, and no one else's entry is ever touched.

# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BINFMT=/proc/sys/fs/binfmt_misc
BINFMT_NAME=ryx-qemu-i386
# What setup did, noted for undo to take back, and only that: the mount of
# binfmt_misc it made, with the boot it was made in (a reboot takes it
# away); every package its install of qemu-user changed, as it was before,
# a line each: "PACKAGE VERSION MARK" (VERSION none where it was not
# installed; MARK manual or auto, as apt-mark says). Its binfmt_misc entry
# needs no note: its name says whose it is.
SETUP_NOTES=/var/lib/ryx
BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
PACKAGES_KEPT=$SETUP_NOTES/packages
BACKPORTS_SOURCES=/etc/apt/sources.list.d/ryx-backports.sources
APT_SOURCE_PARTS=/etc/apt/sources.list.d
OS_RELEASE=/etc/os-release
QEMU=/usr/bin/qemu-i386
# 32-bit x86 ELF executables (type EXEC or DYN, machine 3), as qemu's own
# binfmt rules match them; binfmt_misc takes the magic in hex.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# The clone: its builds start their programs there, so programs start
# there wherever ryx can be built at all.
REPOSITORY=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Writes a probe: a 127-byte static 32-bit x86 executable that reads a
# byte, writes it back, and exits once its input ends.
write_probe() { # FILE
    # ELF header, one loadable segment at 0x08048000, then:
    # push $0; mov %esp,%ecx; mov $1,%edx; xor %ebx,%ebx; mov $3,%eax (read);
    # int $0x80; inc %ebx; mov $4,%eax (write); int $0x80; dec %ebx;
    # mov $3,%eax (read, until the input ends); int $0x80; xor %ebx,%ebx;
    # mov $1,%eax (exit); int $0x80
    printf '%b' \
        "$I386_MAGIC" '\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
        '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x28\x00' \
        '\x00\x00\x00\x00' \
        '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
        '\x7f\x00\x00\x00\x7f\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
        '\x6a\x00\x89\xe1\xba\x01\x00\x00\x00\x31\xdb\xb8\x03\x00\x00\x00\xcd\x80' \
        '\x43\xb8\x04\x00\x00\x00\xcd\x80\x4b\xb8\x03\x00\x00\x00\xcd\x80' \
        '\x31\xdb\xb8\x01\x00\x00\x00\xcd\x80' >"$1"
    chmod +x "$1"
}

# How PROGRAM starts here, as the kernel starts it (PROGRAM reads a byte,
# writes it back, and exits once its input ends): "kernel" where the kernel
# runs it itself; otherwise the program the kernel hands it to (an
# emulator, or a script's interpreter) and, on a second line, its version
# if it is a qemu. Fails where it does not start. While PROGRAM waits for
# its input to end, /proc shows what runs it, and that very program is
# asked its version, whatever path it has here. In a subshell, whose EXIT
# trap removes its pipes however it ends.
how_program_runs() ( # PROGRAM
    program=$(readlink -f "$1") dir=""
    trap 'rm -rf "$dir"' EXIT
    dir=$(mktemp -d)
    echoed="" runner="" version=""
    mkfifo "$dir/in" "$dir/out"
    "$program" <"$dir/in" >"$dir/out" 2>/dev/null &
    pid=$!
    exec {to}>"$dir/in" {from}<"$dir/out"
    # In a subshell: a program that has ended already is no reason to stop.
    (printf r >&"$to") 2>/dev/null || true
    read -r -t 30 -N 1 -u "$from" echoed || true
    if [[ $echoed == r ]]; then
        runner=$(readlink "/proc/$pid/exe")
        [[ $runner == "$program" ]] || version=$(qemu_version "/proc/$pid/exe")
    fi
    exec {to}>&- {from}<&-
    wait "$pid" || true
    [[ $echoed == r ]] || exit 1
    if [[ $runner == "$program" ]]; then
        echo kernel
    else
        printf '%s\n%s\n' "$runner" "$version"
    fi
)

# How a 32-bit x86 program starts here, as how_program_runs says. The probe
# is started from the first place where a program starts at all (a script
# tells): the temporary folder (TMPDIR, or /tmp), or else the clone
# (hardened machines mount /tmp noexec). Fails with status 1 where the
# probe does not start, and 2 where no program starts from either place.
how_32bit_programs_run() (
    work=""
    trap 'rm -rf "$work"' EXIT
    for place in "${TMPDIR:-/tmp}" "$REPOSITORY"; do
        work=$(mktemp -d "$place/ryx-probe.XXXXXX" 2>/dev/null) || continue
        printf '#!/bin/sh\nhead -c 1\ncat >/dev/null\n' >"$work/script"
        chmod +x "$work/script"
        if how_program_runs "$work/script" >/dev/null; then
            write_probe "$work/probe"
            how_program_runs "$work/probe"
            exit
        fi
        rm -r "$work"
        work=""
    done
    exit 2
)

# The emulator that 32-bit x86 programs run under here, if any.
i386_emulator() {
    local how
    how=$(how_32bit_programs_run) && [[ $how != kernel ]] && head -n 1 <<<"$how"
}

emulates_32bit() { i386_emulator >/dev/null; }

# The version qemu's banner gives for a qemu program, such as 7.2.22, or
# nothing; and its major version, or 0.
qemu_version() { "$1" --version 2>/dev/null | sed -n '1s/^qemu-[^ ]* version \([0-9][0-9.]*\).*/\1/p'; }
qemu_major() {
    local version
    version=$(qemu_version "$1")
    echo "${version%%.*}" | grep . || echo 0
}

# Says what stops 32-bit Wine here, if anything, with its status: 0 where
# an emulator can help (no 32-bit program starts, or they run under a qemu
# before 10, which loads programs where Wine needs Windows' address space:
# Wine stops with "failed to map the shared user data", or hangs); 1 where
# nothing stops it; 2 where no program starts where ryx starts them, which
# no emulator changes.
what_stops_32bit_wine() {
    local how status=0 emulator version
    how=$(how_32bit_programs_run) || status=$?
    case $status in
        0) ;;
        2)
            echo "no program starts from ${TMPDIR:-/tmp} or from $REPOSITORY (are both mounted noexec?)," \
                "and ryx's builds and tests start theirs from the clone"
            return 2
            ;;
        *)
            echo "no 32-bit program starts on this machine"
            return 0
            ;;
    esac
    [[ $how != kernel ]] || return 1
    { read -r emulator && read -r version; } <<<"$how" || true
    [[ -n $version ]] && ((${version%%.*} < 10)) || return 1
    echo "32-bit programs here run under $emulator (qemu $version), and 32-bit Wine needs qemu 10 or later"
}

# This boot of the kernel.
this_boot() { cat /proc/sys/kernel/random/boot_id; }

# True when a note (a file whose last line names a boot) was made in this
# boot.
noted_this_boot() { # NOTE
    [[ -f $1 && $(tail -n 1 "$1") == "$(this_boot)" ]]
}

# The entries registered with binfmt_misc, a path a line.
binfmt_entries() {
    local entry
    for entry in "$BINFMT"/*; do
        [[ -f $entry && $entry != */register && $entry != */status ]] && echo "$entry"
    done
    return 0
}

# Mounts binfmt_misc where it is not, and notes it for undo.
mount_binfmt_misc() {
    [[ ! -e $BINFMT/register ]] || return 0
    mount -t binfmt_misc binfmt_misc "$BINFMT" || return 1
    mkdir -p "$SETUP_NOTES" && this_boot >"$BINFMT_MOUNTED"
}

# The sources file that adds bookworm-backports from MIRROR.
backports_source() { # MIRROR
    printf '%s\n' \
        "# Added by ryx's scripts/setup.sh for qemu-user 10 (bash scripts/setup.sh undo removes it)." \
        'Types: deb' "URIs: $1" 'Suites: bookworm-backports' 'Components: main' \
        'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
}

# Runs COMMAND... with APT_OPTIONS set so that apt-get and apt-cache see
# the machine's own sources, and SOURCE (the text of a sources file setup
# has yet to add) if it is not empty, through package lists fetched afresh
# into a folder of their own: nothing of the machine's apt changes, and the
# folder goes with the subshell, however it ends.
with_apt_sources() ( # SOURCE COMMAND...
    work=""
    trap 'rm -rf "$work"' EXIT
    work=$(mktemp -d)
    mkdir -p "$work/sources" "$work/lists/partial"
    find "$APT_SOURCE_PARTS" -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) -exec cp -t "$work/sources" {} +
    [[ -z $1 ]] || printf '%s\n' "$1" >"$work/sources/ryx-backports.sources"
    APT_OPTIONS=(-o "Dir::Etc::SourceParts=$work/sources" -o "Dir::State::Lists=$work/lists"
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
    quietly apt-get "${APT_OPTIONS[@]}" -qq update || exit 1
    "${@:2}"
)

# What apt-get -s says an install changes: a line a package, "PACKAGE
# VERSION", VERSION the one installed now, or none. apt-get -s says
# "Inst P [NOW] (NEW ...)", "Inst P (NEW ...)" where P is not installed,
# and "Remv P [NOW]" (or Purg).
package_changes() {
    awk '$1 == "Inst" || $1 == "Remv" || $1 == "Purg" {
        now = "none"
        if ($3 ~ /^\[.*\]$/) now = substr($3, 2, length($3) - 2)
        print $2, now
    }'
}

# Whether an apt source (bookworm-backports aside, which undo removes)
# offers PACKAGE at VERSION, so that undo can install it again. apt-cache
# madison says "PACKAGE | VERSION | URI SUITE/COMPONENT ARCH Packages".
offered() { # PACKAGE VERSION
    apt-cache "${APT_OPTIONS[@]}" madison "$1" |
        awk -F'|' -v version="$2" '{ gsub(/ /, "", $2) } $2 == version && $3 !~ / bookworm-backports\// { found = 1 }
                                   END { exit !found }'
}

# Works out, with apt-get -s, what `apt-get install ARGS...` would change,
# and prints it as package_changes does. Fails, saying so, where it would
# replace or remove a version that undo could not install again.
planned_changes() { # ARGS...
    local simulated changes package version
    simulated=$(apt-get "${APT_OPTIONS[@]}" -s -qq --no-install-recommends install "$@" 2>&1) ||
        die "apt-get cannot install $*: $simulated"
    changes=$(package_changes <<<"$simulated")
    while read -r package version; do
        [[ -z $package || $version == none ]] || offered "$package" "$version" ||
            die "installing $* would replace $package $version, which no apt source offers, so setup's undo" \
                "could not install it again; nothing was changed"
    done <<<"$changes"
    printf '%s\n' "$changes"
}

# Notes, for undo, each package of CHANGES (as package_changes prints them)
# as it is now: its version and mark. A package noted before keeps its
# first note, which says how setup found it.
note_packages() { # CHANGES
    local package version mark
    mkdir -p "$SETUP_NOTES"
    while read -r package version; do
        [[ -n $package ]] || continue
        [[ ! -f $PACKAGES_KEPT ]] || ! awk -v p="$package" '$1 == p { found = 1 } END { exit !found }' "$PACKAGES_KEPT" ||
            continue
        mark=-
        if [[ $version != none ]]; then
            mark=auto
            [[ -z $(apt-mark showmanual "$package") ]] || mark=manual
        fi
        echo "$package $version $mark" >>"$PACKAGES_KEPT"
    done <<<"$1"
}

# Installs qemu-user 10 or later where an older one or none is installed
# (from bookworm-backports on Debian 12, through the mirror apt already
# uses; from the release's own archive on later ones), and registers it for
# 32-bit x86 programs under setup's own name, in front of any other entry.
# Before it changes anything, it works out every package the install
# changes and notes each as it is; where undo could not put one back, it
# says so and changes nothing. Says in one line why, what it did and how to
# undo it; fails if a step fails.
enable_32bit_emulation() { # WHY
    local steps=() codename suite=() source="" mirror changes
    if (($(qemu_major "$QEMU") < 10)); then
        [[ ${RYX_NO_INSTALL:-} != 1 ]] || die "$1, and qemu-user 10 is not installed (and RYX_NO_INSTALL=1)"
        codename=$(. "$OS_RELEASE" && echo "${VERSION_CODENAME:-}")
        if [[ $codename == bookworm ]]; then
            suite=(-t bookworm-backports)
            if [[ ! -f $BACKPORTS_SOURCES ]]; then
                mirror=$(debian_mirror) || die "no apt source for $codename found, so bookworm-backports cannot be added"
                source=$(backports_source "$mirror")
            fi
        fi
        # Nothing has changed yet where this fails: it has said why.
        changes=$(with_apt_sources "$source" planned_changes "${suite[@]}" qemu-user) || exit 1
        note_packages "$changes" || return 1
        if [[ -n $source ]]; then
            printf '%s\n' "$source" >"$BACKPORTS_SOURCES" || return 1
            steps+=("added bookworm-backports ($BACKPORTS_SOURCES)")
        fi
        apt_quietly update || return 1
        apt_quietly install "${suite[@]}" qemu-user || return 1
        steps+=("installed qemu-user $(dpkg-query -W -f='${Version}' qemu-user), having noted the package(s) it changed as they were: $(cut -d' ' -f1 <<<"$changes" | paste -sd' ') ($PACKAGES_KEPT)")
    fi
    mount_binfmt_misc || return 1
    # Registered afresh where it is there already, so that it is the last.
    [[ ! -e $BINFMT/$BINFMT_NAME ]] || echo -1 >"$BINFMT/$BINFMT_NAME" || return 1
    echo ":$BINFMT_NAME:M::$I386_MAGIC:$I386_MASK:$QEMU:FP" >"$BINFMT/register" || return 1
    steps+=("registered $QEMU for them as binfmt_misc entry $BINFMT_NAME, in front of any other (until reboot)")
    echo "setup: $1, so 32-bit programs run emulated: $(printf '%s; ' "${steps[@]}")undo: bash scripts/setup.sh undo"
}

# Takes back what enable_32bit_emulation did, and nothing else: every
# package as it was noted, its mark included.
undo_32bit_emulation() {
    if [[ -e $BINFMT/$BINFMT_NAME ]]; then
        echo -1 >"$BINFMT/$BINFMT_NAME"
        echo "removed the binfmt_misc entry $BINFMT_NAME that setup registered"
    fi
    if [[ -f $BACKPORTS_SOURCES ]]; then
        rm -f "$BACKPORTS_SOURCES"
        apt_quietly update
        echo "removed $BACKPORTS_SOURCES"
    fi
    if [[ -f $PACKAGES_KEPT ]]; then
        local package version mark back=() manual=() auto=()
        while read -r package version mark; do
            if [[ $version == none ]]; then back+=("$package-"); else back+=("$package=$version"); fi
            case $mark in
                manual) manual+=("$package") ;;
                auto) auto+=("$package") ;;
            esac
        done <"$PACKAGES_KEPT"
        apt_quietly install --allow-downgrades "${back[@]}" ||
            die "could not put back the packages setup changed (apt-get install ${back[*]})"
        # apt-get marks every package it is asked to install as manual.
        ((${#manual[@]} == 0)) || apt-mark manual "${manual[@]}" >/dev/null
        ((${#auto[@]} == 0)) || apt-mark auto "${auto[@]}" >/dev/null
        echo "put back the packages setup changed, as they were: ${back[*]}"
        rm -f "$PACKAGES_KEPT"
    fi
    if noted_this_boot "$BINFMT_MOUNTED" && mountpoint -q "$BINFMT"; then
        # Unmounting would drop every entry in it: only an empty one goes.
        if [[ -z $(binfmt_entries) ]]; then
            umount "$BINFMT"
            echo "unmounted binfmt_misc, which setup had mounted"
        else
            echo "left binfmt_misc mounted: it holds entries that setup did not make"
        fi
    fi
    rm -f "$BINFMT_MOUNTED"
    rmdir "$SETUP_NOTES" 2>/dev/null || true
}

# Makes 32-bit Wine run here where an emulator can: where something stops
# it, sets up qemu-user 10 (as root); where it still cannot run, takes back
# what it did, and fails saying why, unless RYX_ALLOW_SKIPS=1 asks for the
# tests that need it to be reported as skipped.
setup_32bit_wine() {
    local why status=0
    why=$(what_stops_32bit_wine) || status=$?
    case $status in
        1) return 0 ;;
        2) die "$why" ;;
    esac
    [[ $(id -u) == 0 ]] || needs_root "$why; setting up qemu-user 10 to run them"
    if enable_32bit_emulation "$why" && ! why=$(what_stops_32bit_wine); then
        return 0
    fi
    echo "setup: 32-bit Wine still cannot run ($why), so setup takes back what it did:" >&2
    undo_32bit_emulation >&2
    if [[ ${RYX_ALLOW_SKIPS:-} == 1 ]]; then
        echo "setup: RYX_ALLOW_SKIPS=1, so the tests that need 32-bit Wine are skipped" >&2
        return 0
    fi
    die "$why, even with setup's qemu-user, so neither 32-bit Wine nor the plugin can run here" \
        "(RYX_ALLOW_SKIPS=1 reports the tests that need them as skipped)"
}

# As a command: which emulator runs 32-bit programs here (CMake asks, to
# know where the tests' processor models are emulated).
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    [[ $* == i386_emulator ]] || {
        echo "usage: bash scripts/x86_32.sh i386_emulator" >&2
        exit 2
    }
    i386_emulator
fi
