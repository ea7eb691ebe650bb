#!/usr/bin/env bash
# Checks what a user's messenger and Windows see of ryx.tpl:
#   check_dll.sh DLL
# - exactly six exported functions: the three entry points the messenger
#   looks for and their underscore aliases, by name, undecorated, each
#   alias at its plain name's address;
# - imports from Windows system DLLs only: never a MinGW runtime DLL, which
#   no user's machine has.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
dll=$1
read_image "$dll" || exit 1
exports=$(fact export)
imports=$(fact import)

functions=$(fact exported_functions)
[[ $functions == 6 ]] || fail "$functions exported functions, not 6"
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

passed "$functions exported functions, as expected; imports: $(tr '\n' ' ' <<<"$imports")"
