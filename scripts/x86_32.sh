# How this machine runs 32-bit x86 programs (the plugin, 32-bit Wine and the
# 32-bit tests are such programs): natively, through qemu-i386, or not at
# all; and the setup that makes them run where the kernel cannot. Sourced by
# the other scripts.
#
# Some kernels run no 32-bit code at all. There, qemu-user (10.0 or later:
# 7.2 loads libraries where Wine needs Windows' address space) registered
# with binfmt_misc for 32-bit x86 programs runs them, Wine included.

BINFMT=/proc/sys/fs/binfmt_misc
BINFMT_ENTRY=$BINFMT/qemu-i386
BACKPORTS_SOURCES=/etc/apt/sources.list.d/ryx-backports.sources
# 32-bit x86 ELF executables (type EXEC or DYN, machine 3), as qemu's own
# binfmt rules match them.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MAGIC_HEX=7f454c4601010100000000000000000002000300
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# True when a 32-bit x86 program starts here, by whatever means: a 96-byte
# static ELF executable whose only work is to exit with status 42.
runs_32bit_programs() {
    local probe status=0
    probe=$(mktemp)
    # ELF header, one loadable segment at 0x08048000, then:
    # mov $42, %ebx; mov $1, %eax (exit); int $0x80
    printf '%b' \
        '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
        '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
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

# The emulator that binfmt_misc hands 32-bit x86 programs to, if any: then
# every 32-bit program here is emulated, even where the kernel could run it.
i386_emulator() {
    local entry
    for entry in "$BINFMT"/*; do
        [[ -f $entry && $entry != */register && $entry != */status ]] || continue
        grep -qx enabled "$entry" 2>/dev/null || continue
        grep -q "^magic ${I386_MAGIC_HEX}" "$entry" 2>/dev/null || continue
        grep -q "^interpreter .*qemu" "$entry" 2>/dev/null || continue
        sed -n 's/^interpreter //p' "$entry"
        return 0
    done
    return 1
}

emulates_32bit() { i386_emulator >/dev/null; }

# The major version of a qemu program, or 0.
qemu_major() { "$1" --version 2>/dev/null | sed -n '1s/.* version \([0-9]*\)\..*/\1/p' | grep . || echo 0; }

# The archive that serves this release, read from apt's own sources:
# prints "URI KEYRING" (KEYRING may be empty).
debian_mirror() {
    local codename=$1
    {
        # deb822 files: a stanza per paragraph.
        for file in /etc/apt/sources.list.d/*.sources; do
            [[ -f $file ]] && awk -v suite="$codename" '
                BEGIN { RS = ""; FS = "\n" }
                {
                    types = uris = suites = keys = ""
                    for (i = 1; i <= NF; i++) {
                        if ($i ~ /^[ \t#]/) continue
                        split($i, kv, /:[ \t]*/)
                        value = substr($i, length(kv[1]) + 2); sub(/^[ \t]+/, "", value)
                        if (kv[1] == "Types") types = value
                        if (kv[1] == "URIs") uris = value
                        if (kv[1] == "Suites") suites = value
                        if (kv[1] == "Signed-By") keys = value
                    }
                    if ((" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " ")) {
                        split(uris, u, /[ \t]+/)
                        if (keys !~ /^\//) keys = ""
                        print u[1], keys
                    }
                }' "$file"
        done
        # One-line files: deb [options] URI SUITE COMPONENTS...
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [[ -f $file ]] && awk -v suite="$codename" '
                $1 == "deb" {
                    keys = ""; i = 2
                    if ($2 ~ /^\[/) {
                        for (; i <= NF; i++) {
                            if ($i ~ /^\[?signed-by=/) { keys = $i; sub(/^\[?signed-by=/, "", keys); sub(/\]$/, "", keys) }
                            if ($i ~ /\]$/) { i++; break }
                        }
                    }
                    if ($(i + 1) == suite) print $i, keys
                }' "$file"
        done
    } | head -n 1
}

# Installs qemu-user 10 or later (from bookworm-backports on Debian 12,
# through the mirror apt already uses) and registers it for 32-bit x86
# programs. Says in one line what it did and how to undo it.
enable_32bit_emulation() {
    local steps=() codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if (($(qemu_major /usr/bin/qemu-i386) < 10)); then
        local release=()
        if [[ $codename == bookworm ]]; then
            if [[ ! -f $BACKPORTS_SOURCES ]]; then
                local mirror keyring
                read -r mirror keyring <<<"$(debian_mirror "$codename")"
                if [[ -z $mirror ]]; then
                    echo "setup: no apt source for $codename found, so bookworm-backports cannot be added" >&2
                    return 1
                fi
                {
                    echo "# Added by ryx's scripts/setup.sh for qemu-user 10 (bash scripts/setup.sh undo removes it)."
                    echo "Types: deb"
                    echo "URIs: $mirror"
                    echo "Suites: bookworm-backports"
                    echo "Components: main"
                    [[ -z $keyring ]] || echo "Signed-By: $keyring"
                } >"$BACKPORTS_SOURCES"
                steps+=("added bookworm-backports ($BACKPORTS_SOURCES)")
            fi
            release=(-t bookworm-backports)
        fi
        apt_quietly update
        apt_quietly install "${release[@]}" qemu-user || return 1
        steps+=("installed qemu-user $(dpkg-query -W -f='${Version}' qemu-user)")
    fi
    [[ -e $BINFMT/register ]] || mount -t binfmt_misc binfmt_misc "$BINFMT" || return 1
    # An earlier entry of that name (disabled, or an older emulator) goes.
    [[ ! -e $BINFMT_ENTRY ]] || echo -1 >"$BINFMT_ENTRY"
    echo ":qemu-i386:M::$I386_MAGIC:$I386_MASK:/usr/bin/qemu-i386:FP" >"$BINFMT/register" || return 1
    steps+=("registered qemu-i386 for 32-bit x86 programs with binfmt_misc (until reboot)")
    local joined
    joined=$(printf '%s; ' "${steps[@]}")
    echo "setup: this kernel runs no 32-bit programs, so they run emulated: ${joined}undo: bash scripts/setup.sh undo"
}

# Removes what enable_32bit_emulation added.
undo_32bit_emulation() {
    if [[ -e $BINFMT_ENTRY ]]; then
        echo -1 >"$BINFMT_ENTRY"
        echo "removed the binfmt_misc entry qemu-i386"
    fi
    if [[ -f $BACKPORTS_SOURCES ]]; then
        if dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | grep -q bpo; then
            apt_quietly remove qemu-user
            echo "removed qemu-user (from bookworm-backports)"
        fi
        rm -f "$BACKPORTS_SOURCES"
        apt_quietly update
        echo "removed $BACKPORTS_SOURCES"
    fi
}

# apt-get, its output shown only if it fails.
apt_quietly() {
    local log status=0
    log=$(mktemp)
    DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends "$@" >"$log" 2>&1 || status=$?
    ((status == 0)) || cat "$log" >&2
    rm -f "$log"
    return $status
}
