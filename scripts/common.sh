# shellcheck shell=bash
# Helpers that every script of ryx sources: saying what failed, running a
# command as a process group of its own, running one with its output kept
# back, the checks' tally, and apt.

# Says on stderr what is wrong, and stops with status 1.
die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# Runs COMMAND... as a process group of its own, and gives back its exit
# status. An INT, TERM or HUP that comes meanwhile (Ctrl-C reaches only the
# script, whose group the terminal knows) stops the script: first the whole
# group, with a TERM, which no program started in the background ignores
# (a build, ctest and its tests, Wine's programs: nothing runs on after the
# script); with --let-finish, only once COMMAND has finished (dpkg stopped
# halfway leaves the package database for `dpkg --configure -a`). Its input
# is /dev/null: a process group that is not the terminal's own is stopped
# as soon as it reads the terminal or sets its modes (as apt-get does).
in_own_group() { # [--let-finish] COMMAND...
    local let_finish="" pid status=0 traps
    [[ $1 != --let-finish ]] || {
        let_finish=1
        shift
    }
    traps=$(trap -p INT TERM HUP)
    set -m
    "$@" </dev/null &
    pid=$!
    set +m
    # shellcheck disable=SC2064 # the group, named now
    {
        trap "stop_group $pid 130 $let_finish" INT
        trap "stop_group $pid 143 $let_finish" TERM
        trap "stop_group $pid 129 $let_finish" HUP
    }
    wait "$pid" || status=$?
    trap - INT TERM HUP
    eval "$traps"
    return $status
}
stop_group() { # GROUP STATUS [LET_FINISH]
    if [[ -n ${3:-} ]]; then
        echo "$(basename "$0"): stopping once the step under way has finished" >&2
    else
        kill -TERM -- "-$1" 2>/dev/null
    fi
    # Its status is the signal's; set -e holds in a trap too.
    wait "$1" || true
    exit "$2"
}

# Runs a command with its output kept back: shown, on stderr, if it fails;
# if it succeeds, only its warnings, with their context (a compiler's
# warnings never stop a user's build, and are not hidden from it).
quietly() {
    local log status=0
    log=$("$@" 2>&1) || status=$?
    if ((status == 0)); then
        warnings_in <<<"$log" >&2
    else
        printf '%s\n' "$log" >&2
    fi
    return $status
}

# The warnings in a command's output: apt's and debootstrap's ("W: ..."),
# and the compiler's and the linker's ("...: warning: ..."), each of these
# with the lines that say where it is (the "In function ..." and "In file
# included from ..." lines before it) and what it is about (the source and
# caret lines and the notes after it).
warnings_in() {
    awk '
        /^W: / { print; where = ""; next }
        /: In |^In file included from |^ +from .*:[0-9]+[:,]$|: At (global|top level) scope:$/ {
            where = where $0 "\n"
            next
        }
        /warning:/ { printf "%s", where; print; where = ""; about = 1; next }
        about && (/^ *([0-9]+|\+\+\+)? *\|/ || /: note: /) { print; next }
        { about = 0; where = "" }
    '
}

# The checks (tests/check_*.sh): each failure is said on a line of its own;
# `passed` ends the check, with status 1 if anything failed.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
passed() {
    ((failures == 0)) || exit 1
    echo "ok: $*"
}
# Succeeds where COMMAND... fails, saying (on stdout and stderr together)
# exactly one line, which matches the pattern EXPECTED; otherwise says how
# it did not, and fails. The checks are tried on what they must refuse with
# it.
refuses_with() { # EXPECTED COMMAND...
    local said status=0
    said=$("${@:2}" 2>&1) || status=$?
    if ((status == 0)); then
        echo "${*:2} passed it: $said"
        return 1
    fi
    # shellcheck disable=SC2053 # the expected line is a pattern
    if [[ $said == *$'\n'* || $said != $1 ]]; then
        echo "${*:2} said \"$said\", not one line like \"$1\""
        return 1
    fi
}

# The checks of ryx.tpl read it once, through tests/pe_image.sh, which says
# in one line what is wrong with an image it cannot read; then `fact NAME`
# gives the values of one kind of fact, a line each.
read_image() { # IMAGE
    image_facts=$(bash "$(dirname "${BASH_SOURCE[0]}")/../tests/pe_image.sh" "$1")
}
fact() { sed -n "s/^$1 //p" <<<"$image_facts"; }

# What ctest's record of a run (the test presets write it) counts, as
# "PASSED FAILED SKIPPED", a disabled test among the skipped; it fails if
# the record says none of it. The record's first element reads
# <testsuite tests="T" failures="F" disabled="D" skipped="S" ...>, an
# attribute a line.
ctest_tally() { # RESULTS
    local suite name value
    local -A count
    suite=$(sed '/^[[:space:]]*>$/q' "$1") || return 1
    for name in tests failures disabled skipped; do
        value=$(sed -n "s/^[[:space:]]*$name=\"\([0-9]*\)\"$/\1/p" <<<"$suite")
        [[ -n $value ]] || return 1
        count[$name]=$value
    done
    echo "$((count[tests] - count[failures] - count[skipped] - count[disabled])) ${count[failures]}" \
        "$((count[skipped] + count[disabled]))"
}

# The Debian archive apt already uses (its URI, as apt's sources name it).
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' | sort -u | grep -m 1 .
}

# The test command's verdict on the presets it ran, each given as three
# words: the preset, the exit status of its run and ctest's record of its
# tests. Says what went wrong and the total; fails if a run failed, a record
# is missing or cannot be read, or a test was skipped (unless
# RYX_ALLOW_SKIPS=1 lets skipped tests pass).
test_verdict() { # PRESET STATUS RESULTS...
    local status=0 passed=0 failed=0 skipped=0 preset run results counts run_passed run_failed run_skipped
    while (($# >= 3)); do
        preset=$1 run=$2 results=$3
        shift 3
        if ((run != 0)); then
            echo "error: the $preset run failed (exit status $run)"
            status=1
        fi
        if [[ ! -f $results ]]; then
            echo "error: the $preset tests did not run"
            status=1
        elif ! counts=$(ctest_tally "$results"); then
            echo "error: the $preset tests' record $results cannot be read"
            status=1
        else
            read -r run_passed run_failed run_skipped <<<"$counts"
            passed=$((passed + run_passed)) failed=$((failed + run_failed)) skipped=$((skipped + run_skipped))
        fi
    done
    ((failed == 0)) || status=1
    if ((skipped)) && [[ ${RYX_ALLOW_SKIPS:-} != 1 ]]; then
        echo "error: $skipped test(s) skipped: a skipped test is not a passed one"
        status=1
    fi
    echo "total: $passed passed, $failed failed, $skipped skipped"
    return $status
}

# Removes a Wine prefix that a test made for itself, and with it the folder
# that Debian's Wine keeps in /tmp for its server: wine-XXXXXX, as the
# prefix's file wineserver names it.
remove_wine_prefix() { # PREFIX
    local folder=""
    [[ ! -f $1/wineserver ]] || folder=$(<"$1/wineserver")
    [[ $folder != wine-?????? ]] || rm -rf "${WINE_TMP:-/tmp}/$folder"
    rm -rf "$1"
}

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# apt-get, quietly and let finish (see in_own_group), asking nothing: it
# waits for another apt-get or dpkg to let go of the package database, and
# keeps configuration files as they are.
apt_quietly() {
    in_own_group --let-finish quietly env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 -o DPkg::Options::=--force-confdef -o DPkg::Options::=--force-confold "$@"
}

# The one command that does, as root, what a command here needs root for;
# scripts/setup.sh names itself in the mode it runs in.
root_command="sudo bash scripts/setup.sh"

# Stops, saying that WHAT needs root and which command to run for it.
needs_root() { # WHAT
    die "$1 needs root: run $root_command, then this again"
}

# Installs those of the packages that are missing, if any. With
# RYX_NO_INSTALL=1 (as the tests run scripts) it only says which are.
install_missing() {
    local missing=() package
    for package in "$@"; do have_package "$package" || missing+=("$package"); done
    ((${#missing[@]})) || return 0
    [[ ${RYX_NO_INSTALL:-} != 1 ]] || die "not installed: ${missing[*]} (and RYX_NO_INSTALL=1)"
    [[ $(id -u) == 0 ]] || needs_root "installing ${missing[*]}"
    echo "Installing: ${missing[*]}"
    # Wine's 32-bit half comes from the i386 architecture.
    if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt_quietly update
    apt_quietly install "${missing[@]}"
}
