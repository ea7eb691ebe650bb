#!/usr/bin/env bash
# What ryx-host and the demo say when something is not as the user thinks:
#   check_host_messages.sh SOURCE_DIR SAMPLE_CONFIG RUNNER... RYX_HOST RYX_TPL
# - a CR LF pair is shown as the one line break it is on Windows;
# - the shipped ryx.config (its recvmax line commented out) has no key, not
#   an empty one;
# - an option after PLUGIN is named as an option that goes before it;
# - a command line longer than Windows takes is refused with its length;
# - the demo refuses a character Windows-1250 lacks in its own name.
set -uo pipefail
source_dir=$1 sample=$2
shift 2
dll=${*: -1}
host=("${@:1:$#-1}")  # the runner, then ryx-host
# One folder for each ryx.config: Wine may serve an INI file it has read
# before, rewritten or not.
settings=$(mktemp -d) sample_settings=$(mktemp -d)
trap 'rm -rf "$settings" "$sample_settings"' EXIT
failures=0
expect() {  # WHAT STATUS EXPECTED_STATUS OUTPUT TEXT
    if [[ $2 != "$3" || $4 != *"$5"* ]]; then
        echo "FAIL: $1: exit status $2 (not $3), or no \"$5\" in:"
        echo "$4"
        failures=$((failures + 1))
    fi
}

output=$("${host[@]}" --settings "$settings" --recvmax 3 "$dll" --receive TLEN $'a\r\nb\r\nc' 2>&1)
expect "a contact's description with CR LF line ends" $? 0 "$output" \
    $'the contact\'s description is shown as:\n    | a\n    | b  c\n'

cp "$sample" "$sample_settings/ryx.config"
output=$("${host[@]}" --settings "$sample_settings" "$dll" 2>&1)
expect "the shipped ryx.config" $? 0 "$output" \
    "has no key recvmax in a section [general], so recvmax stays 999: received descriptions keep 998 line breaks"

output=$("${host[@]}" "$dll" --recvmax 3 2>&1)
expect "an option after PLUGIN" $? 2 "$output" "ryx-host: --recvmax is an option: give it before PLUGIN"

output=$("${host[@]}" "$dll" --receive GG "$(head -c 40000 /dev/zero | tr '\0' x)" 2>&1)
expect "a command line too long" $? 2 "$output" "and Windows takes at most 32,766"

output=$(bash "$source_dir/scripts/demo.sh" --send 'Жук' 2>&1)
expect "the demo, a Cyrillic letter" $? 2 "$output" \
    "demo.sh: --send: 'Ж' (U+0416) cannot be written in Windows-1250, the messenger's code page"

((failures == 0)) || exit 1
echo "ok: ryx-host and the demo say what is wrong"
