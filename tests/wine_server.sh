#!/usr/bin/env bash
# Starts the Wine server of the Wine tests' prefix, for as long as the run
# that starts this lives (ctest, its parent), and no longer:
#   wine_server.sh RUNNER...      RUNNER: cmake/wine-run.sh wine
# It ends a server that an earlier run of the build tree left (only one
# run tests a tree at a time, so that server is no one's), then starts a
# watcher and a server that stays while the run lives (the tests of older
# processor models must not start Wine's services themselves), and has
# Wine's services start now. The watcher, in a session of its own, which no
# Ctrl-C and no signal to the run's process group reaches, ends the server
# once the run has ended, however it ended, and however far this got.
# Everything Wine says goes to wine_server.log in the working directory, and
# is shown if a step fails.
set -uo pipefail
runner=("$@")
run=$PPID
log=$PWD/wine_server.log
: >"$log"
step() { # WHAT...
    "${runner[@]}" "$@" </dev/null >>"$log" 2>&1 || {
        status=$?
        cat "$log"
        exit $status
    }
}
"${runner[@]}" wineserver -k </dev/null >>"$log" 2>&1
step wineserver -w
setsid bash -c 'tail --pid="$0" -f /dev/null; exec "${@}" wineserver -k' "$run" "${runner[@]}" \
    </dev/null >>"$log" 2>&1 &
step wineserver -p
step cmd /c exit 0
