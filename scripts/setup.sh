#!/usr/bin/env bash
# Installs what ryx needs and is not yet installed (Debian 12 or 13, as
# root).
# Safe to run again: it installs nothing twice.
#
#   bash scripts/setup.sh          everything the tests need
#   bash scripts/setup.sh demo     what the demo and the by-hand steps need:
#                                  CMake, make, the i686 compiler, 32-bit Wine
#   bash scripts/setup.sh bench    the demo's and g++ (and, where 32-bit
#                                  programs run emulated, wine64 and the
#                                  x86-64 compiler)
#   bash scripts/setup.sh package  CMake, make and the i686 compiler
#   bash scripts/setup.sh undo     takes back what setup did to run 32-bit
#                                  programs on a kernel that cannot, and
#                                  only that, and registers again a
#                                  qemu-i386 entry of binfmt_misc that it
#                                  replaced
#
# Where the kernel runs no 32-bit programs, 32-bit Wine cannot start: there
# every mode but package installs qemu-user 10 (on Debian 12 from
# bookworm-backports) and registers it with binfmt_misc, and says so in one
# line (scripts/x86_32.sh).
# If 32-bit programs still cannot start, or run under a qemu too old for
# Wine (before 10), it fails and says why, unless RYX_ALLOW_SKIPS=1 asks for
# the tests that need them to be reported as skipped.
set -euo pipefail
# shellcheck source=scripts/x86_32.sh
. "$(dirname "$0")/x86_32.sh"

# 32-bit Wine, and a kernel or an emulator that runs it.
install_32bit_wine() {
    install_missing wine wine32:i386
    local old_emulator
    if old_emulator=$(emulator_too_old_for_wine); then
        if [[ ${RYX_ALLOW_SKIPS:-} == 1 ]]; then
            echo "setup: $old_emulator; RYX_ALLOW_SKIPS=1, so the tests that need it are skipped" >&2
            return 0
        fi
        die "$old_emulator. Remove that entry (as root: echo -1 > $(i386_emulator_entry)) and run" \
            "this again: where the kernel runs no 32-bit programs, it then installs qemu-user 10 and registers it"
    fi
    runs_32bit_programs && return 0
    [[ $(id -u) == 0 ]] || die "run this as root: this kernel runs no 32-bit programs, and qemu-user must be set up to run them"
    enable_32bit_emulation || true
    runs_32bit_programs && return 0
    if [[ ${RYX_ALLOW_SKIPS:-} == 1 ]]; then
        echo "setup: 32-bit programs cannot start here; RYX_ALLOW_SKIPS=1, so the tests that need them are skipped" >&2
        return 0
    fi
    die "32-bit programs cannot start on this machine, even through qemu-user, so neither can 32-bit Wine nor the plugin (RYX_ALLOW_SKIPS=1 reports the tests that need them as skipped)"
}

package=(cmake make g++-mingw-w64-i686)
case ${1:-all} in
    package)
        install_missing "${package[@]}"
        ;;
    demo)
        install_missing "${package[@]}"
        install_32bit_wine
        ;;
    bench)
        install_missing "${package[@]}" g++
        install_32bit_wine
        # Under emulation the 64-bit DLL is the only Windows build timed on
        # the processor itself.
        if emulates_32bit; then install_missing wine64 g++-mingw-w64-x86-64-posix; fi
        ;;
    all)
        install_missing "${package[@]}"
        install_32bit_wine
        # Besides: the native build and its tests (g++, GoogleTest); the
        # core as 32-bit code on chosen processor models under qemu-i386
        # (g++-multilib, qemu-user); fuzzing (clang and its libFuzzer
        # runtime); the style checks (clang-format, shellcheck); the scripts'
        # tests (bats).
        install_missing g++ googletest g++-multilib qemu-user \
            clang libclang-rt-dev clang-format shellcheck bats
        ;;
    undo)
        [[ $(id -u) == 0 ]] || die "run this as root: it changes the system's setup"
        undo_32bit_emulation
        ;;
    *)
        echo "usage: setup.sh [demo | bench | package | undo]" >&2
        exit 2
        ;;
esac
