#!/usr/bin/env bats
# What scripts/x86_32.sh finds out about how 32-bit programs run, and what
# setup and undo then do, on fixtures: binfmt_misc folders as the kernel
# lists them, qemu's own --version banners, and stand-ins for apt, dpkg and
# the release. No root, and nothing outside the test's own folder changes.

# The registration line of setup's own entry, as the kernel's register file
# takes it: the i386 ELF magic ("\x7fELF", class, data, version, then
# machine 3) and mask, the emulator, the flags.
registration() { # EMULATOR
    printf '%s\n' ":ryx-qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$1:FP"
}

setup() {
    # shellcheck source=scripts/x86_32.sh
    . "$BATS_TEST_DIRNAME/../../scripts/x86_32.sh"
    fixtures=$BATS_TEST_DIRNAME/fixtures
    # Every path the functions write to, in the test's own folder.
    SETUP_NOTES=$BATS_TEST_TMPDIR/notes
    BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
    QEMU_KEPT=$SETUP_NOTES/qemu-user-version
    BACKPORTS_SOURCES=$BATS_TEST_TMPDIR/ryx-backports.sources
    machine "$fixtures/binfmt_misc/emulating"
}

# binfmt_misc as a copy of FOLDER.
machine() { # FOLDER
    BINFMT=$BATS_TEST_TMPDIR/binfmt_misc
    rm -rf "$BINFMT"
    cp -r "$1" "$BINFMT"
}

# A qemu-i386 that answers --version with the banner of VERSION, reached
# through a link, as Debian's binfmt interpreters are.
emulator() { # VERSION
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    printf '#!/bin/sh\nexec cat "%s"\n' "$fixtures/$1" >"$BATS_TEST_TMPDIR/bin/qemu-$1"
    chmod +x "$BATS_TEST_TMPDIR/bin/qemu-$1"
    ln -sf "qemu-$1" "$BATS_TEST_TMPDIR/bin/qemu-i386"
    echo "$BATS_TEST_TMPDIR/bin/qemu-i386"
}

@test "how_program_runs: the kernel, an interpreter, qemu, or not at all" {
    # A program for this machine, which echoes its input: the kernel runs it.
    run how_program_runs /bin/cat
    [ "$status" -eq 0 ]
    [ "$output" = kernel ]

    # A script: the kernel hands it to its interpreter, which is no qemu.
    printf '#!/bin/sh\nhead -c 1\ncat >/dev/null\n' >"$BATS_TEST_TMPDIR/script"
    chmod +x "$BATS_TEST_TMPDIR/script"
    run how_program_runs "$BATS_TEST_TMPDIR/script"
    [ "$status" -eq 0 ]
    [ "${lines[0]}" = "$(readlink -f /bin/sh)" ]
    [ "${#lines[@]}" -eq 1 ]

    # The 32-bit probe, handed to qemu-i386 by a script's first line, as
    # binfmt_misc hands it: the version is the one of the qemu-user package.
    write_probe "$BATS_TEST_TMPDIR/probe"
    printf '#!/usr/bin/qemu-i386 %s\n' "$BATS_TEST_TMPDIR/probe" >"$BATS_TEST_TMPDIR/emulated"
    chmod +x "$BATS_TEST_TMPDIR/emulated"
    local upstream
    upstream=$(dpkg-query -W -f='${Version}' qemu-user | sed 's/^[0-9]*://; s/[+~-].*//')
    run how_program_runs "$BATS_TEST_TMPDIR/emulated"
    [ "$status" -eq 0 ]
    [ "${lines[0]}" = "$(readlink -f /usr/bin/qemu-i386)" ]
    [[ ${lines[1]} == "$upstream" || ${lines[1]} == "$upstream".* ]]

    # One that ends at once, and one no one can run.
    run how_program_runs /bin/false
    [ "$status" -eq 1 ]
    [ -z "$output" ]
    printf 'not a program' >"$BATS_TEST_TMPDIR/text"
    chmod +x "$BATS_TEST_TMPDIR/text"
    run how_program_runs "$BATS_TEST_TMPDIR/text"
    [ "$status" -eq 1 ]
}

@test "qemu_version and qemu_major: from qemu's banner, through a link" {
    run qemu_version "$(emulator qemu-7.2.version)"
    [ "$output" = 7.2.22 ]
    run qemu_major "$(emulator qemu-7.2.version)"
    [ "$output" = 7 ]

    run qemu_version "$(emulator qemu-10.version)"
    [ "$output" = 10.0.2 ]
    run qemu_major "$(emulator qemu-10.version)"
    [ "$output" = 10 ]

    # No qemu banner (another program's), or no program: no version, major 0.
    run qemu_version /bin/bash
    [ -z "$output" ]
    run qemu_major /bin/true
    [ "$output" = 0 ]
    run qemu_major "$BATS_TEST_TMPDIR/no-such-qemu"
    [ "$output" = 0 ]
}

@test "what_stops_32bit_wine, i386_emulator: from how a 32-bit program starts" {
    # A row: how_32bit_programs_run's output (\n between lines), or - where
    # none starts | what stops Wine, if anything | the emulator, if any.
    local rows=(
        "kernel||"
        "-|no 32-bit program starts on this machine|"
        "/usr/bin/qemu-i386\n10.0.2||/usr/bin/qemu-i386"
        "/usr/bin/qemu-i386\n11.2.0||/usr/bin/qemu-i386"
        "/opt/old qemu/qemu-i386\n7.2.22|32-bit programs here run under /opt/old qemu/qemu-i386 (qemu 7.2.22), and 32-bit Wine needs qemu 10 or later|/opt/old qemu/qemu-i386"
        # No qemu, or one not there to ask (a root's, opened by the
        # machine's kernel): not judged.
        "/usr/bin/box86\n||/usr/bin/box86"
    )
    local row starts stops emulator
    for row in "${rows[@]}"; do
        IFS='|' read -r starts stops emulator <<<"$row"
        how_32bit_programs_run() { [[ $starts != - ]] && printf '%b\n' "$starts"; }
        run what_stops_32bit_wine
        echo "$starts: stops: $output"
        [ "$output" = "$stops" ]
        [ "$status" -eq "$([[ -n $stops ]] && echo 0 || echo 1)" ]
        run i386_emulator
        [ "$output" = "$emulator" ]
        if [[ -n $emulator ]]; then emulates_32bit; else ! emulates_32bit; fi
    done
}

# Stand-ins for the release, apt and dpkg: Debian CODENAME, with qemu-user
# INSTALLED (a version, or empty for none); what apt is asked is written to
# the file apt.
release_and_packages() { # CODENAME INSTALLED
    printf 'PRETTY_NAME="Debian"\nVERSION_CODENAME=%s\n' "$1" >"$BATS_TEST_TMPDIR/os-release"
    OS_RELEASE=$BATS_TEST_TMPDIR/os-release
    installed=$2
    apt_quietly() { echo "$*" >>"$BATS_TEST_TMPDIR/apt"; }
    have_package() { [[ $1 == qemu-user && -n $installed ]]; }
    dpkg-query() { echo "${installed:-1:10.0.2+ds-2+deb13u1~bpo12+1}"; }
    debian_mirror() { echo http://deb.example/debian/; }
}

@test "enable_32bit_emulation: qemu-user 10 from the release that has it, noted for undo, and its own entry" {
    # A row: the release | the qemu-user installed | what apt is asked | what
    # the note of the earlier qemu-user holds (- for no note) | whether it
    # adds bookworm-backports.
    local rows=(
        "bookworm|1:7.2+dfsg-7+deb12u18|update;install -t bookworm-backports qemu-user|1:7.2+dfsg-7+deb12u18|yes"
        "bookworm||update;install -t bookworm-backports qemu-user||yes"
        "trixie||update;install qemu-user||no"
    )
    local row codename before asked noted backports
    for row in "${rows[@]}"; do
        IFS='|' read -r codename before asked noted backports <<<"$row"
        rm -rf "$SETUP_NOTES" "$BACKPORTS_SOURCES" "$BATS_TEST_TMPDIR/apt"
        machine "$fixtures/binfmt_misc/emulating"
        release_and_packages "$codename" "$before"
        QEMU=$(emulator qemu-7.2.version)
        run enable_32bit_emulation "no 32-bit program starts on this machine"
        echo "$codename, qemu-user '$before': $output"
        [ "$status" -eq 0 ]
        [[ $output == "setup: no 32-bit program starts on this machine, so 32-bit programs run emulated: "* ]]
        [[ $output == *"; undo: bash scripts/setup.sh undo" ]]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/apt")" = "$asked" ]
        [ "$(cat "$QEMU_KEPT")" = "$noted" ]
        if [[ $backports == yes ]]; then
            grep -qx 'Suites: bookworm-backports' "$BACKPORTS_SOURCES"
            grep -qx 'URIs: http://deb.example/debian/' "$BACKPORTS_SOURCES"
        else
            [ ! -e "$BACKPORTS_SOURCES" ]
        fi
        [ "$(cat "$BINFMT/register")" = "$(registration "$QEMU")" ]
    done
}

@test "enable_32bit_emulation: with qemu 10 installed, only its own entry, registered afresh in front" {
    release_and_packages bookworm 1:10.0.2+ds-2+deb13u1~bpo12+1
    QEMU=$(emulator qemu-10.version)
    # Its own entry, there already, but no longer the last one registered.
    echo enabled >"$BINFMT/ryx-qemu-i386"
    run enable_32bit_emulation "32-bit programs here run under /usr/bin/qemu-i386 (qemu 7.2.22), and 32-bit Wine needs qemu 10 or later"
    [ "$status" -eq 0 ]
    [ ! -e "$BATS_TEST_TMPDIR/apt" ]
    [ ! -e "$QEMU_KEPT" ]
    [ ! -e "$BACKPORTS_SOURCES" ]
    # -1, written to an entry, removes it; then the register file has it.
    [ "$(cat "$BINFMT/ryx-qemu-i386")" = -1 ]
    [ "$(cat "$BINFMT/register")" = "$(registration "$QEMU")" ]
    [[ $output == *"registered $QEMU for them as binfmt_misc entry ryx-qemu-i386, in front of any other"* ]]
}

@test "enable_32bit_emulation: RYX_NO_INSTALL=1 installs nothing, and says what is missing" {
    release_and_packages bookworm 1:7.2+dfsg-7+deb12u18
    QEMU=$(emulator qemu-7.2.version)
    RYX_NO_INSTALL=1 run enable_32bit_emulation "no 32-bit program starts on this machine"
    [ "$status" -eq 1 ]
    [[ $output == *"no 32-bit program starts on this machine, and qemu-user 10 is not installed (and RYX_NO_INSTALL=1)" ]]
    [ ! -e "$BATS_TEST_TMPDIR/apt" ]
    [ ! -e "$BACKPORTS_SOURCES" ]
    [ ! -s "$BINFMT/register" ]
}

@test "setup and undo leave others' entries, enabled or disabled, as they were" {
    release_and_packages trixie ""
    QEMU=$(emulator qemu-10.version)
    local folder
    for folder in emulating disabled; do
        machine "$fixtures/binfmt_misc/$folder"
        enable_32bit_emulation "no 32-bit program starts on this machine" >/dev/null
        # The kernel would list setup's entry now.
        echo enabled >"$BINFMT/ryx-qemu-i386"
        run undo_32bit_emulation
        [ "$status" -eq 0 ]
        [ "$output" = "removed the binfmt_misc entry ryx-qemu-i386 that setup registered" ]
        [ "$(cat "$BINFMT/ryx-qemu-i386")" = -1 ]
        # Every other entry, byte for byte.
        diff -r --exclude=ryx-qemu-i386 --exclude=register "$fixtures/binfmt_misc/$folder" "$BINFMT"
        [ ! -e "$SETUP_NOTES" ]
    done
}

@test "undo: qemu-user as setup found it, and the backports source removed" {
    # apt, as undo asks it; the qemu-user package installed, from backports.
    release_and_packages bookworm 1:10.0.2+ds-2+deb13u1~bpo12+1
    # A row: what setup noted of the qemu-user before it (- for no note) |
    # whether it added the backports source | what undo asks of apt | what
    # undo says.
    local rows=(
        "1:7.2+dfsg-7+deb12u18|yes|update;install --allow-downgrades qemu-user=1:7.2+dfsg-7+deb12u18|installed again qemu-user 1:7.2+dfsg-7+deb12u18, which setup had replaced"
        "|no|remove qemu-user|removed qemu-user, which setup had installed"
        "|yes|update;remove qemu-user|removed qemu-user, which setup had installed"
        "-|no||"
        # An older setup noted nothing where none was before.
        "-|yes|update;remove qemu-user|removed qemu-user, which setup had installed"
    )
    local row kept backports asked said
    for row in "${rows[@]}"; do
        IFS='|' read -r kept backports asked said <<<"$row"
        rm -f "$BATS_TEST_TMPDIR/apt"
        mkdir -p "$SETUP_NOTES"
        [[ $kept == - ]] || echo "$kept" >"$QEMU_KEPT"
        [[ $backports == no ]] || echo 'Types: deb' >"$BACKPORTS_SOURCES"
        run undo_32bit_emulation
        echo "noted '$kept', backports $backports: $output"
        [ "$status" -eq 0 ]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/apt" 2>/dev/null)" = "$asked" ]
        [[ -z $said || $output == *"$said"* ]]
        [ ! -e "$BACKPORTS_SOURCES" ]
        [ ! -e "$SETUP_NOTES" ]
    done
}

@test "undo: an older setup's notes of binfmt_misc stay, and it says so" {
    mkdir -p "$SETUP_NOTES"
    echo ':qemu-i386:M:0:...' >"$SETUP_NOTES/binfmt-qemu-i386"
    run undo_32bit_emulation
    [ "$status" -eq 0 ]
    [ "$output" = "left $SETUP_NOTES/binfmt-qemu-i386, which an older setup.sh wrote: its own undo takes back what it names" ]
    [ -f "$SETUP_NOTES/binfmt-qemu-i386" ]
}
