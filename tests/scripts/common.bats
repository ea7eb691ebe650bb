#!/usr/bin/env bats
# What scripts/common.sh reads off ctest's record of a run (the JUnit file
# its test presets write), on records ctest wrote.

setup() {
    # shellcheck source=scripts/common.sh
    . "$BATS_TEST_DIRNAME/../../scripts/common.sh"
    fixtures=$BATS_TEST_DIRNAME/fixtures/ctest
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
