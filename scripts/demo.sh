#!/usr/bin/env bash
# Builds ryx.tpl and the stand-in messenger, and plays a short session: the
# plugin's info, the setting in force, your description converted and
# re-issued, a contact's description capped, and the unload. Stopped with
# Ctrl-C or TERM, it stops everything it started (common.sh's in_own_group),
# and an install once it has finished.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x86_32.sh
. scripts/x86_32.sh
# Texts are handled as characters, whatever the caller's locale.
export LC_ALL=C.UTF-8

usage() {
    cat <<'TEXT'
usage: bash scripts/demo.sh [--send TEXT] [--receive TEXT] [--recvmax VALUE]

  --send TEXT      your description, as typed: \n is a line break and \\ a
                   backslash (default: 'Away\nback at 5')
  --receive TEXT   a contact's description; here \n and \r stand for line
                   breaks and nothing else is interpreted
                   (default: 'Line 1\nLine 2\nLine 3\nLine 4\nLine 5')
  --recvmax VALUE  the setting, written to ryx.config as given (default: 3)
  --help           show this

Texts are UTF-8; Polish letters reach the plugin as Windows-1250, as the
messenger hands them over. The exit status is ryx-host's, or 2 for a wrong
command line.
TEXT
}
misused() {
    echo "demo.sh: $1" >&2
    echo >&2
    usage >&2
    exit 2
}

send='Away\nback at 5'
receive='Line 1\nLine 2\nLine 3\nLine 4\nLine 5'
recvmax=3
while (($#)); do
    case $1 in
        --help)
            usage
            exit 0
            ;;
        --send | --receive | --recvmax)
            (($# >= 2)) || misused "$1 needs a value"
            case $1 in
                --send) send=$2 ;;
                --receive) receive=$2 ;;
                --recvmax) recvmax=$2 ;;
            esac
            shift 2
            ;;
        *) misused "unknown option '$1'" ;;
    esac
done

# The messenger holds texts in Windows-1250: a character that it lacks is
# refused by name before anything is built.
refuse_unless_1250() { # OPTION TEXT
    local error at head
    error=$(iconv -f UTF-8 -t WINDOWS-1250 <<<"$2" 2>&1 >/dev/null) && return 0
    # iconv names the byte where it stopped; the text up to there, as bytes.
    at=$(sed -n 's/.*position \([0-9]*\).*/\1/p' <<<"$error")
    head=$(
        LC_ALL=C
        printf '%s' "${2:0:${at:-0}}"
    )
    local char=${2:${#head}:1}
    if [[ -n $char ]] && iconv -f UTF-8 -t UTF-16 <<<"$char" >/dev/null 2>&1; then
        echo "demo.sh: $1: '$char' ($(printf 'U+%04X' "'$char")) cannot be written in Windows-1250, the messenger's code page" >&2
    else
        echo "demo.sh: $1: the text is not UTF-8" >&2
    fi
    exit 2
}
refuse_unless_1250 --send "$send"
refuse_unless_1250 --receive "$receive"
refuse_unless_1250 --recvmax "$recvmax"
# Only \n and \r mean something in a received text.
receive=${receive//'\n'/$'\n'}
receive=${receive//'\r'/$'\r'}

in_own_group bash scripts/setup.sh demo

# CMake's output only if something fails (its note that the tests are not
# built without GoogleTest does not matter here).
in_own_group quietly cmake --preset release
in_own_group quietly cmake --build --preset release --target ryx ryx-host
build=$(pwd)/build/release
echo "built $build/ryx.tpl"
if emulates_32bit; then
    echo "(32-bit programs run emulated here, by $(i386_emulator); so do Wine and the plugin)"
fi
echo

# Wine, in a prefix of this build tree's own, whose server ends with the
# demo however it ends (a server whose program was stopped as it started
# would wait for it for ever), and nobody else's.
export WINEPREFIX=$build/wine-prefix
settings=$(mktemp -d)
trap 'rm -rf "$settings"; [[ ! -d $WINEPREFIX ]] || "$build/../../cmake/wine-run.sh" wine wineserver -k 2>/dev/null || true' EXIT
cd "$build"
in_own_group ../../cmake/wine-run.sh wine ./ryx-host.exe --settings "$settings" --recvmax "$recvmax" ryx.tpl \
    --send TLEN "$send" --receive GG "$receive"
