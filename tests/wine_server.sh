#!/usr/bin/env bash
# Starts the Wine server of the Wine tests' prefix, for as long as the run
# that starts this lives (ctest, its parent), and no longer:
#   wine_server.sh RUNNER...      RUNNER: cmake/wine-run.sh wine
# It waits for a server an earlier run of the same prefix left (which ends
# once that run has), starts one that stays while the run lives (the tests
# of older processor models must not start Wine's services themselves), and
# has Wine's services start now. A watcher of its own session, which no
# Ctrl-C and no signal to the run's process group reaches, ends the server
# once the run has ended, however it ended. Everything Wine says goes to
# wine_server.log in the working directory, and is shown if a step fails.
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
step wineserver -w
step wineserver -p
setsid bash -c 'tail --pid="$0" -f /dev/null; exec "${@}" wineserver -k' "$run" "${runner[@]}" \
    </dev/null >>"$log" 2>&1 &
step cmd /c exit 0
