#!/usr/bin/env bats
# scripts/common.sh: how a command run as a process group of its own stops
# with the script; what quietly shows of a command's output; how a check is
# judged on what it must refuse; and what it reads off ctest's record of a
# run (the JUnit file its test presets write), on records ctest wrote, and
# the test command's verdict from them.

bats_require_minimum_version 1.5.0 # run --separate-stderr

setup() {
    unset "${!RYX_@}"
    # shellcheck source=scripts/common.sh
    . "$BATS_TEST_DIRNAME/../../scripts/common.sh"
    fixtures=$BATS_TEST_DIRNAME/fixtures/ctest
}

@test "quietly: everything a failed command said, and only the warnings of one that succeeded, with their context" {
    # A build with a compiler's warning, its context around it, and apt's.
    local says=(printf '%s\n' '[ 50%] Building CXX object settings.cpp.obj'
        "settings.cpp: In function 'void LoadSettings()':"
        "settings.cpp:3:9: warning: unused variable 'x' [-Wunused-variable]"
        '    3 |     int x;'
        '      |         ^'
        '[ 60%] Linking'
        'W: Target Packages is configured multiple times'
        'I: Retrieving InRelease')
    run --separate-stderr quietly "${says[@]}"
    [ "$status" -eq 0 ]
    [ -z "$output" ]
    [ "$stderr" = "settings.cpp: In function 'void LoadSettings()':
settings.cpp:3:9: warning: unused variable 'x' [-Wunused-variable]
    3 |     int x;
      |         ^
W: Target Packages is configured multiple times" ]

    # Two warnings in one function, whose context the compiler gives once,
    # then another function's, with a note that says where a name is
    # declared: each warning with its own context, and its notes.
    local two=(printf '%s\n' "a.cpp: In function 'int f()':"
        "a.cpp:3:9: warning: unused variable 'x' [-Wunused-variable]"
        '    3 |     int x;'
        '      |         ^'
        "a.cpp:4:9: warning: unused variable 'y' [-Wunused-variable]"
        '    4 |     int y;'
        '      |         ^'
        "a.cpp: In function 'int g()':"
        "a.cpp:9:12: warning: 'int h()' is deprecated [-Wdeprecated-declarations]"
        '    9 |     return h();'
        '      |            ^'
        "a.cpp:1:5: note: declared here"
        '    1 | int h() __attribute__((deprecated));'
        '      |     ^')
    run --separate-stderr quietly bash -c '"$@"; echo "[100%] Linking"' _ "${two[@]}"
    [ "$status" -eq 0 ]
    [ "$stderr" = "$("${two[@]}")" ]

    # Context with no warning after it, and lines with none.
    run --separate-stderr quietly printf '%s\n' 'Building' "a.cpp: In function 'f()':" 'Linking' '    3 | x'
    [ "$status" -eq 0 ]
    [ -z "$stderr" ]

    run --separate-stderr quietly bash -c '"$@"; exit 3' _ "${says[@]}"
    [ "$status" -eq 3 ]
    [ "$stderr" = "$("${says[@]}")" ]
}

@test "refuses_with: only a failure that says exactly the one line expected" {
    # A row: the command, a bash script | the pattern | what refuses_with
    # says, where it fails.
    local rows=(
        "echo 'FAIL: the entry point is at 0x1a7b, not at 0x1a67'; exit 1|FAIL: the entry point is at *, not at *|"
        "echo 'FAIL: one' >&2; exit 1|FAIL: one|"
        "echo 'ok: fine'|FAIL: *|passed it: ok: fine"
        "printf 'FAIL: one\nFAIL: two\n'; exit 1|FAIL: one|not one line like"
        "printf 'FAIL: one\nFAIL: two\n'; exit 1|FAIL: *|not one line like"
        "echo 'FAIL: another'; exit 1|FAIL: one|said \"FAIL: another\", not one line like \"FAIL: one\""
        "exit 1|FAIL: one|said \"\", not one line like \"FAIL: one\""
    )
    local row command pattern said
    for row in "${rows[@]}"; do
        IFS='|' read -r command pattern said <<<"$row"
        run refuses_with "$pattern" bash -c "$command"
        echo "$command: $status: $output"
        if [[ -z $said ]]; then
            [ "$status" -eq 0 ]
            [ -z "$output" ]
        else
            [ "$status" -eq 1 ]
            [[ $output == *"$said"* ]]
        fi
    done
}

# True once PID has exited (its parent, this test, has yet to wait for it).
ended() { # PID
    [[ ! -e /proc/$1 || $(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# Whatever a test left running goes with it.
teardown() {
    pkill -KILL -f "^sleep $((4000000 + $$))\$" || true
    [[ -z ${script:-} ]] || kill -KILL "$script" 2>/dev/null || true
}

@test "in_own_group: a TERM, or an INT as Ctrl-C sends, stops the script and everything the command started" {
    # The script, as ryx's are (set -e...): a command whose processes (two
    # sleeps of this test's own length, one of them in the background)
    # ignore INT, as a shell's background processes do, then a line it must
    # not reach.
    local length=$((4000000 + $$)) signal status
    printf '%s\n' 'set -euo pipefail' ". '$BATS_TEST_DIRNAME/../../scripts/common.sh'" \
        "in_own_group bash -c 'sleep \"\$0\" & exec sleep \"\$0\"' $length" 'echo went on' >"$BATS_TEST_TMPDIR/script"
    for signal in TERM:143 INT:130; do
        # With INT as a terminal leaves it, not ignored as bats leaves it.
        env --default-signal=INT bash "$BATS_TEST_TMPDIR/script" >"$BATS_TEST_TMPDIR/output" 2>&1 3>&- &
        script=$!
        until [[ $(pgrep -c -f "^sleep $length\$") == 2 ]]; do sleep 0.1; done
        kill -"${signal%:*}" "$script"
        # Within seconds, whatever the processes do.
        local deadline=$((SECONDS + 10))
        while ! ended "$script" && ((SECONDS < deadline)); do sleep 0.1; done
        ended "$script"
        status=0
        wait "$script" || status=$?
        echo "$signal: status $status: $(cat "$BATS_TEST_TMPDIR/output")"
        [ "$status" -eq "${signal#*:}" ]
        [ ! -s "$BATS_TEST_TMPDIR/output" ]
        deadline=$((SECONDS + 10))
        while pgrep -f "^sleep $length\$" >/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
        run pgrep -f "^sleep $length\$"
        [ "$status" -eq 1 ]
    done
}

@test "in_own_group: the command does not wait on the terminal the script was started from" {
    # Under a terminal of its own (script(1)): a command that sets the
    # terminal's modes, as apt-get does, and the line after it.
    printf '%s\n' 'set -euo pipefail' ". '$BATS_TEST_DIRNAME/../../scripts/common.sh'" \
        "in_own_group bash -c 'stty -echo 2>/dev/null || true'" 'echo went on' >"$BATS_TEST_TMPDIR/script"
    run timeout 20 script -qec "bash '$BATS_TEST_TMPDIR/script'" /dev/null
    [ "$status" -eq 0 ]
    [[ $output == *"went on"* ]]
}

@test "in_own_group --let-finish: stopped, the script waits for the command to finish" {
    printf '%s\n' 'set -euo pipefail' ". '$BATS_TEST_DIRNAME/../../scripts/common.sh'" \
        "in_own_group --let-finish bash -c 'touch \"\$0.started\"; sleep 2; echo finished >\"\$0\"' '$BATS_TEST_TMPDIR/done'" \
        'echo went on' >"$BATS_TEST_TMPDIR/script"
    bash "$BATS_TEST_TMPDIR/script" >"$BATS_TEST_TMPDIR/output" 2>&1 3>&- &
    local script=$! status=0
    until [[ -e $BATS_TEST_TMPDIR/done.started ]]; do sleep 0.1; done
    kill -TERM "$script"
    wait "$script" || status=$?
    [ "$status" -eq 143 ]
    [ "$(cat "$BATS_TEST_TMPDIR/done")" = finished ]
    [ "$(cat "$BATS_TEST_TMPDIR/output")" = "script: stopping once the step under way has finished" ]
}

@test "remove_wine_prefix: the prefix, and the server folder it names, and nothing else" {
    WINE_TMP=$BATS_TEST_TMPDIR/tmp
    # A row: what the prefix's file wineserver holds (- for no such file) |
    # what is left in the temporary folder.
    local rows=(
        "wine-abc123|keep wine-other"
        "-|keep wine-abc123 wine-other"
        "|keep wine-abc123 wine-other"
        "wine-abc123/../keep|keep wine-abc123 wine-other"
        "keep|keep wine-abc123 wine-other"
    )
    local row named left prefix=$BATS_TEST_TMPDIR/prefix
    for row in "${rows[@]}"; do
        IFS='|' read -r named left <<<"$row"
        rm -rf "$WINE_TMP" && mkdir -p "$WINE_TMP"/{wine-abc123,wine-other,keep} "$prefix/drive_c"
        [[ $named == - ]] || printf '%s' "$named" >"$prefix/wineserver"
        run remove_wine_prefix "$prefix"
        echo "$named: $(ls "$WINE_TMP" | paste -sd' ')"
        [ "$status" -eq 0 ]
        [ ! -e "$prefix" ]
        [ "$(ls "$WINE_TMP" | paste -sd' ')" = "$left" ]
    done
}

@test "ctest_tally: passed, failed and skipped, a disabled test among the skipped" {
    # Five tests: two pass, one fails, one is skipped, one is disabled.
    run ctest_tally "$fixtures/failed-skipped-disabled.xml"
    [ "$status" -eq 0 ]
    [ "$output" = "2 1 2" ]

    run ctest_tally "$fixtures/passed.xml"
    [ "$output" = "2 0 0" ]
}

@test "ctest_tally: fails on a record that counts nothing" {
    head -n 3 "$fixtures/passed.xml" >"$BATS_TEST_TMPDIR/cut.xml"
    run ctest_tally "$BATS_TEST_TMPDIR/cut.xml"
    [ "$status" -ne 0 ]
    [ -z "$output" ]

    run ctest_tally "$BATS_TEST_TMPDIR/no-such-record.xml"
    [ "$status" -ne 0 ]
}

@test "test_verdict: the total of every preset, and a failure for each thing that went wrong" {
    local passed=$fixtures/passed.xml skipped=$fixtures/passed-skipped.xml mixed=$fixtures/failed-skipped-disabled.xml
    head -n 3 "$passed" >"$BATS_TEST_TMPDIR/cut.xml"
    # A row: the runs, as test_verdict takes them | its exit status | its
    # last line | an error it says, if any.
    local rows=(
        "native 0 $passed i686 0 $passed|0|total: 4 passed, 0 failed, 0 skipped|"
        "native 0 $passed win32 8 $mixed|1|total: 4 passed, 1 failed, 2 skipped|error: the win32 run failed (exit status 8)"
        "native 0 $passed fuzz 0 $skipped|1|total: 3 passed, 0 failed, 1 skipped|error: 1 test(s) skipped"
        "native 0 $passed win32 1 $BATS_TEST_TMPDIR/none.xml|1|total: 2 passed, 0 failed, 0 skipped|error: the win32 tests did not run"
        "native 0 $passed win32 0 $BATS_TEST_TMPDIR/cut.xml|1|total: 2 passed, 0 failed, 0 skipped|error: the win32 tests' record $BATS_TEST_TMPDIR/cut.xml cannot be read"
        "native 2 $passed|1|total: 2 passed, 0 failed, 0 skipped|error: the native run failed (exit status 2)"
        # One thing wrong alone, each with a run that says it succeeded.
        "native 0 $passed win32 0 $BATS_TEST_TMPDIR/none.xml|1|total: 2 passed, 0 failed, 0 skipped|error: the win32 tests did not run"
        "native 0 $passed win32 0 $fixtures/failed.xml|1|total: 3 passed, 1 failed, 0 skipped|"
    )
    local row runs expected last error
    for row in "${rows[@]}"; do
        IFS='|' read -r runs expected last error <<<"$row"
        # shellcheck disable=SC2086 # the runs, a word each
        run test_verdict $runs
        echo "test_verdict $runs: $output"
        [ "$status" -eq "$expected" ]
        [ "${lines[-1]}" = "$last" ]
        [[ -z $error || $output == *"$error"* ]]
    done
}

@test "test_verdict: RYX_ALLOW_SKIPS=1 lets skipped tests pass, and nothing else" {
    RYX_ALLOW_SKIPS=1
    run test_verdict native 0 "$fixtures/passed-skipped.xml"
    [ "$status" -eq 0 ]
    [ "$output" = "total: 1 passed, 0 failed, 1 skipped" ]

    run test_verdict native 0 "$fixtures/passed-skipped.xml" win32 8 "$fixtures/failed-skipped-disabled.xml"
    [ "$status" -eq 1 ]
}
