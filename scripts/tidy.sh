#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source file of the
# project in a configured build tree (its compile_commands.json). A file whose text, the
# project's headers and the checks are unchanged since it last passed is not checked
# again: the passes are remembered in a cache outside the checkout.
# The test programs are checked only with --with-tests (they cost more than the rest).
# Usage: scripts/tidy.sh BUILD_DIR [--with-tests] [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/tidy.sh BUILD_DIR [--with-tests] [FILE...]}
shift
exec python3 "$root/scripts/tidy.py" "$root" "$build" "$@"
