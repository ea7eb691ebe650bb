#!/usr/bin/env bats
# What scripts/x86_32.sh finds out about how 32-bit programs run, and what
# setup and undo then do, on fixtures: binfmt_misc folders as the kernel
# lists them, qemu's own --version banners, what apt-get -s and apt-cache
# madison said on Debian 12 and 13, and stand-ins for apt, dpkg and the
# release. No root: what needs it (a noexec folder, a mount to take away)
# runs in a user and a mount namespace of the test's own, and nothing
# outside the test's own folder changes.

# The registration line of setup's own entry, as the kernel's register file
# takes it: the i386 ELF magic ("\x7fELF", class, data, version, then
# machine 3) and mask, the emulator, the flags.
registration() { # EMULATOR
    printf '%s\n' ":ryx-qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$1:FP"
}

setup() {
    unset "${!RYX_@}"
    # shellcheck source=scripts/x86_32.sh
    . "$BATS_TEST_DIRNAME/../../scripts/x86_32.sh"
    fixtures=$BATS_TEST_DIRNAME/fixtures
    # Every path the functions write to, in the test's own folder.
    SETUP_NOTES=$BATS_TEST_TMPDIR/notes
    BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
    PACKAGES_KEPT=$SETUP_NOTES/packages
    BACKPORTS_SOURCES=$BATS_TEST_TMPDIR/ryx-backports.sources
    machine "$fixtures/binfmt_misc/emulating"
    clone=$BATS_TEST_TMPDIR/clone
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

# Runs the bash SCRIPT, with x86_32.sh sourced from a clone of the scripts
# of the test's own ($clone) and ARGS as its arguments, as root in a user and
# a mount namespace of its own.
as_root_in_namespaces() { # SCRIPT ARGS...
    [[ -d $clone ]] || cp -r "$BATS_TEST_DIRNAME/../../scripts" "$(mkdir -p "$clone" && echo "$clone")/"
    unshare --user --map-root-user --mount bash -c ". '$clone/scripts/x86_32.sh'; $1" _ "${@:2}"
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

@test "how_program_runs: stopped while it waits, it leaves nothing in the temporary folder" {
    mkdir "$BATS_TEST_TMPDIR/tmp"
    # A program that never answers, a sleep of this test's own length.
    local length=$((5000000 + $$))
    printf '#!/bin/sh\nexec sleep %s\n' "$length" >"$BATS_TEST_TMPDIR/silent"
    chmod +x "$BATS_TEST_TMPDIR/silent"
    # As Ctrl-C stops a command: the whole process group, once the program
    # it waits for runs.
    TMPDIR=$BATS_TEST_TMPDIR/tmp setsid bash -c ". '$BATS_TEST_DIRNAME/../../scripts/x86_32.sh'; how_program_runs '$BATS_TEST_TMPDIR/silent'" 3>&- &
    local group=$!
    until pgrep -f "^sleep $length\$" >/dev/null; do sleep 0.1; done
    [ -n "$(ls -A "$BATS_TEST_TMPDIR/tmp")" ]
    kill -TERM -- "-$group"
    wait "$group" || true
    [ -z "$(ls -A "$BATS_TEST_TMPDIR/tmp")" ]
}

@test "how_32bit_programs_run: from the clone where the temporary folder is noexec, and nowhere where both are" {
    mkdir "$BATS_TEST_TMPDIR/tmp" "$BATS_TEST_TMPDIR/noexec"
    local answer
    answer=$(TMPDIR=$BATS_TEST_TMPDIR/tmp how_32bit_programs_run)

    # The same answer, from the clone; and nothing left in either place.
    run as_root_in_namespaces 'mount --bind -o noexec "$1" "$1" && TMPDIR=$1 how_32bit_programs_run' \
        "$BATS_TEST_TMPDIR/noexec"
    [ "$status" -eq 0 ]
    [ "$output" = "$answer" ]
    [ -z "$(ls -A "$BATS_TEST_TMPDIR/noexec")" ]
    [ "$(ls -A "$clone")" = scripts ]

    # No place to start a program from: status 2, and what_stops_32bit_wine
    # says so, with its own status.
    run as_root_in_namespaces 'for place; do mount --bind -o noexec "$place" "$place"; done
        TMPDIR=$1 how_32bit_programs_run' "$BATS_TEST_TMPDIR/noexec" "$clone"
    [ "$status" -eq 2 ]
    [ -z "$output" ]
    run as_root_in_namespaces 'for place; do mount --bind -o noexec "$place" "$place"; done
        TMPDIR=$1 what_stops_32bit_wine' "$BATS_TEST_TMPDIR/noexec" "$clone"
    [ "$status" -eq 2 ]
    [ "$output" = "no program starts from $BATS_TEST_TMPDIR/noexec or from $clone (are both mounted noexec?), and ryx's builds and tests start theirs from the clone" ]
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
    # the probe does not start | what stops Wine, if anything | its status |
    # the emulator, if any.
    local rows=(
        "kernel||1|"
        "-|no 32-bit program starts on this machine|0|"
        "/usr/bin/qemu-i386\n10.0.2||1|/usr/bin/qemu-i386"
        "/usr/bin/qemu-i386\n11.2.0||1|/usr/bin/qemu-i386"
        "/opt/old qemu/qemu-i386\n7.2.22|32-bit programs here run under /opt/old qemu/qemu-i386 (qemu 7.2.22), and 32-bit Wine needs qemu 10 or later|0|/opt/old qemu/qemu-i386"
        # No qemu, or one not there to ask (a root's, opened by the
        # machine's kernel): not judged.
        "/usr/bin/box86\n||1|/usr/bin/box86"
    )
    local row starts stops expected emulator
    for row in "${rows[@]}"; do
        IFS='|' read -r starts stops expected emulator <<<"$row"
        how_32bit_programs_run() { [[ $starts != - ]] && printf '%b\n' "$starts"; }
        run what_stops_32bit_wine
        echo "$starts: stops: $output"
        [ "$output" = "$stops" ]
        [ "$status" -eq "$expected" ]
        run i386_emulator
        [ "$output" = "$emulator" ]
        if [[ -n $emulator ]]; then emulates_32bit; else ! emulates_32bit; fi
    done
}

@test "x86_32.sh as a command: which emulator runs 32-bit programs, and nothing else" {
    run bash "$BATS_TEST_DIRNAME/../../scripts/x86_32.sh" i386_emulator
    [ "$output" = "$(i386_emulator)" ]
    local words
    for words in "" "undo_32bit_emulation" "i386_emulator extra" "bash -c id"; do
        # shellcheck disable=SC2086 # the words
        run bash "$BATS_TEST_DIRNAME/../../scripts/x86_32.sh" $words
        [ "$status" -eq 2 ]
        [ "$output" = "usage: bash scripts/x86_32.sh i386_emulator" ]
    done
}

@test "package_changes: what apt-get -s says an install changes, each package as it is now" {
    # A row: the fixture | what it changes.
    local rows=(
        "bookworm-upgrade|qemu-user 1:7.2+dfsg-7+deb12u18+b3"
        "bookworm-binfmt-upgraded|qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3;qemu-user 1:7.2+dfsg-7+deb12u18+b3"
        "bookworm-binfmt-removed|qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3;qemu-user 1:7.2+dfsg-7+deb12u18+b3"
        "trixie-new|qemu-user none"
    )
    local row fixture changes
    for row in "${rows[@]}"; do
        IFS='|' read -r fixture changes <<<"$row"
        run package_changes <"$fixtures/apt/$fixture.txt"
        [ "$(paste -sd';' <<<"$output")" = "$changes" ]
    done
}

# Stand-ins for the release, apt and dpkg: Debian CODENAME, with qemu-user
# INSTALLED (a version, or empty for none); apt-get -s answers with the
# fixture SIMULATION, apt-cache madison with the fixture madison-PACKAGE.txt
# in the folder $madison, apt-mark names as manual the packages in MANUAL.
# What the machine's apt-get is asked is written to the file apt; what the
# simulation is asked, and the sources it sees, to the file simulated; what
# apt-mark is asked to do, to the file marks.
release_and_packages() { # CODENAME INSTALLED [SIMULATION [MANUAL...]]
    printf 'PRETTY_NAME="Debian"\nVERSION_CODENAME=%s\n' "$1" >"$BATS_TEST_TMPDIR/os-release"
    OS_RELEASE=$BATS_TEST_TMPDIR/os-release
    installed=$2 simulation=$fixtures/apt/${3:-bookworm-upgrade}.txt manual=("${@:4}") madison=$fixtures/apt
    mkdir -p "$BATS_TEST_TMPDIR/sources.list.d"
    echo 'Types: deb' >"$BATS_TEST_TMPDIR/sources.list.d/debian.sources"
    APT_SOURCE_PARTS=$BATS_TEST_TMPDIR/sources.list.d
    apt_quietly() { echo "$*" >>"$BATS_TEST_TMPDIR/apt"; }
    apt-get() {
        local word parts="" all="$*"
        for word; do [[ $word != Dir::Etc::SourceParts=* ]] || parts=${word#*=}; done
        case " $* " in
            *" update "*) echo "update, with sources $(ls "$parts" | paste -sd' ')" >>"$BATS_TEST_TMPDIR/simulated" ;;
            *" -s "*)
                echo "install ${all##* install }" >>"$BATS_TEST_TMPDIR/simulated"
                cat "$simulation"
                ;;
        esac
    }
    apt-cache() { cat "$madison/madison-${*: -1}.txt" 2>/dev/null; }
    apt-mark() {
        case $1 in
            showmanual) [[ " ${manual[*]} " != *" $2 "* ]] || echo "$2" ;;
            *) echo "$*" >>"$BATS_TEST_TMPDIR/marks" ;;
        esac
    }
    have_package() { [[ $1 == qemu-user && -n $installed ]]; }
    dpkg-query() { echo 1:10.0.2+ds-2+deb13u1~bpo12+1; }
    debian_mirror() { echo http://deb.example/debian/; }
}

@test "enable_32bit_emulation: works out and notes every package it changes, then installs qemu-user 10 and registers it" {
    # A row: the release | what apt-get -s says | the packages marked manual |
    # what the simulation is asked | what the machine's apt is asked | the
    # note | whether it adds bookworm-backports.
    local rows=(
        "bookworm|bookworm-upgrade|qemu-user|update, with sources debian.sources ryx-backports.sources;install -t bookworm-backports qemu-user|update;install -t bookworm-backports qemu-user|qemu-user 1:7.2+dfsg-7+deb12u18+b3 manual|yes"
        "bookworm|bookworm-binfmt-upgraded|qemu-user-binfmt|update, with sources debian.sources ryx-backports.sources;install -t bookworm-backports qemu-user|update;install -t bookworm-backports qemu-user|qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3 manual;qemu-user 1:7.2+dfsg-7+deb12u18+b3 auto|yes"
        "bookworm|bookworm-binfmt-removed||update, with sources debian.sources ryx-backports.sources;install -t bookworm-backports qemu-user|update;install -t bookworm-backports qemu-user|qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3 auto;qemu-user 1:7.2+dfsg-7+deb12u18+b3 auto|yes"
        "trixie|trixie-new||update, with sources debian.sources;install qemu-user|update;install qemu-user|qemu-user none -|no"
    )
    local row codename simulation marked simulated asked noted backports
    for row in "${rows[@]}"; do
        IFS='|' read -r codename simulation marked simulated asked noted backports <<<"$row"
        rm -rf "$SETUP_NOTES" "$BACKPORTS_SOURCES" "$BATS_TEST_TMPDIR"/{apt,simulated}
        machine "$fixtures/binfmt_misc/emulating"
        # shellcheck disable=SC2086 # the packages, a word each
        release_and_packages "$codename" 1:7.2+dfsg-7+deb12u18+b3 "$simulation" $marked
        QEMU=$(emulator qemu-7.2.version)
        run enable_32bit_emulation "no 32-bit program starts on this machine"
        echo "$codename, $simulation: $output"
        [ "$status" -eq 0 ]
        [[ $output == "setup: no 32-bit program starts on this machine, so 32-bit programs run emulated: "* ]]
        [[ $output == *"; undo: bash scripts/setup.sh undo" ]]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/simulated")" = "$simulated" ]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/apt")" = "$asked" ]
        [ "$(paste -sd';' "$PACKAGES_KEPT")" = "$noted" ]
        if [[ $backports == yes ]]; then
            grep -qx 'Suites: bookworm-backports' "$BACKPORTS_SOURCES"
            grep -qx 'URIs: http://deb.example/debian/' "$BACKPORTS_SOURCES"
        else
            [ ! -e "$BACKPORTS_SOURCES" ]
        fi
        [ "$(cat "$BINFMT/register")" = "$(registration "$QEMU")" ]
    done
}

@test "enable_32bit_emulation: a package noted before keeps its first note" {
    release_and_packages bookworm 1:7.2+dfsg-7+deb12u18+b3 bookworm-binfmt-upgraded qemu-user
    mkdir -p "$SETUP_NOTES"
    echo "qemu-user none -" >"$PACKAGES_KEPT"
    QEMU=$(emulator qemu-7.2.version)
    run enable_32bit_emulation "no 32-bit program starts on this machine"
    [ "$status" -eq 0 ]
    [ "$(paste -sd';' "$PACKAGES_KEPT")" = "qemu-user none -;qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3 auto" ]
}

@test "enable_32bit_emulation: where undo could not put a package back, it says so and changes nothing" {
    release_and_packages bookworm 1:7.2+dfsg-7+deb12u18+b3 bookworm-upgrade qemu-user
    # Only bookworm-backports offers qemu-user: the 7.2 installed is from
    # no apt source of the machine's.
    madison=$BATS_TEST_TMPDIR/madison
    mkdir "$madison"
    grep bookworm-backports "$fixtures/apt/madison-qemu-user.txt" >"$madison/madison-qemu-user.txt"
    QEMU=$(emulator qemu-7.2.version)
    run enable_32bit_emulation "no 32-bit program starts on this machine"
    [ "$status" -eq 1 ]
    [[ $output == *"installing -t bookworm-backports qemu-user would replace qemu-user 1:7.2+dfsg-7+deb12u18+b3, which no apt source offers, so setup's undo could not install it again; nothing was changed" ]]
    [ ! -e "$BATS_TEST_TMPDIR/apt" ]
    [ ! -e "$PACKAGES_KEPT" ]
    [ ! -e "$BACKPORTS_SOURCES" ]
    [ ! -s "$BINFMT/register" ]
}

@test "enable_32bit_emulation: with qemu 10 installed, only its own entry, registered afresh in front" {
    release_and_packages bookworm 1:10.0.2+ds-2+deb13u1~bpo12+1
    QEMU=$(emulator qemu-10.version)
    # Its own entry, there already, but no longer the last one registered.
    echo enabled >"$BINFMT/ryx-qemu-i386"
    run enable_32bit_emulation "32-bit programs here run under /usr/bin/qemu-i386 (qemu 7.2.22), and 32-bit Wine needs qemu 10 or later"
    [ "$status" -eq 0 ]
    [ ! -e "$BATS_TEST_TMPDIR/apt" ]
    [ ! -e "$BATS_TEST_TMPDIR/simulated" ]
    [ ! -e "$PACKAGES_KEPT" ]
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
    release_and_packages trixie "" trixie-new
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

@test "undo: every package as it was noted, its mark included, and the backports source removed" {
    release_and_packages bookworm 1:10.0.2+ds-2+deb13u1~bpo12+1
    # A row: the note (; between lines) | whether setup added the backports
    # source | what undo asks of apt | what it asks of apt-mark.
    local rows=(
        "qemu-user 1:7.2+dfsg-7+deb12u18+b3 manual|yes|update;install --allow-downgrades qemu-user=1:7.2+dfsg-7+deb12u18+b3|manual qemu-user"
        "qemu-user-binfmt 1:7.2+dfsg-7+deb12u18+b3 manual;qemu-user 1:7.2+dfsg-7+deb12u18+b3 auto|yes|update;install --allow-downgrades qemu-user-binfmt=1:7.2+dfsg-7+deb12u18+b3 qemu-user=1:7.2+dfsg-7+deb12u18+b3|manual qemu-user-binfmt;auto qemu-user"
        "qemu-user none -|no|install --allow-downgrades qemu-user-|"
        "|no||"
    )
    local row note backports asked marked
    for row in "${rows[@]}"; do
        IFS='|' read -r note backports asked marked <<<"$row"
        rm -f "$BATS_TEST_TMPDIR"/{apt,marks}
        mkdir -p "$SETUP_NOTES"
        [[ -z $note ]] || tr ';' '\n' <<<"$note" >"$PACKAGES_KEPT"
        [[ $backports == no ]] || echo 'Types: deb' >"$BACKPORTS_SOURCES"
        run undo_32bit_emulation
        echo "noted '$note', backports $backports: $output"
        [ "$status" -eq 0 ]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/apt" 2>/dev/null)" = "$asked" ]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/marks" 2>/dev/null)" = "$marked" ]
        [[ -z $note || $output == *"put back the packages setup changed, as they were: "* ]]
        [ ! -e "$BACKPORTS_SOURCES" ]
        [ ! -e "$SETUP_NOTES" ]
    done
}

@test "undo: unmounts the binfmt_misc that setup mounted in this boot, and only an empty one" {
    # A row: the entries in it | the boot the note names (this or another) |
    # whether undo leaves it mounted | what it says.
    local rows=(
        "|this|no|unmounted binfmt_misc, which setup had mounted"
        "qemu-arm|this|yes|left binfmt_misc mounted: it holds entries that setup did not make"
        "|another|yes|"
        "|none|yes|"
    )
    local row entries boot left said
    for row in "${rows[@]}"; do
        IFS='|' read -r entries boot left said <<<"$row"
        rm -rf "$SETUP_NOTES"
        mkdir -p "$SETUP_NOTES" "$BATS_TEST_TMPDIR/mounted"
        case $boot in
            this) this_boot >"$BINFMT_MOUNTED" ;;
            another) echo 00000000-0000-0000-0000-000000000000 >"$BINFMT_MOUNTED" ;;
        esac
        run as_root_in_namespaces 'BINFMT=$1 SETUP_NOTES=$2 BINFMT_MOUNTED=$2/binfmt-mounted
            mount -t tmpfs binfmt_misc "$BINFMT" && touch "$BINFMT"/{register,status} ${3:+"$BINFMT/$3"}
            undo_32bit_emulation && if mountpoint -q "$BINFMT"; then echo mounted; else echo unmounted; fi' \
            "$BATS_TEST_TMPDIR/mounted" "$SETUP_NOTES" "$entries"
        echo "entries '$entries', noted in $boot boot: $output"
        [ "$status" -eq 0 ]
        [ "${lines[-1]}" = "$([[ $left == yes ]] && echo mounted || echo unmounted)" ]
        [[ -z $said || $output == *"$said"* ]]
        [ ! -e "$SETUP_NOTES" ]
    done
}

@test "setup_32bit_wine: sets up emulation only where it helps, and takes it back where it did not" {
    # A row: what what_stops_32bit_wine says before and after the emulation
    # (status:why) | whether the emulation succeeds | RYX_ALLOW_SKIPS | the
    # user (0 for root) | its status | the steps taken | its last line.
    local rows=(
        "1:|||0|0||"
        "0:no 32-bit program starts on this machine;1:|yes||0|0|enable|"
        "0:no 32-bit program starts on this machine;0:no 32-bit program starts on this machine|yes||0|1|enable;undo|no 32-bit program starts on this machine, even with setup's qemu-user, so neither 32-bit Wine nor the plugin can run here (RYX_ALLOW_SKIPS=1 reports the tests that need them as skipped)"
        "0:no 32-bit program starts on this machine;0:no 32-bit program starts on this machine|yes|1|0|0|enable;undo|setup: RYX_ALLOW_SKIPS=1, so the tests that need 32-bit Wine are skipped"
        "0:no 32-bit program starts on this machine|no||0|1|enable;undo|no 32-bit program starts on this machine, even with setup's qemu-user, so neither 32-bit Wine nor the plugin can run here (RYX_ALLOW_SKIPS=1 reports the tests that need them as skipped)"
        "2:no program starts here|||0|1||: no program starts here"
        "0:no 32-bit program starts on this machine|||1000|1||: no 32-bit program starts on this machine; setting up qemu-user 10 to run them needs root: run sudo bash scripts/setup.sh demo, then this again"
    )
    local row answers works skips user expected steps last
    for row in "${rows[@]}"; do
        IFS='|' read -r answers works skips user expected steps last <<<"$row"
        IFS=';' read -r -a answers <<<"$answers"
        rm -f "$BATS_TEST_TMPDIR"/{steps,asked}
        what_stops_32bit_wine() {
            local asked=0 answer
            [[ ! -f $BATS_TEST_TMPDIR/asked ]] || asked=$(wc -l <"$BATS_TEST_TMPDIR/asked")
            echo >>"$BATS_TEST_TMPDIR/asked"
            answer=${answers[asked]:-1:}
            echo "${answer#*:}"
            return "${answer%%:*}"
        }
        enable_32bit_emulation() {
            echo enable >>"$BATS_TEST_TMPDIR/steps"
            [[ $works == yes ]]
        }
        undo_32bit_emulation() { echo undo >>"$BATS_TEST_TMPDIR/steps"; }
        id() { echo "$user"; }
        root_command="sudo bash scripts/setup.sh demo"
        RYX_ALLOW_SKIPS=$skips run setup_32bit_wine
        echo "${answers[*]}, works '$works', skips '$skips', user $user: $output"
        [ "$status" -eq "$expected" ]
        [ "$(paste -sd';' "$BATS_TEST_TMPDIR/steps" 2>/dev/null)" = "$steps" ]
        if [[ -z $last ]]; then [ -z "$output" ]; else [[ $output == *"$last" ]]; fi
    done
}
