#!/usr/bin/env bash
# The version, changed in its one place, reaches everything that carries it,
# through scripts/package.sh as a maintainer runs it. In a copy of the
# sources: package.sh once; then the version changed and package.sh again,
# with the first ZIP still in the build folder. Both runs must succeed and
# name the ZIP they built, and the second's plugin and package must carry
# the new version: PluginInfo's version word, the version resource, the
# package's name and the guides.
#   check_version.sh SOURCE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
source_dir=$1
other=$(mktemp -d -t ryx-version-XXXXXX)
trap 'rm -rf "$other"' EXIT
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$other" -xf -

package() { # VERSION
    local output
    output=$(bash "$other/scripts/package.sh" 2>&1) || die "package.sh for version $1 failed: $output"
    grep -qx "built $other/build/release/ryx-$1-win32.zip:" <<<"$output" ||
        die "package.sh for version $1 did not name its ZIP: $output"
}
package "$(sed -nE 's/^project\(ryx VERSION ([0-9.]+) .*/\1/p' "$other/CMakeLists.txt")"

version=2.3.4.5
sed -i -E "s/^project\(ryx VERSION [0-9.]+ /project(ryx VERSION $version /" "$other/CMakeLists.txt"
grep -q "^project(ryx VERSION $version " "$other/CMakeLists.txt" || die "no project(ryx VERSION ...) line to change"
package "$version"
bash "$here/check_release.sh" "$other/build/release/ryx.tpl" "$version"
bash "$here/check_package.sh" "$other/build/release" "$version" "$other/unpacked"
