#!/usr/bin/env bash
# Builds ryx and runs every test: natively under the sanitizers, the core as
# 32-bit code under qemu-i386 (also on processors without SSE2), the 32-bit
# Windows build, ryx.tpl itself among it, under Wine, then each fuzz target
# for about 20 seconds. A skipped test fails the run, unless RYX_ALLOW_SKIPS=1.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/x86_32.sh
started=$SECONDS

bash scripts/setup.sh
presets=(native i686 win32 fuzz)

status=0 total=0 failed=0 skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in "${presets[@]}"; do
    echo "== $preset"
    cmake --workflow --preset "$preset" --fresh 2>&1 | tee "$log" || status=1
    # ctest's summary: "N% tests passed, F tests failed out of T".
    if summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1); then
        total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")))
        failed=$((failed + $(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")))
        skipped=$((skipped + $(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$log" || true)))
    else
        status=1
    fi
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
echo "total: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
exit $status
