#!/usr/bin/env bash
# Builds ryx and runs every test: natively under the sanitizers (with the
# style checks), the core as 32-bit code under qemu-i386 (also on
# processors without SSE2), the 32-bit Windows build, ryx.tpl itself among
# it, under Wine, then each fuzz target for about 20 seconds: each preset's
# workflow, configured afresh. Those presets build the plugin's own code
# with warnings as errors. A skipped test fails the run, unless
# RYX_ALLOW_SKIPS=1. Stopped with Ctrl-C or TERM, it stops everything it
# started (common.sh's in_own_group), and an install once it has finished.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x86_32.sh
. scripts/x86_32.sh
started=$SECONDS

in_own_group bash scripts/setup.sh

runs=()
for preset in native i686 win32 fuzz; do
    echo "== $preset"
    # ctest's own record of the run (the test presets write it).
    results=build/$preset/results.xml
    rm -f "$results"
    status=0
    in_own_group cmake --workflow --preset "$preset" --fresh || status=$?
    runs+=("$preset" "$status" "$results")
done

if emulates_32bit; then
    echo "note: 32-bit programs (ryx.tpl, 32-bit Wine, the i686 tests) ran emulated,"
    echo "      by $(i386_emulator), which binfmt_misc hands them to"
fi
echo "wall time: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
test_verdict "${runs[@]}"
