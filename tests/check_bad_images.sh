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
# TEXT's bytes as \xHH escapes.
escaped() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n' | sed 's/../\\x&/g'; }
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
# The export directory (40 bytes) lies just before the address table; the
# difference between an RVA and a file offset there.
export_directory() { echo $(($(address_table "$1") - 40)); }
export_delta() { echo $(($(u32_at "$1" $(($(export_directory "$1") + 28))) - $(export_directory "$1") - 40)); }
# A seventh name, leading to GetPluginInfo: the name pointer and ordinal
# tables, one entry longer, and the name, in the section's unused space
# after the export data (whose size the optional header gives).
extra_name() {
    local directory delta names ordinals free
    directory=$(export_directory "$1") delta=$(export_delta "$1")
    names=$(($(u32_at "$1" $((directory + 32))) - delta))
    ordinals=$(($(u32_at "$1" $((directory + 36))) - delta))
    free=$(((directory + $(u32_at "$1" $(($(optional "$1") + 100))) + 3) / 4 * 4))
    dd if="$1" of="$1" bs=1 skip="$names" seek="$free" count=24 conv=notrunc status=none
    poke "$1" $((free + 24)) "$(le32 $((free + 44 + delta)))"
    dd if="$1" of="$1" bs=1 skip="$ordinals" seek=$((free + 28)) count=12 conv=notrunc status=none
    poke "$1" $((free + 40)) "$(le16 0)"
    poke "$1" $((free + 44)) 'ExtraPlugin\x00'
    poke "$1" $((directory + 24)) "$(le32 7)"
    poke "$1" $((directory + 32)) "$(le32 $((free + delta)))$(le32 $((free + 28 + delta)))"
}
# The first name's ordinal one past the last entry of the address table.
ordinal_past_the_table() {
    local directory
    directory=$(export_directory "$1")
    poke "$1" $(($(u32_at "$1" $((directory + 36))) - $(export_delta "$1"))) "$(le16 6)"
}
# The file ends just before the last byte of DllCharacteristics, the first
# byte the reader wants that is not there.
cut_at_a_field() { truncate -s $(($(optional "$1") + 71)) "$1"; }
# USER32.dll is the last DLL it imports from: a reader that stops one
# descriptor early would miss what is written there, and the copy must show
# it there.
foreign_import() {
    poke "$1" "$(offset_of "$1" "$(escaped USER32.dll)")" RYXRT1.dll
    [[ $(bash "$here/pe_image.sh" "$1" | sed -n 's/^import //p' | paste -sd' ') == "KERNEL32.dll msvcrt.dll RYXRT1.dll" ]]
}
# PluginInfo's author, which the messenger shows, written over with an
# example address.
placeholder_address() { poke "$1" "$(offset_of "$1" "$(escaped 'The ryx developers')")" 'ryx@example.org\x00'; }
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
    "cut_at_a_field|release|pe_image.sh: FILE: cut short: no byte $(($(u32_at "$shipped" 60) + 24 + 71)) in its $(($(u32_at "$shipped" 60) + 24 + 71))"
    "no_pe_header|dll|pe_image.sh: FILE: no PE header where the MZ header points, at byte 16"
    "alias_elsewhere|dll|FAIL: _LoadPlugin is at $unload but LoadPlugin is at $load"
    "function_by_ordinal|dll|FAIL: 7 exported functions, not 6"
    "extra_name|dll|FAIL: exports differ from the six expected: *> ExtraPlugin *"
    "ordinal_past_the_table|dll|pe_image.sh: FILE: the export GetPluginInfo leads past the address table"
    "foreign_import|dll|FAIL: imports RYXRT1.dll, which is not a Windows system DLL"
    "no_dep|release|FAIL: DllCharacteristics (0x440) lacks NX_COMPAT"
    "placeholder_address|release|FAIL: it holds a placeholder address: ryx@example.org"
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
        dll) command=(bash "$here/check_dll.sh" "$copy") ;;
        release) command=(bash "$here/check_release.sh" "$copy" "$version") ;;
        code) command=(bash "$here/check_code.sh" "$objdump" "$copy") ;;
    esac
    why=$(refuses_with "${expected//FILE/$copy}" "${command[@]}") || fail "$fault: $why"
done

passed "the checks of ryx.tpl refuse each of ${#rows[@]} bad images, with the line that names the fault"
