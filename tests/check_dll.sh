#!/usr/bin/env bash
# Checks what a user's messenger and Windows see of ryx.tpl:
#   check_dll.sh OBJDUMP DLL
# - exactly the three entry points the messenger looks for and their
#   underscore aliases, undecorated, each alias at its plain name's address;
# - imports from Windows system DLLs only: never a MinGW runtime DLL, which
#   no user's machine has.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
objdump=$1 dll=$2

dump=$("$objdump" -p "$dll")

# Export name -> address, from the address table and the name table.
exports=$(awk '
    /^Export Address Table -- / { section = "eat"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { section = "names"; next }
    /^$/ { section = "" }
    section == "eat" && /Export RVA/ { gsub(/[\[\]]/, " "); rva[$1] = $(NF - 2) }
    section == "names" { gsub(/[\[\]]/, " "); print $2, rva[$1] }
' <<<"$dump")

expected=$(printf '%s\n' GetPluginInfo LoadPlugin UnloadPlugin _GetPluginInfo _LoadPlugin _UnloadPlugin | sort)
actual=$(cut -d' ' -f1 <<<"$exports" | sort)
[[ $actual == "$expected" ]] || fail "exports differ from the six expected: $(diff <(echo "$expected") <(echo "$actual") | tr '\n' ' ')"
while read -r name rva; do
    [[ $name == _* ]] || continue
    plain=$(awk -v n="${name#_}" '$1 == n { print $2 }' <<<"$exports")
    [[ $rva == "$plain" ]] || fail "$name is at $rva but ${name#_} is at ${plain:-nowhere}"
done <<<"$exports"

system_dlls='^(kernel32|user32|msvcrt|ntdll|advapi32)\.dll$'
while read -r imported; do
    [[ ${imported,,} =~ $system_dlls ]] || fail "imports $imported, which is not a Windows system DLL"
done < <(awk '/DLL Name:/ { print $3 }' <<<"$dump")

passed "$(wc -l <<<"$exports") exports, as expected; imports: $(awk '/DLL Name:/ { printf "%s ", $3 }' <<<"$dump")"
