#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted as .clang-format says.
#   scripts/check-format.sh          report the files that differ (exit 1 if any)
#   scripts/check-format.sh --fix    reformat them in place
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

formatter="$(command -v clang-format || true)"

if [ -z "$formatter" ]; then
    echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi

"$formatter" --dry-run --Werror "${files[@]}"
echo "formatting: ${#files[@]} files as .clang-format says"
