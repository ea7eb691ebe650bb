#!/usr/bin/env bash
# Reads the 32-bit plugin's machine code, in the image as linked (ryx.tpl
# ships it stripped), for what only the 32-bit build can get wrong and no
# test on a machine without 32-bit Windows programs would see:
#   check_code.sh OBJDUMP RYX_TPL_WITH_SYMBOLS
# - the image's entry point is DllEntryPoint, which returns as stdcall with
#   three arguments (ret $0xc); the exports and the hook return as cdecl;
# - only the SSE2 build of the filters, by name, uses SSE registers or any
#   instruction beyond i686, and it aligns the stack itself before it uses
#   an aligned stack slot (callers promise only 4-byte alignment).
# The header and the symbols are read from the file itself; the machine
# code, through objdump's disassembler.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
objdump=$1 symbols=$2
read_image "$symbols" || exit 1

entry=$(fact entry)
entry_symbol=$(fact symbol | awk '$1 == "_DllEntryPoint@12" { print $2 }')
if ((entry == 0)); then
    fail "the image has no entry point, so DllEntryPoint never runs"
elif [[ -z $entry_symbol ]]; then
    fail "no stdcall _DllEntryPoint@12 in the image"
elif ((entry != entry_symbol)); then
    fail "the entry point is at $entry, not at DllEntryPoint ($entry_symbol)"
fi

disassembly=$("$objdump" -d --no-show-raw-insn "$symbols")

# "function<TAB>instruction" for every instruction of the named functions.
instructions() {
    awk '
        /^[0-9a-f]+ <.*>:$/ { name = $2; gsub(/[<>:]/, "", name); next }
        /^ *[0-9a-f]+:\t/ { sub(/^ *[0-9a-f]+:\t/, ""); print name "\t" $0 }
    ' <<<"$disassembly"
}
all=$(instructions)

# How each function returns: "ret" alone (cdecl) or "ret $0xN" (callee pops).
returns_of() { awk -F'\t' -v f="$1" '$1 == f && $2 ~ /^ret/ { sub(/ +$/, "", $2); print $2 }' <<<"$all" | sort -u; }
[[ $(returns_of '_DllEntryPoint@12') == 'ret    $0xc' ]] ||
    fail "DllEntryPoint does not return as stdcall with three arguments: $(returns_of '_DllEntryPoint@12' | tr '\n' ' ')"
for function in _GetPluginInfo _LoadPlugin _UnloadPlugin _OnProtocolEvent; do
    returns=$(returns_of "$function")
    if [[ -z $returns ]]; then
        fail "no cdecl function $function in the image"
    elif [[ $returns != ret ]]; then
        fail "$function does not return as cdecl: $returns"
    fi
done

# Beyond i686: SSE, MMX and AVX registers, and instructions of later
# processors. (tzcnt is how objdump shows rep bsf, which older processors
# run as bsf.)
beyond='%[xyz]mm|%mm[0-7]|^(popcnt|lzcnt|movbe|crc32|andn|bextr|blsi|blsmsk|blsr|bzhi|pdep|pext|rorx|sarx|shlx|shrx|adcx|adox|cmpxchg16b)( |$)'
users=$(awk -F'\t' -v beyond="$beyond" '$2 ~ beyond { print $1 }' <<<"$all" | sort -u)
[[ -n $users ]] || fail "no function uses SSE2 at all: is this the build with the SSE2 filters?"
# The SSE2 build of the filters, which runs only where the processor has
# SSE2, by the names the linker keeps: (anonymous namespace)::ExpandSse2(char
# const*, char*) and (anonymous namespace)::CapSse2(char*, unsigned int).
# Everything else runs on every processor, the test for SSE2 among it.
sse2_filters=(__ZN12_GLOBAL__N_110ExpandSse2EPKcPc __ZN12_GLOBAL__N_17CapSse2EPcj)
while read -r function; do
    [[ -z $function || " ${sse2_filters[*]} " == *" $function "* ]] || fail "$function uses instructions beyond i686"
done <<<"$users"

# An SSE instruction that reaches the stack through %esp or %ebp needs a
# 16-byte aligned slot, unless it is an unaligned move.
while read -r function; do
    [[ -n $function ]] || continue
    aligned_slots=$(awk -F'\t' -v f="$function" '
        $1 == f && $2 ~ /%xmm/ && $2 ~ /\(%e[sb]p/ && $2 !~ /^(movups|movdqu|movupd|movd|movq|movss|movsd|movlps|movhps) /
    ' <<<"$all")
    realigns=$(awk -F'\t' -v f="$function" '$1 == f && $2 ~ /^and +\$0xfffffff0,%esp/' <<<"$all")
    if [[ -n $aligned_slots && -z $realigns ]]; then
        fail "$function uses aligned stack slots without aligning the stack: $(head -1 <<<"$aligned_slots")"
    fi
done <<<"$users"

passed "entry point _DllEntryPoint@12 (stdcall); exports and hook cdecl; beyond i686 only in: $(tr '\n' ' ' <<<"$users")"
