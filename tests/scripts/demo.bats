#!/usr/bin/env bats
# What scripts/demo.sh refuses before it builds anything, run from a copy of
# the scripts alone: were a refusal to fail, the demo would go on to build,
# and there it can build nothing and touch no build tree.

setup() {
    unset "${!RYX_@}"
    mkdir "$BATS_TEST_TMPDIR/tree"
    cp -r "$BATS_TEST_DIRNAME/../../scripts" "$BATS_TEST_TMPDIR/tree/"
}

@test "demo.sh: refuses what the messenger cannot hold, and a wrong command line, with status 2" {
    # A row: the demo's arguments (a tab between two) | what it says.
    local rows=(
        $'--send\tЖук|demo.sh: --send: \'Ж\' (U+0416) cannot be written in Windows-1250, the messenger\'s code page'
        $'--receive\tLine 1\\n日本|demo.sh: --receive: \'日\' (U+65E5) cannot be written in Windows-1250'
        $'--recvmax\t3\xff|demo.sh: --recvmax: the text is not UTF-8'
        $'--send|demo.sh: --send needs a value'
        $'--colour\tred|demo.sh: unknown option \'--colour\''
    )
    local row arguments said
    for row in "${rows[@]}"; do
        IFS='|' read -r arguments said <<<"$row"
        IFS=$'\t' read -r -a arguments <<<"$arguments"
        RYX_NO_INSTALL=1 run bash "$BATS_TEST_TMPDIR/tree/scripts/demo.sh" "${arguments[@]}"
        echo "demo.sh ${arguments[*]}: status $status: $output"
        [ "$status" -eq 2 ]
        [[ $output == *"$said"* ]]
    done
}
