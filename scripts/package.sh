#!/usr/bin/env bash
# Builds the release package: build/release/ryx-VERSION-win32.zip, holding
# ryx.tpl, the guides in Polish and English, a sample ryx.config, the
# licence and the changelog.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
in_own_group bash scripts/setup.sh package
in_own_group quietly cmake --preset release
in_own_group quietly cmake --build --preset release --target ryx
log=$(cd build/release && cpack --config CPackConfig.cmake 2>&1) || die "cpack failed: $log"
# The ZIP this build made, by the name cpack gives it (an earlier
# version's ZIP may still lie beside it).
zip=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
[[ -f $zip ]] || die "cpack made no ZIP: $log"
echo "built $zip:"
cmake -E tar tf "$zip" | sed 's/^/    /'
