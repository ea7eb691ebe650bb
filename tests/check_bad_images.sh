#!/usr/bin/env bash
# The checks of ryx.tpl, tried on what they must refuse: copies of the real
# image, each with one fault written into its bytes where the PE format
# puts them. Each check must fail, with exactly the one line that names the
# fault.
#   check_bad_images.sh OBJDUMP RYX_TPL_WITH_SYMBOLS RYX_TPL VERSION
# The release check reads the shipped image; the others, the one with its
# symbols.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
objdump=$1 symbols=$2 shipped=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Numbers and bytes at file offsets; the image as hex, two digits a byte.
u16_at() { od -An -tu2 --endian=little -j "$2" -N 2 "$1" | tr -d ' '; }
u32_at() { od -An -tu4 --endian=little -j "$2" -N 4 "$1" | tr -d ' '; }
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $(($1 >> 16)))"; }
poke() { printf '%b' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; } # FILE OFFSET BYTES
hex_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }
# The file offset of the first place BYTES (as \xHH escapes) are found.
offset_of() { # FILE BYTES
    local hex needle before
    hex=$(hex_of "$1") needle=${2//\\x/}
    before=${hex%%"$needle"*}
    [[ $before != "$hex" && $((${#before} % 2)) == 0 ]] || return 1
    echo $((${#before} / 2))
}

# The optional header of an image follows the 24 bytes of the PE signature
# and the file header, whose place the MZ header gives at byte 60.
optional() { echo $(($(u32_at "$1" 60) + 24)); }
# Where the export table sends GetPluginInfo, LoadPlugin and UnloadPlugin.
exports=$(bash "$here/pe_image.sh" "$symbols") || exit 1
exported() { awk -v n="$1" '$1 == "export" && $2 == n { print $3 }' <<<"$exports"; }
get=$(exported GetPluginInfo) load=$(exported LoadPlugin) unload=$(exported UnloadPlugin)
# The export address table: the three in the .def file's order, then again
# for the aliases. The export directory lies just before it, and gives the
# count of its entries at byte 20.
address_table() { offset_of "$1" "$(le32 $((get)))$(le32 $((load)))$(le32 $((unload)))$(le32 $((get)))$(le32 $((load)))$(le32 $((unload)))"; }

# The faults, each written into the copy FILE.
cut_short() { truncate -s 4000 "$1"; }
no_pe_header() { poke "$1" 60 "$(le32 16)"; }
# The fifth entry is _LoadPlugin's.
alias_elsewhere() { poke "$1" $(($(address_table "$1") + 16)) "$(le32 $((unload)))"; }
function_by_ordinal() {
    local at
    at=$(($(address_table "$1") - 20))
    [[ $(u32_at "$1" "$at") == 6 ]] || return 1
    poke "$1" "$at" "$(le32 7)"
}
# USER32.dll is the last DLL it imports from.
foreign_import() { poke "$1" "$(offset_of "$1" "$(printf USER32.dll | od -An -tx1 | tr -d ' \n' | sed 's/../\\x&/g')")" RYXRT1.dll; }
no_dep() { poke "$1" $(($(optional "$1") + 70)) "$(le16 $(($(u16_at "$1" $(($(optional "$1") + 70))) & ~0x100)))"; }
windows_xp() { poke "$1" $(($(optional "$1") + 40)) "$(le16 5)$(le16 1)"; }
link_time() { poke "$1" $(($(optional "$1") - 16)) "$(le32 1700000000)"; }
entry_elsewhere() { poke "$1" $(($(optional "$1") + 16)) "$(le32 $((get)))"; }

# A row: the fault | the check it must fail (dll, release or code) | the one
# line it must say, a pattern in which FILE is the copy.
rows=(
    "cut_short|dll|pe_image.sh: FILE: cut short: no byte * in its 4000"
    "cut_short|release|pe_image.sh: FILE: cut short: no byte * in its 4000"
    "cut_short|code|pe_image.sh: FILE: cut short: no byte * in its 4000"
    "no_pe_header|dll|pe_image.sh: FILE: no PE header where the MZ header points, at byte 16"
    "alias_elsewhere|dll|FAIL: _LoadPlugin is at $unload but LoadPlugin is at $load"
    "function_by_ordinal|dll|FAIL: 7 exported functions, not 6"
    "foreign_import|dll|FAIL: imports RYXRT1.dll, which is not a Windows system DLL"
    "no_dep|release|FAIL: DllCharacteristics (0x440) lacks NX_COMPAT"
    "windows_xp|release|FAIL: the header's os version is 5.1, not 4.0"
    "link_time|release|FAIL: the link time is recorded: 1700000000"
    "entry_elsewhere|code|FAIL: the entry point is at $get, not at DllEntryPoint (*)"
)
copy=$work/ryx.tpl
for row in "${rows[@]}"; do
    IFS='|' read -r fault check expected <<<"$row"
    if [[ $check == release ]]; then cp "$shipped" "$copy"; else cp "$symbols" "$copy"; fi
    "$fault" "$copy" || {
        fail "$fault: could not write it into the copy"
        continue
    }
    case $check in
        dll) said=$(bash "$here/check_dll.sh" "$copy" 2>&1) ;;
        release) said=$(bash "$here/check_release.sh" "$copy" "$version" 2>&1) ;;
        code) said=$(bash "$here/check_code.sh" "$objdump" "$copy" 2>&1) ;;
    esac
    status=$?
    expected=${expected//FILE/$copy}
    # shellcheck disable=SC2053 # the expected line is a pattern
    if ((status == 0)); then
        fail "$fault: check_$check.sh passed it: $said"
    elif [[ $said != $expected ]]; then
        fail "$fault: check_$check.sh said \"$said\", not one line like \"$expected\""
    fi
done

passed "the checks of ryx.tpl refuse each of ${#rows[@]} bad images, with the line that names the fault"
