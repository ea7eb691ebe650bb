#!/usr/bin/env bats
# What scripts/x86_32.sh reads off binfmt_misc and qemu, and what its undo
# decides from it, on fixtures: binfmt_misc folders as the kernel lists them
# and qemu's own --version banners. No root, and nothing outside the test's
# own folder changes.

# The registration lines of the fixtures' qemu-i386 entries, as the
# kernel's register file takes them: the i386 ELF magic ("\x7fELF", class,
# data, version, then machine 3) and mask in hex, the interpreter, the flags.
REGISTERED_PF=':qemu-i386:M:0:\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:PF'
REGISTERED_OCF=':qemu-i386:M:0:\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:OCF'
REGISTERED_SPACED=':qemu-i386:M:0:\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/opt/qemu 10/qemu-i386:F'

setup() {
    # shellcheck source=scripts/x86_32.sh
    . "$BATS_TEST_DIRNAME/../../scripts/x86_32.sh"
    fixtures=$BATS_TEST_DIRNAME/fixtures
    # Every path the functions write to, in the test's own folder.
    SETUP_NOTES=$BATS_TEST_TMPDIR/notes
    BINFMT_MADE=$SETUP_NOTES/binfmt-registered
    BINFMT_MOUNTED=$SETUP_NOTES/binfmt-mounted
    BINFMT_KEPT=$SETUP_NOTES/binfmt-qemu-i386
    QEMU_KEPT=$SETUP_NOTES/qemu-user-version
    BACKPORTS_SOURCES=$BATS_TEST_TMPDIR/ryx-backports.sources
    machine "$fixtures/binfmt_misc/emulating"
}

# binfmt_misc as a copy of FOLDER.
machine() { # FOLDER
    BINFMT=$BATS_TEST_TMPDIR/binfmt_misc
    BINFMT_ENTRY=$BINFMT/qemu-i386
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

# The machine's qemu-i386 entry handing 32-bit programs to EMULATOR.
interpreter_is() { # EMULATOR
    sed -i "s|^interpreter .*|interpreter $1|" "$BINFMT_ENTRY"
}

@test "binfmt_registration: the line each kind of entry was registered with" {
    run binfmt_registration "$fixtures/binfmt_misc/emulating/qemu-i386"
    [ "$status" -eq 0 ]
    [ "$output" = "$REGISTERED_PF" ]

    run binfmt_registration "$fixtures/binfmt_misc/disabled/qemu-i386"
    [ "$output" = "$REGISTERED_OCF" ]

    run binfmt_registration "$fixtures/binfmt_misc/emulating/exe"
    [ "$output" = ':exe:E::exe::/usr/bin/wine:' ]

    # A magic with no mask.
    run binfmt_registration "$fixtures/binfmt_misc/emulating/DOSWin"
    [ "$output" = ':DOSWin:M:0:\x4d\x5a::/usr/bin/wine:' ]
    # Someone's own emulator, in a folder with a space in its name.
    run binfmt_registration "$fixtures/binfmt_misc/spaced/qemu-i386"
    [ "$output" = "$REGISTERED_SPACED" ]
}

@test "interpreter_of: the program an entry hands files to" {
    run interpreter_of "$fixtures/binfmt_misc/emulating/qemu-i386"
    [ "$output" = /usr/bin/qemu-i386 ]
    run interpreter_of "$fixtures/binfmt_misc/emulating/exe"
    [ "$output" = /usr/bin/wine ]
    run interpreter_of "$fixtures/binfmt_misc/spaced/qemu-i386"
    [ "$output" = "/opt/qemu 10/qemu-i386" ]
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

    # No banner, or no program: no version, major 0.
    run qemu_version /bin/true
    [ -z "$output" ]
    run qemu_major /bin/true
    [ "$output" = 0 ]
    run qemu_major "$BATS_TEST_TMPDIR/no-such-qemu"
    [ "$output" = 0 ]
}

@test "i386_emulator: the enabled qemu entry for 32-bit x86 programs, and no other" {
    run i386_emulator_entry
    [ "$status" -eq 0 ]
    [ "$output" = "$BINFMT/qemu-i386" ]
    run i386_emulator
    [ "$output" = /usr/bin/qemu-i386 ]
    emulates_32bit

    # The same entry for another program than qemu hands nothing to qemu.
    interpreter_is /usr/bin/box86
    run i386_emulator_entry
    [ "$status" -eq 1 ]

    machine "$fixtures/binfmt_misc/disabled"
    run i386_emulator_entry
    [ "$status" -eq 1 ]
    run emulates_32bit
    [ "$status" -eq 1 ]

    rm "$BINFMT_ENTRY"
    run i386_emulator
    [ "$status" -eq 1 ]
    [ -z "$output" ]
}

@test "emulator_too_old_for_wine: qemu 7.2 is, and says which and where; qemu 10 is not, nor one not there" {
    local old
    old=$(emulator qemu-7.2.version)
    interpreter_is "$old"
    run emulator_too_old_for_wine
    [ "$status" -eq 0 ]
    [[ $output == *"run under $old (qemu 7.2.22, binfmt_misc entry qemu-i386)"* ]]
    [[ $output == *"needs qemu 10 or later"* ]]

    interpreter_is "$(emulator qemu-10.version)"
    run emulator_too_old_for_wine
    [ "$status" -eq 1 ]
    [ -z "$output" ]

    # One that is not there to ask (in a chroot, the machine's own).
    interpreter_is "$BATS_TEST_TMPDIR/no-such-qemu"
    run emulator_too_old_for_wine
    [ "$status" -eq 1 ]

    # A disabled entry hands nothing to the old qemu.
    machine "$fixtures/binfmt_misc/disabled"
    interpreter_is "$old"
    run emulator_too_old_for_wine
    [ "$status" -eq 1 ]
}

@test "made_by_setup: the entry setup noted, and only in the boot it noted it" {
    run made_by_setup "$BINFMT_ENTRY"
    [ "$status" -eq 1 ]

    mkdir -p "$SETUP_NOTES"
    { binfmt_registration "$BINFMT_ENTRY" && cat /proc/sys/kernel/random/boot_id; } >"$BINFMT_MADE"
    made_by_setup "$BINFMT_ENTRY"
    # Another entry of the same name: other flags.
    run made_by_setup "$fixtures/binfmt_misc/disabled/qemu-i386"
    [ "$status" -eq 1 ]

    # The same entry noted in another boot is gone since; this one is
    # someone else's.
    { binfmt_registration "$BINFMT_ENTRY" && echo 00000000-0000-0000-0000-000000000000; } >"$BINFMT_MADE"
    run made_by_setup "$BINFMT_ENTRY"
    [ "$status" -eq 1 ]
}

@test "undo: leaves an entry that setup did not register, and says so" {
    run undo_32bit_emulation
    [ "$status" -eq 0 ]
    [ "$output" = "left the binfmt_misc entry qemu-i386 as it is: setup did not register it" ]
    cmp "$BINFMT_ENTRY" "$fixtures/binfmt_misc/emulating/qemu-i386"
    [ ! -e "$SETUP_NOTES" ]
}

@test "undo: removes the entry that setup registered" {
    mkdir -p "$SETUP_NOTES"
    { binfmt_registration "$BINFMT_ENTRY" && cat /proc/sys/kernel/random/boot_id; } >"$BINFMT_MADE"
    run undo_32bit_emulation
    [ "$status" -eq 0 ]
    [ "$output" = "removed the binfmt_misc entry qemu-i386 that setup registered" ]
    # -1, written to an entry, removes it.
    [ "$(cat "$BINFMT_ENTRY")" = -1 ]
    [ ! -e "$SETUP_NOTES" ]
}

@test "set_aside_entry: keeps someone else's entry for undo, once" {
    run set_aside_entry
    [ "$status" -eq 0 ]
    [ "$output" = "set aside the binfmt_misc entry qemu-i386 that was there ($BINFMT_KEPT)" ]
    # Its registration, then whether it was enabled.
    [ "$(sed -n 1p "$BINFMT_KEPT")" = "$REGISTERED_PF" ]
    [ "$(sed -n 2p "$BINFMT_KEPT")" = enabled ]
    local kept
    kept=$(cat "$BINFMT_KEPT")

    # The same entry again, back after a reboot: kept already.
    run set_aside_entry
    [ "$status" -eq 0 ]
    [ -z "$output" ]

    # Another one, while setup keeps the first: it stops, and keeps the first.
    machine "$fixtures/binfmt_misc/disabled"
    run set_aside_entry
    [ "$status" -eq 1 ]
    [[ $output == *"setup already keeps another one it set aside ($BINFMT_KEPT)"* ]]
    [ "$(cat "$BINFMT_KEPT")" = "$kept" ]
}

@test "set_aside_entry: setup's own entry needs no keeping" {
    mkdir -p "$SETUP_NOTES"
    { binfmt_registration "$BINFMT_ENTRY" && cat /proc/sys/kernel/random/boot_id; } >"$BINFMT_MADE"
    run set_aside_entry
    [ "$status" -eq 0 ]
    [ -z "$output" ]
    [ ! -e "$BINFMT_KEPT" ]
}

@test "undo: registers again the entry setup set aside, as it was" {
    machine "$fixtures/binfmt_misc/disabled"
    set_aside_entry
    rm "$BINFMT_ENTRY"
    run undo_32bit_emulation
    [ "$status" -eq 0 ]
    [ "$output" = "registered again the binfmt_misc entry qemu-i386 that was there before setup (disabled)" ]
    # What the kernel's register file was given, then 0 to disable the entry.
    [ "$(cat "$BINFMT/register")" = "$REGISTERED_OCF" ]
    [ "$(cat "$BINFMT_ENTRY")" = 0 ]
    [ ! -e "$SETUP_NOTES" ]
}

@test "undo: an entry set aside that is back already, or another in its place" {
    set_aside_entry
    run undo_32bit_emulation
    [ "$status" -eq 0 ]
    [ "${lines[1]}" = "the binfmt_misc entry qemu-i386 that setup set aside is there again" ]
    [ ! -s "$BINFMT/register" ]
    cmp "$BINFMT_ENTRY" "$fixtures/binfmt_misc/emulating/qemu-i386"

    # Kept, while another entry of that name is there: it stops, and keeps it.
    machine "$fixtures/binfmt_misc/disabled"
    set_aside_entry
    machine "$fixtures/binfmt_misc/emulating"
    run undo_32bit_emulation
    [ "$status" -eq 1 ]
    [[ $output == *"another entry of that name is there now"* ]]
    [ -f "$BINFMT_KEPT" ]
    [ ! -s "$BINFMT/register" ]
}

@test "undo: qemu-user as setup found it, and the backports source removed" {
    # apt, as undo asks it; the qemu-user package installed, from backports.
    apt_quietly() { echo "$*" >>"$BATS_TEST_TMPDIR/apt"; }
    have_package() { [[ $1 == qemu-user ]]; }
    dpkg-query() { echo 1:10.0.2+ds-2+deb13u1~bpo12+1; }
    machine "$fixtures/binfmt_misc/disabled"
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
