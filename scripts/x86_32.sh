# shellcheck shell=bash
# How this machine runs 32-bit x86 programs (the plugin, 32-bit Wine and the
# 32-bit tests are such programs): natively, through qemu-i386, or not at
# all; and the setup that makes them run where the kernel cannot. Sourced by
# the other scripts; CMake runs it as `bash scripts/x86_32.sh i386_emulator`.
#
# Some kernels run no 32-bit code at all. There, qemu-user (10.0 or later:
# 7.2 loads libraries where Wine needs Windows' address space) registered
# with binfmt_misc for 32-bit x86 programs runs them, Wine included.

# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BINFMT=/proc/sys/fs/binfmt_misc
BINFMT_ENTRY=$BINFMT/qemu-i386
# What setup did, noted for undo to take back, and only that: the entry it
# registered and the mount of binfmt_misc it made, each with the boot it
# was made in (a reboot takes both away); an entry of that name that it
# set aside; the qemu-user package that was there before setup installed
# its own (its version, or an empty line where there was none).
SETUP_NOTES=/var/lib/ryx
BINFMT_MADE=$SETUP_NOTES/binfmt-registered
BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
BINFMT_KEPT=$SETUP_NOTES/binfmt-qemu-i386
QEMU_KEPT=$SETUP_NOTES/qemu-user-version
BACKPORTS_SOURCES=/etc/apt/sources.list.d/ryx-backports.sources
# 32-bit x86 ELF executables (type EXEC or DYN, machine 3), as qemu's own
# binfmt rules match them; binfmt_misc lists the magic in hex.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# True when a 32-bit x86 program starts here, by whatever means: a 96-byte
# static ELF executable whose only work is to exit with status 42.
runs_32bit_programs() {
    local probe status=0
    probe=$(mktemp)
    # ELF header, one loadable segment at 0x08048000, then:
    # mov $42, %ebx; mov $1, %eax (exit); int $0x80
    printf '%b' \
        "$I386_MAGIC" '\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
        '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x28\x00' \
        '\x00\x00\x00\x00' \
        '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
        '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
        '\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80' >"$probe"
    chmod +x "$probe"
    "$probe" 2>/dev/null || status=$?
    rm -f "$probe"
    ((status == 42))
}

# The entries registered with binfmt_misc, a path a line.
binfmt_entries() {
    local entry
    for entry in "$BINFMT"/*; do
        [[ -f $entry && $entry != */register && $entry != */status ]] && echo "$entry"
    done
    return 0
}

# The binfmt_misc entry that hands 32-bit x86 programs to an emulator, if
# any: then every 32-bit program here is emulated, even where the kernel
# could run it.
i386_emulator_entry() {
    local magic entry
    magic=$(printf '%b' "$I386_MAGIC" | od -An -tx1 | tr -d ' \n')
    while read -r entry; do
        grep -qx enabled "$entry" || continue
        grep -q "^magic $magic" "$entry" || continue
        grep -q "^interpreter .*qemu" "$entry" || continue
        echo "$entry"
        return 0
    done < <(binfmt_entries) 2>/dev/null
    return 1
}

# The emulator a binfmt_misc entry names.
interpreter_of() { sed -n 's/^interpreter //p' "$1"; }

# The emulator that binfmt_misc hands 32-bit x86 programs to, if any.
i386_emulator() {
    local entry
    entry=$(i386_emulator_entry) || return 1
    interpreter_of "$entry"
}

emulates_32bit() { i386_emulator >/dev/null; }

# The version of a qemu program (following links), such as 7.2.22, or
# nothing; and its major version, or 0.
qemu_version() { "$(readlink -f "$1")" --version 2>/dev/null | sed -n '1s/.* version \([0-9][0-9.]*\).*/\1/p'; }
qemu_major() {
    local version
    version=$(qemu_version "$1")
    echo "${version%%.*}" | grep . || echo 0
}

# Says why, when 32-bit programs here run under a qemu that cannot run Wine:
# before 10 it loads programs where Wine needs Windows' address space, and
# Wine stops with "failed to map the shared user data", or hangs. A qemu
# that is not there to ask is not judged: in a chroot, an entry with flag F
# runs the machine's own, opened when it was registered.
emulator_too_old_for_wine() {
    local entry emulator
    entry=$(i386_emulator_entry) || return 1
    emulator=$(interpreter_of "$entry")
    [[ -e $emulator ]] || return 1
    (($(qemu_major "$emulator") < 10)) || return 1
    echo "32-bit programs here run under $emulator (qemu $(qemu_version "$emulator"), binfmt_misc entry" \
        "${entry##*/}), and 32-bit Wine needs qemu 10 or later"
}

# This boot of the kernel.
this_boot() { cat /proc/sys/kernel/random/boot_id; }

# True when a note (a file whose last line names a boot) was made in this
# boot.
noted_this_boot() { # NOTE
    [[ -f $1 && $(tail -n 1 "$1") == "$(this_boot)" ]]
}

# True when ENTRY is the binfmt_misc entry that setup registered, in this
# boot: read back, it is what setup noted when it registered it.
made_by_setup() { # ENTRY
    noted_this_boot "$BINFMT_MADE" && [[ $(binfmt_registration "$1") == "$(head -n 1 "$BINFMT_MADE")" ]]
}

# Mounts binfmt_misc where it is not, and notes it for undo.
mount_binfmt_misc() {
    [[ ! -e $BINFMT/register ]] || return 0
    mount -t binfmt_misc binfmt_misc "$BINFMT" || return 1
    mkdir -p "$SETUP_NOTES"
    this_boot >"$BINFMT_MOUNTED"
}

# The registration that makes a binfmt_misc entry again, in the form the
# kernel's register file takes: :name:type:offset:magic:mask:interpreter:flags.
binfmt_registration() { # ENTRY
    awk -v name="${1##*/}" '
        # Each byte as \xHH, built with substr: awks differ in how they read
        # backslashes in a gsub replacement.
        function escaped(hex, i, bytes) {
            for (i = 1; i < length(hex); i += 2) bytes = bytes "\\x" substr(hex, i, 2)
            return bytes
        }
        $1 == "interpreter" { interpreter = substr($0, length("interpreter ") + 1) }
        $1 == "flags:" { flags = $2 }
        $1 == "offset" { offset = $2 }
        $1 == "magic" { magic = escaped($2) }
        $1 == "mask" { mask = escaped($2) }
        $1 == "extension" { extension = substr($2, 2) }
        END {
            if (extension != "") print ":" name ":E::" extension "::" interpreter ":" flags
            else print ":" name ":M:" offset ":" magic ":" mask ":" interpreter ":" flags
        }' "$1"
}

# Keeps for undo the qemu-i386 entry that is there (disabled, or someone's
# own emulator) before setup replaces it, and says so. Setup's own entry,
# or the one it keeps already, needs no keeping; another one that setup did
# not make, while it keeps one, stops it.
set_aside_entry() {
    made_by_setup "$BINFMT_ENTRY" && return 0
    if [[ -f $BINFMT_KEPT ]]; then
        [[ $(binfmt_registration "$BINFMT_ENTRY") == "$(head -n 1 "$BINFMT_KEPT")" ]] && return 0
        die "a binfmt_misc entry qemu-i386 that setup did not make is in the way, and setup already keeps" \
            "another one it set aside ($BINFMT_KEPT): run bash scripts/setup.sh undo first"
    fi
    mkdir -p "$SETUP_NOTES"
    { binfmt_registration "$BINFMT_ENTRY" && head -n 1 "$BINFMT_ENTRY"; } >"$BINFMT_KEPT" ||
        { rm -f "$BINFMT_KEPT" && return 1; }
    echo "set aside the binfmt_misc entry qemu-i386 that was there ($BINFMT_KEPT)"
}

# Installs qemu-user 10 or later (from bookworm-backports on Debian 12,
# through the mirror apt already uses; from the release's own archive on
# later ones) and registers it for 32-bit x86 programs. Says in one line
# what it did and how to undo it.
enable_32bit_emulation() {
    local steps=() codename mirror
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if (($(qemu_major /usr/bin/qemu-i386) < 10)); then
        local release=()
        if [[ $codename == bookworm ]]; then
            if [[ ! -f $BACKPORTS_SOURCES ]]; then
                mirror=$(debian_mirror) || die "no apt source for $codename found, so bookworm-backports cannot be added"
                printf '%s\n' \
                    "# Added by ryx's scripts/setup.sh for qemu-user 10 (bash scripts/setup.sh undo removes it)." \
                    'Types: deb' "URIs: $mirror" 'Suites: bookworm-backports' 'Components: main' \
                    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$BACKPORTS_SOURCES"
                steps+=("added bookworm-backports ($BACKPORTS_SOURCES)")
            fi
            release=(-t bookworm-backports)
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
        apt_quietly update
        apt_quietly install "${release[@]}" qemu-user || return 1
        steps+=("installed qemu-user $(dpkg-query -W -f='${Version}' qemu-user)")
    fi
    mount_binfmt_misc || return 1
    if [[ -e $BINFMT_ENTRY ]]; then
        local kept
        kept=$(set_aside_entry) || return 1
        [[ -z $kept ]] || steps+=("$kept")
        echo -1 >"$BINFMT_ENTRY"
    fi
    echo ":qemu-i386:M::$I386_MAGIC:$I386_MASK:/usr/bin/qemu-i386:FP" >"$BINFMT/register" || return 1
    mkdir -p "$SETUP_NOTES"
    { binfmt_registration "$BINFMT_ENTRY" && this_boot; } >"$BINFMT_MADE"
    steps+=("registered qemu-i386 for 32-bit x86 programs with binfmt_misc (until reboot)")
    echo "setup: this kernel runs no 32-bit programs, so they run emulated: $(printf '%s; ' "${steps[@]}")undo: bash scripts/setup.sh undo"
}

# Removes what enable_32bit_emulation added, and puts back what it set
# aside. What setup did not make stays, and undo says so.
undo_32bit_emulation() {
    if [[ -e $BINFMT_ENTRY ]]; then
        if made_by_setup "$BINFMT_ENTRY"; then
            echo -1 >"$BINFMT_ENTRY"
            echo "removed the binfmt_misc entry qemu-i386 that setup registered"
        else
            echo "left the binfmt_misc entry qemu-i386 as it is: setup did not register it"
        fi
    fi
    rm -f "$BINFMT_MADE"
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
    if [[ -f $BINFMT_KEPT ]]; then
        local registration state
        { read -r registration && read -r state; } <"$BINFMT_KEPT"
        mount_binfmt_misc || return 1
        if [[ -e $BINFMT_ENTRY ]]; then
            [[ $(binfmt_registration "$BINFMT_ENTRY") == "$registration" ]] ||
                die "could not register again the entry qemu-i386 that setup set aside: another entry of that" \
                    "name is there now. Remove it (echo -1 > $BINFMT_ENTRY) and run this again (kept in $BINFMT_KEPT)"
            echo "the binfmt_misc entry qemu-i386 that setup set aside is there again"
        else
            echo "$registration" >"$BINFMT/register" ||
                die "could not register again the entry qemu-i386 that setup set aside: $registration (kept in $BINFMT_KEPT)"
            [[ $state != disabled ]] || echo 0 >"$BINFMT_ENTRY"
            echo "registered again the binfmt_misc entry qemu-i386 that was there before setup ($state)"
        fi
        rm -f "$BINFMT_KEPT"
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

# Run as a command, it runs the function it is given.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    "$@"
fi
