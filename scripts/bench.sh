#!/usr/bin/env bash
# Runs the benchmark: first on the plugin users install, the 32-bit ryx.tpl,
# loaded by a Windows program under Wine as the messenger loads it; then on
# the native build (the bench preset: optimised, no sanitizers), the same
# rows.
#
# Where 32-bit programs run under qemu-i386 (on a kernel that runs none
# itself), the 32-bit DLL's timings are the emulator's, not the plugin's:
# they are shown as such, and the 64-bit build of the same sources under
# wine64 is the Windows build timed on the processor itself.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x86_32.sh
. scripts/x86_32.sh
in_own_group bash scripts/setup.sh bench

build() { # PRESET TARGET...
    in_own_group quietly cmake --preset "$1"
    in_own_group quietly cmake --build --preset "$@"
}
dll_bench() { # PRESET WINE
    build "$1" --target ryx ryx_bench
    cd "build/$1"
    in_own_group ../../cmake/wine-run.sh "$2" ./ryx_bench.exe ryx.tpl
    cd - >/dev/null
}

if emulates_32bit; then
    echo "== The shipped plugin, build/release/ryx.tpl, 32-bit, under Wine under $(i386_emulator)"
    echo "== EMULATED: 32-bit programs run under qemu here, so every figure below is the"
    echo "== speed of qemu's translation of the plugin, not of the plugin on a processor."
    dll_bench release wine
    echo
    echo "== On the processor: the 64-bit build of the same sources, under wine64"
    echo "== (the Windows side, built as ryx.tpl is; not the DLL users install)"
    dll_bench win64 wine64
else
    echo "== The shipped plugin: build/release/ryx.tpl, 32-bit, under Wine, on the processor"
    dll_bench release wine
fi

echo
echo "== The native build (Linux x86-64): the hook, as above"
build bench --target ryx_bench
in_own_group build/bench/bench/ryx_bench
