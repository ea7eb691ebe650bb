#!/usr/bin/env bash
# scripts/demo.sh as a new user runs it, from a copy of the sources, judged
# by what it prints:
#   check_demo.sh SOURCE_DIR
# - as it comes: your «Away\nback at 5» on two lines, the contact's five
#   lines shown on three with recvmax=3, no hook left, exit status 0;
# - with texts and a setting of one's own: those texts and that setting (\r
#   in the contact's text a CR, which with LF makes two line breaks), not a
#   word from Wine before ryx-host's first line, and the prefix's server,
#   which a stopped demo left running, ended with the demo.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
source_dir=$1
other=$(mktemp -d -t ryx-demo-XXXXXX)
# The demo's prefix, its build tree's own, goes with the copy.
export WINEPREFIX=$other/build/release/wine-prefix
wineserver=("$source_dir/cmake/wine-run.sh" wine wineserver)
trap '[[ ! -d $WINEPREFIX ]] || "${wineserver[@]}" -k 2>/dev/null; remove_wine_prefix "$WINEPREFIX"; rm -rf "$other"' EXIT
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$other" -xf -

demo() { # ARGUMENTS...
    status=0
    output=$(bash "$other/scripts/demo.sh" "$@" 2>&1) || status=$?
}
expect() { # WHAT TEXT...: the last run's exit status is 0, and each text is in its output
    local what=$1 text
    shift
    [[ $status == 0 ]] || fail "$what: exit status $status:"$'\n'"$output"
    for text; do
        [[ $output == *"$text"* ]] || fail "$what: no \"$text\" in:"$'\n'"$output"
    done
}

demo
expect "the demo as it comes" "built $other/build/release/ryx.tpl" \
    $'your description on TLEN is now:\n    | Away\n    | back at 5\n' \
    $'the contact\'s description is shown as:\n    | Line 1\n    | Line 2\n    | Line 3 Line 4 Line 5\n' \
    'hooks left registered: 0'

# A server that a demo stopped as its program started would have left, and
# would keep for ever (once the first demo's has gone): the demo's program
# is its first, and so starts a desktop process that looks for a display;
# the demo ends the server as it ends.
"${wineserver[@]}" -w
"${wineserver[@]}" -p || fail "could not start a Wine server for the demo's prefix"
demo --send 'C:\\dir' --receive 'a\r\nb\nc' --recvmax 2
expect "the demo with --send, --receive and --recvmax" \
    $'your description on TLEN is now:\n    | C:\\dir\n' \
    $'the contact\'s description is shown as:\n    | a\n    |  b c\n' \
    'hooks left registered: 0'
# ryx-host's first line follows the demo's own, and the empty line after
# them.
session=${output#*$'\n\n'}
[[ ${session%%$'\n'*} == "settings: "*"/ryx.config has recvmax=2"* ]] ||
    fail "the session does not start with ryx-host's first line:"$'\n'"$output"

timeout 10 "${wineserver[@]}" -w || fail "the demo left its prefix's Wine server running"

passed "the demo's session, as it comes and with texts of one's own, and no Wine server left"
