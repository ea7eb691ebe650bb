#!/usr/bin/env bash
# Installs what ryx needs and is not yet installed (Debian 12 or 13). Safe
# to run again: it installs nothing twice. Only this needs root, and only
# where it has something to do; the commands that run it (the demo, the
# tests) say which of these to run with sudo where it has.
#
#   bash scripts/setup.sh          everything the tests need
#   bash scripts/setup.sh demo     what the demo and the by-hand steps need:
#                                  CMake, make, the i686 compiler, 32-bit Wine
#   bash scripts/setup.sh bench    the demo's and g++ (and, where 32-bit
#                                  programs run emulated, wine64 and the
#                                  x86-64 compiler)
#   bash scripts/setup.sh package  CMake, make and the i686 compiler
#   bash scripts/setup.sh undo     takes back what setup did to run 32-bit
#                                  programs, and only that
#
# Where 32-bit Wine cannot run (the kernel runs no 32-bit programs, or they
# run under a qemu before 10), every mode but package installs qemu-user 10
# (on Debian 12 from bookworm-backports) and registers it with binfmt_misc
# under a name of setup's own, in front of any other entry, and says so in
# one line (scripts/x86_32.sh). If 32-bit Wine still cannot run, it takes
# that back, and fails and says why, unless RYX_ALLOW_SKIPS=1 asks for the
# tests that need it to be reported as skipped. RYX_NO_INSTALL=1 installs
# nothing: it says what is missing, and fails.
set -euo pipefail
# shellcheck source=scripts/x86_32.sh
. "$(dirname "$0")/x86_32.sh"

mode=${1:-all}
[[ $mode == all ]] || root_command+=" $mode"
package=(cmake make g++-mingw-w64-i686)
case $mode in
    package)
        install_missing "${package[@]}"
        ;;
    demo)
        install_missing "${package[@]}" wine wine32:i386
        setup_32bit_wine
        ;;
    bench)
        install_missing "${package[@]}" g++ wine wine32:i386
        setup_32bit_wine
        # Under emulation the 64-bit DLL is the only Windows build timed on
        # the processor itself.
        if emulates_32bit; then install_missing wine64 g++-mingw-w64-x86-64-posix; fi
        ;;
    all)
        install_missing "${package[@]}" wine wine32:i386
        setup_32bit_wine
        # Besides: the native build and its tests (g++, GoogleTest); the
        # core as 32-bit code on chosen processor models under qemu-i386
        # (g++-multilib, qemu-user, which the emulation above may have
        # installed already); fuzzing (clang and its libFuzzer runtime); the
        # style checks (clang-format, shellcheck); the scripts' tests (bats),
        # and debootstrap, which makes the Debian roots that CI runs the
        # test command in.
        install_missing g++ googletest g++-multilib qemu-user \
            clang libclang-rt-dev clang-format shellcheck bats debootstrap
        ;;
    undo)
        [[ $(id -u) == 0 ]] || needs_root "undo, which changes the system's setup,"
        undo_32bit_emulation
        ;;
    *)
        echo "usage: setup.sh [demo | bench | package | undo]" >&2
        exit 2
        ;;
esac
