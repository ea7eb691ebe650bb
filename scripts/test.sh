#!/usr/bin/env bash
# Builds ryx and runs every test: natively under the sanitizers (with the
# style checks), the core as 32-bit code under qemu-i386 (also on
# processors without SSE2), the 32-bit Windows build, ryx.tpl itself among
# it, under Wine, then each fuzz target for about 20 seconds. A skipped
# test fails the run, unless RYX_ALLOW_SKIPS=1.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x86_32.sh
. scripts/x86_32.sh
started=$SECONDS

bash scripts/setup.sh

status=0 passed=0 failed=0 skipped=0
for preset in native i686 win32 fuzz; do
    echo "== $preset"
    # ctest's own record of the run (the test presets write it).
    results=build/$preset/results.xml
    rm -f "$results"
    cmake --workflow --preset "$preset" --fresh || status=1
    if [[ ! -f $results ]]; then
        echo "error: the $preset tests did not run"
        status=1
        continue
    fi
    if ! read -r preset_passed preset_failed preset_skipped < <(ctest_tally "$results"); then
        echo "error: the $preset tests' record $results cannot be read"
        status=1
        continue
    fi
    passed=$((passed + preset_passed)) failed=$((failed + preset_failed)) skipped=$((skipped + preset_skipped))
done

if emulates_32bit; then
    echo "note: 32-bit programs (ryx.tpl, 32-bit Wine, the i686 tests) ran emulated,"
    echo "      by $(i386_emulator), which binfmt_misc hands them to"
fi
if ((skipped)) && [[ ${RYX_ALLOW_SKIPS:-} != 1 ]]; then
    echo "error: $skipped test(s) skipped: a skipped test is not a passed one"
    status=1
fi
echo "wall time: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
echo "total: $passed passed, $failed failed, $skipped skipped"
exit $status
