#!/usr/bin/env bash
# ryx-host, run as a user runs it, judged by its exit status and what it
# prints:
#   check_host_messages.sh SAMPLE_CONFIG RUNNER... RYX_HOST RYX_TPL
# - a CR LF pair is shown as the one line break it is on Windows;
# - the shipped ryx.config (its recvmax line commented out) has no key, not
#   an empty one;
# - an option after PLUGIN is named as an option that goes before it;
# - an empty settings folder is refused, never taken for a drive's root;
# - a command line longer than Windows takes is refused with its length;
# - a library without the underscore aliases is no plugin.
set -uo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
sample=$1
shift
dll=${*: -1}
host=("${@:1:$#-1}") # the runner, then ryx-host
# One folder for each ryx.config: Wine may serve an INI file it has read
# before, rewritten or not.
settings=$(mktemp -d) sample_settings=$(mktemp -d) libraries=$(mktemp -d)
trap 'rm -rf "$settings" "$sample_settings" "$libraries"' EXIT
run() { # COMMAND...
    status=0
    output=$("$@" 2>&1) || status=$?
}
expect() { # WHAT STATUS TEXT...: the last run's exit status, and texts in its output
    local what=$1 expected=$2 text
    shift 2
    [[ $status == "$expected" ]] || fail "$what: exit status $status, not $expected:"$'\n'"$output"
    for text; do
        [[ $output == *"$text"* ]] || fail "$what: no \"$text\" in:"$'\n'"$output"
    done
}

run "${host[@]}" --settings "$settings" --recvmax 3 "$dll" --receive TLEN $'a\r\nb\r\nc'
expect "a contact's description with CR LF line ends" 0 \
    $'the contact\'s description is shown as:\n    | a\n    | b  c\n'

cp "$sample" "$sample_settings/ryx.config"
run "${host[@]}" --settings "$sample_settings" "$dll"
expect "the shipped ryx.config" 0 \
    "has no key recvmax in a section [general], so recvmax stays 999: received descriptions keep 998 line breaks"

run "${host[@]}" "$dll" --recvmax 3
expect "an option after PLUGIN" 2 "ryx-host: --recvmax is an option: give it before PLUGIN"

run "${host[@]}" --settings "" "$dll"
expect "an empty settings folder" 2 "ryx-host: --settings needs a folder, not an empty name"

run "${host[@]}" "$dll" --receive GG "$(printf '%40000s' '' | tr ' ' x)"
expect "a command line too long" 2 "and Windows takes at most 32,766"

# The aliases' names written over, each with a name the messenger never asks
# for.
LC_ALL=C perl -0777 -pe 's/\0_(GetPluginInfo|LoadPlugin|UnloadPlugin)\0/\0x$1\0/g' "$dll" >"$libraries/no-aliases.tpl"
run "${host[@]}" "$libraries/no-aliases.tpl"
expect "a library without the underscore aliases" 1 "the library lacks _GetPluginInfo: not a plugin"

passed "ryx-host says what is wrong"
