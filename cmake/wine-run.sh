#!/usr/bin/env bash
# Runs a Windows program under Wine, as the tests, the demo and the
# benchmarks do: wine-run.sh WINE PROGRAM [ARGS...], where WINE is wine
# (32-bit programs) or wine64; or Wine's server for that prefix, as
# wine-run.sh WINE wineserver [ARGS...].
#
# One Wine prefix per kind of Wine, shared by all of them: WINEPREFIX as
# set, or ~/.wine-ryx (32-bit) and ~/.wine-ryx64, made on the first start.
# Where that kind of Wine cannot start, it says why and exits 1, or 77 (which
# ctest reports as skipped) when RYX_ALLOW_SKIPS=1.
set -uo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
kind=$1 wine=$1
shift
if [[ $kind == wine64 ]]; then
    export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-ryx64}
    # Debian keeps the 64-bit loader off PATH.
    if ! command -v wine64 >/dev/null && [[ -x /usr/lib/wine/wine64 ]]; then
        wine=/usr/lib/wine/wine64
        export WINELOADER=$wine
    fi
else
    export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-ryx}
fi
export WINEDEBUG=${WINEDEBUG:--all}
# Wine reads a Unix command line, file names and output in the locale's
# character set: UTF-8 (C.UTF-8 is on every Debian), whatever the caller's.
export LC_ALL=C.UTF-8
# Debian 13's Wine 10 aborts as it starts ("free(): invalid pointer")
# wherever TMPDIR is set, as libpam-tmpdir sets it for every user. Without
# it, Debian's Wine keeps the folder of a prefix's server in /tmp, as
# wine-XXXXXX, named in the prefix's file wineserver.
unset TMPDIR

cannot_start() {
    if [[ ${RYX_ALLOW_SKIPS:-} == 1 ]]; then
        echo "$wine cannot start on this machine: $1 (skipped, as RYX_ALLOW_SKIPS=1 asks)"
        exit 77
    fi
    die "$wine cannot start on this machine: $1. bash scripts/setup.sh installs what it needs, and makes" \
        "32-bit programs run where the kernel cannot run them (RYX_ALLOW_SKIPS=1 skips instead)"
}
command -v "$wine" >/dev/null || cannot_start "it is not installed"
probe=$("$wine" --version 2>&1) || cannot_start "$probe"

# The prefix is made once, quietly (Wine says it created a directory). The
# 32-bit one is a plain 32-bit Windows: half the size of one for both kinds,
# and quicker to make where Wine runs emulated.
if [[ ! -d $WINEPREFIX ]]; then
    arch=win32
    [[ $kind == wine64 ]] && arch=win64
    WINEARCH=$arch "$wine" wineboot --init >/dev/null 2>&1 || cannot_start "wineboot could not make $WINEPREFIX"
fi
# Where there is no X display, Wine 10 tries a Wayland one, and Wayland's
# library says "error: XDG_RUNTIME_DIR is invalid or not set in the
# environment." where that is unset. A folder of the prefix's own, with no
# display in it, keeps what users read free of it.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    export XDG_RUNTIME_DIR=$WINEPREFIX/xdg-runtime
    [[ -d $XDG_RUNTIME_DIR ]] || mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# `wine-run.sh wine wineserver ARGS` runs Wine's server for the same prefix.
if [[ ${1:-} == wineserver ]]; then
    shift
    exec wineserver "$@"
fi
# Windows takes a command line of 32,766 characters at most, with the
# program's full path in quotes, and Wine stops without a word at a longer
# one. Quotes go around an argument with white space in it, too.
program="\"Z:$PWD/${1#./}\""
length=${#program}
for arg in "${@:2}"; do
    length=$((length + 1 + ${#arg}))
    [[ -n $arg && $arg != *[[:space:]]* ]] || length=$((length + 2))
done
if ((length > 32766)); then
    echo "$(basename "$1"): its command line would be about $length characters long, and Windows takes at most 32,766" >&2
    exit 2
fi
exec "$wine" "$@"
