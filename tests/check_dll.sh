#!/usr/bin/env bash
# Checks what a user's messenger and Windows see of ryx.tpl:
#   check_dll.sh DLL
# - exactly the three entry points the messenger looks for and their
#   underscore aliases, undecorated, each alias at its plain name's address;
# - imports from Windows system DLLs only: never a MinGW runtime DLL, which
#   no user's machine has.
# The tables are read from the file as Windows' loader reads them (the PE
# format's headers, export and import directories), not from a tool's
# printout, whose layout changes between versions.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
dll=$1

# The little-endian unsigned number of BYTES (1, 2 or 4) at file OFFSET.
number() { # OFFSET BYTES
    od -An -t "u$2" --endian=little -j "$1" -N "$2" "$dll" | tr -d ' \n'
}
# The NUL-terminated name at file OFFSET.
name_at() { # OFFSET
    tail -c "+$(($1 + 1))" "$dll" | head -c 256 | tr '\0' '\n' | head -n 1
}

[[ $(head -c 2 "$dll") == MZ ]] || die "$dll is not a Windows executable"
pe=$(number 60 4)
[[ $(tail -c "+$((pe + 1))" "$dll" | head -c 4 | od -An -c | tr -d ' ') == 'PE\0\0' ]] ||
    die "$dll has no PE header"
sections=$(number $((pe + 6)) 2)
optional=$((pe + 24))
optional_size=$(number $((pe + 20)) 2)
# The data directories follow the optional header's fixed part: 96 bytes
# in a 32-bit image, 112 in a 64-bit one.
case $(number "$optional" 2) in
    267) directories=$((optional + 96)) ;;  # 0x10b, PE32
    523) directories=$((optional + 112)) ;; # 0x20b, PE32+
    *) die "$dll has an optional header of an unknown kind" ;;
esac

# The file offset of an RVA: through the section that holds it.
offset_of() { # RVA
    local section address size
    for ((section = optional + optional_size; section < optional + optional_size + 40 * sections; section += 40)); do
        size=$(number $((section + 8)) 4) address=$(number $((section + 12)) 4)
        if (($1 >= address && $1 < address + size)); then
            echo $(($1 - address + $(number $((section + 20)) 4)))
            return
        fi
    done
    die "RVA $1 is in no section"
}

# "NAME RVA" for each exported name: the export directory's name table,
# through the ordinal table, into the address table.
exports=$(
    directory=$(number "$directories" 4)
    ((directory)) || exit 0
    directory=$(offset_of "$directory")
    named=$(number $((directory + 24)) 4)
    functions=$(offset_of "$(number $((directory + 28)) 4)")
    names=$(offset_of "$(number $((directory + 32)) 4)")
    ordinals=$(offset_of "$(number $((directory + 36)) 4)")
    for ((i = 0; i < named; i++)); do
        ordinal=$(number $((ordinals + 2 * i)) 2)
        printf '%s %x\n' "$(name_at "$(offset_of "$(number $((names + 4 * i)) 4)")")" \
            "$(number $((functions + 4 * ordinal)) 4)"
    done
)
# The DLLs it imports from, a name a line: the import directory's
# descriptors, 20 bytes each, up to one of zeros.
imports=$(
    directory=$(number $((directories + 8)) 4)
    ((directory)) || exit 0
    for ((descriptor = $(offset_of "$directory"); ; descriptor += 20)); do
        name=$(number $((descriptor + 12)) 4)
        ((name)) || break
        name_at "$(offset_of "$name")"
    done
)

expected=$(printf '%s\n' GetPluginInfo LoadPlugin UnloadPlugin _GetPluginInfo _LoadPlugin _UnloadPlugin | sort)
actual=$(cut -d' ' -f1 <<<"$exports" | sort)
[[ $actual == "$expected" ]] || fail "exports differ from the six expected: $(diff <(echo "$expected") <(echo "$actual") | tr '\n' ' ')"
while read -r name rva; do
    [[ $name == _* ]] || continue
    plain=$(awk -v n="${name#_}" '$1 == n { print $2 }' <<<"$exports")
    [[ $rva == "$plain" ]] || fail "$name is at $rva but ${name#_} is at ${plain:-nowhere}"
done <<<"$exports"

[[ -n $imports ]] || fail "imports nothing: no Windows DLL to reach the messenger's Windows through"
system_dlls='^(kernel32|user32|msvcrt|ntdll|advapi32)\.dll$'
while read -r imported; do
    [[ ${imported,,} =~ $system_dlls ]] || fail "imports $imported, which is not a Windows system DLL"
done <<<"$imports"

passed "$(wc -l <<<"$exports") exports, as expected; imports: $(tr '\n' ' ' <<<"$imports")"
