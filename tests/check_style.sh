#!/usr/bin/env bash
# The tree as it is kept: every C and C++ file as clang-format writes it
# (.clang-format), and every shell script free of shellcheck's warnings.
#   check_style.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
# shellcheck source=scripts/common.sh
. scripts/common.sh
files() { find . \( -path ./build -o -path ./.git \) -prune -o -type f \( "$@" \) -print | sort; }
mapfile -t sources < <(files -name '*.cpp' -o -name '*.h')
mapfile -t scripts < <(files -name '*.sh' -o -name '*.bats' -o -path ./.ci/run)
clang-format --dry-run --Werror "${sources[@]}" || fail "clang-format would write the places above otherwise"
shellcheck -S warning -x "${scripts[@]}" || fail "shellcheck warns of the places above"
passed "${#sources[@]} C and C++ files as clang-format writes them; ${#scripts[@]} scripts free of shellcheck warnings"
