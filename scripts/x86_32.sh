# shellcheck shell=bash
# How this machine runs 32-bit x86 programs (the plugin, 32-bit Wine and the
# 32-bit tests are such programs): natively, through an emulator, or not at
# all; and the setup that makes them run where they cannot. Sourced by the
# other scripts; CMake runs it as `bash scripts/x86_32.sh i386_emulator`.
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
# away); the qemu-user package that was there before setup installed its
# own (its version, or an empty line where there was none). Its binfmt_misc
# entry needs no note: its name says whose it is.
SETUP_NOTES=/var/lib/ryx
BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
QEMU_KEPT=$SETUP_NOTES/qemu-user-version
BACKPORTS_SOURCES=/etc/apt/sources.list.d/ryx-backports.sources
OS_RELEASE=/etc/os-release
QEMU=/usr/bin/qemu-i386
# 32-bit x86 ELF executables (type EXEC or DYN, machine 3), as qemu's own
# binfmt rules match them; binfmt_misc takes the magic in hex.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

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
# asked its version, whatever path it has here.
how_program_runs() { # PROGRAM
    local program dir echoed="" runner="" version="" pid to from
    program=$(readlink -f "$1")
    dir=$(mktemp -d)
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
    rm -r "$dir"
    [[ $echoed == r ]] || return 1
    if [[ $runner == "$program" ]]; then
        echo kernel
    else
        printf '%s\n%s\n' "$runner" "$version"
    fi
}

# How a 32-bit x86 program starts here, as how_program_runs says.
how_32bit_programs_run() {
    local probe status=0
    probe=$(mktemp)
    write_probe "$probe"
    how_program_runs "$probe" || status=$?
    rm -f "$probe"
    return $status
}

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

# Says what stops 32-bit Wine here, and fails if nothing does: no 32-bit
# program starts, or they run under a qemu before 10, which loads programs
# where Wine needs Windows' address space (Wine stops with "failed to map
# the shared user data", or hangs).
what_stops_32bit_wine() {
    local how emulator version
    if ! how=$(how_32bit_programs_run); then
        echo "no 32-bit program starts on this machine"
        return 0
    fi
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
    mkdir -p "$SETUP_NOTES"
    this_boot >"$BINFMT_MOUNTED"
}

# Installs qemu-user 10 or later where an older one or none is installed
# (from bookworm-backports on Debian 12, through the mirror apt already
# uses; from the release's own archive on later ones), and registers it for
# 32-bit x86 programs under setup's own name, in front of any other entry.
# Says in one line why, what it did and how to undo it.
enable_32bit_emulation() { # WHY
    local steps=() codename mirror suite=()
    if (($(qemu_major "$QEMU") < 10)); then
        [[ ${RYX_NO_INSTALL:-} != 1 ]] || die "$1, and qemu-user 10 is not installed (and RYX_NO_INSTALL=1)"
        codename=$(. "$OS_RELEASE" && echo "${VERSION_CODENAME:-}")
        if [[ $codename == bookworm ]]; then
            if [[ ! -f $BACKPORTS_SOURCES ]]; then
                mirror=$(debian_mirror) || die "no apt source for $codename found, so bookworm-backports cannot be added"
                printf '%s\n' \
                    "# Added by ryx's scripts/setup.sh for qemu-user 10 (bash scripts/setup.sh undo removes it)." \
                    'Types: deb' "URIs: $mirror" 'Suites: bookworm-backports' 'Components: main' \
                    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$BACKPORTS_SOURCES"
                steps+=("added bookworm-backports ($BACKPORTS_SOURCES)")
            fi
            suite=(-t bookworm-backports)
        fi
        if [[ ! -f $QEMU_KEPT ]]; then
            mkdir -p "$SETUP_NOTES"
            if have_package qemu-user; then
                dpkg-query -W -f='${Version}\n' qemu-user >"$QEMU_KEPT"
                steps+=("noted qemu-user $(<"$QEMU_KEPT") for undo to install again ($QEMU_KEPT)")
            else
                echo >"$QEMU_KEPT"
            fi
        fi
        apt_quietly update || return 1
        apt_quietly install "${suite[@]}" qemu-user || return 1
        steps+=("installed qemu-user $(dpkg-query -W -f='${Version}' qemu-user)")
    fi
    mount_binfmt_misc || return 1
    # Registered afresh where it is there already, so that it is the last.
    [[ ! -e $BINFMT/$BINFMT_NAME ]] || echo -1 >"$BINFMT/$BINFMT_NAME"
    echo ":$BINFMT_NAME:M::$I386_MAGIC:$I386_MASK:$QEMU:FP" >"$BINFMT/register" || return 1
    steps+=("registered $QEMU for them as binfmt_misc entry $BINFMT_NAME, in front of any other (until reboot)")
    echo "setup: $1, so 32-bit programs run emulated: $(printf '%s; ' "${steps[@]}")undo: bash scripts/setup.sh undo"
}

# Takes back what enable_32bit_emulation did, and nothing else.
undo_32bit_emulation() {
    if [[ -e $BINFMT/$BINFMT_NAME ]]; then
        echo -1 >"$BINFMT/$BINFMT_NAME"
        echo "removed the binfmt_misc entry $BINFMT_NAME that setup registered"
    fi
    # An older setup.sh noted nothing where it installed qemu-user from
    # backports with none there before.
    if [[ ! -f $QEMU_KEPT && -f $BACKPORTS_SOURCES ]] &&
        dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | grep -q bpo; then
        echo >"$QEMU_KEPT"
    fi
    if [[ -f $BACKPORTS_SOURCES ]]; then
        rm -f "$BACKPORTS_SOURCES"
        apt_quietly update
        echo "removed $BACKPORTS_SOURCES"
    fi
    if [[ -f $QEMU_KEPT ]]; then
        local kept
        kept=$(<"$QEMU_KEPT")
        if [[ -n $kept ]]; then
            apt_quietly install --allow-downgrades "qemu-user=$kept" ||
                die "could not install again qemu-user $kept, which setup replaced"
            echo "installed again qemu-user $kept, which setup had replaced"
        elif have_package qemu-user; then
            apt_quietly remove qemu-user
            echo "removed qemu-user, which setup had installed"
        fi
        rm -f "$QEMU_KEPT"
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
    # An older setup.sh registered its entry as qemu-i386, and kept there an
    # entry of that name that it replaced: its own undo takes those back.
    local note
    for note in "$SETUP_NOTES/binfmt-registered" "$SETUP_NOTES/binfmt-qemu-i386"; do
        [[ ! -f $note ]] || echo "left $note, which an older setup.sh wrote: its own undo takes back what it names"
    done
    rmdir "$SETUP_NOTES" 2>/dev/null || true
}

# Run as a command, it runs the function it is given.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    "$@"
fi
