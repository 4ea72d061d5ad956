#!/usr/bin/env bash
# Guard-rails that need no build: the formatting of every C++ file and the layering of
# the includes. Fails with the offending files named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log=$(mktemp)
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>"$log"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    rm -f "$log"
    echo "check: run clang-format -i on the files above" >&2
    exit 1
fi
rm -f "$log"
python3 scripts/check_layering.py "$root"
echo "check: formatting and layering clean"
