#!/usr/bin/env bats
# What scripts/common.sh reads off ctest's record of a run (the JUnit file
# its test presets write), on records ctest wrote, and the test command's
# verdict from them.

bats_require_minimum_version 1.5.0 # run --separate-stderr

setup() {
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

    # Context with no warning after it, and lines with none.
    run --separate-stderr quietly printf '%s\n' 'Building' "a.cpp: In function 'f()':" 'Linking' '    3 | x'
    [ "$status" -eq 0 ]
    [ -z "$stderr" ]

    run --separate-stderr quietly bash -c '"$@"; exit 3' _ "${says[@]}"
    [ "$status" -eq 3 ]
    [ "$stderr" = "$("${says[@]}")" ]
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
