#!/usr/bin/env bash
# tests/wine_server.sh's server ends with the run that started it, however
# that run ends:
#   check_wine_server.sh RUNNER...      RUNNER: cmake/wine-run.sh wine
# In a Wine prefix of its own, a stand-in for ctest starts wine_server.sh,
# then lives on as a sleep: the server must still run a few seconds later,
# and be gone within a minute once the stand-in is killed outright.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
runner=("$@")
work=$(mktemp -d)
export WINEPREFIX=$work/wine
trap '"${runner[@]}" wineserver -k 2>/dev/null; kill -KILL "$run" 2>/dev/null; remove_wine_prefix "$WINEPREFIX"; rm -rf "$work"' EXIT

# Whether the prefix's server is still there after SECONDS: wineserver -w
# waits for it to end.
running_after() { # SECONDS
    "${runner[@]}" wineserver -w </dev/null >/dev/null 2>&1 &
    local waiting=$! status
    timeout "$1" tail --pid="$waiting" -f /dev/null
    status=$?
    kill "$waiting" 2>/dev/null
    ((status == 124))
}

(cd "$work" && exec bash -c 'bash "$0" "$@" && exec sleep 600' "$here/wine_server.sh" "${runner[@]}") &
run=$!
until [[ $(readlink "/proc/$run/exe" 2>/dev/null) == */sleep ]]; do
    [[ -e /proc/$run ]] || die "wine_server.sh failed: $(cat "$work/wine_server.log")"
    sleep 0.5
done
running_after 5 || fail "the server ended while its run went on"
kill -KILL "$run"
running_after 60 && fail "the server was still there a minute after its run had ended"
passed "the tests' Wine server lives as long as its run, and ends with it"
