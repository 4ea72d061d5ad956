#!/usr/bin/env bash
# Checks the guard-rails, builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), lints it and runs it. Extra
# arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
phase() { echo "== $1 at $((SECONDS - start)) s"; }

"$root/scripts/setup.sh"
phase "format and layering"
"$root/scripts/check.sh"

phase "build"
build="$root/build-test"
# clang at -O0 builds the sanitized suite several times faster than g++ at -O2; line
# tables keep the sanitizers' stack traces readable.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O0 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DMCDL_SANITIZE=ON -DMCDL_WERROR=ON -DMCDL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

phase "lint"
"$root/scripts/tidy.sh" "$build"

phase "tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
cd "$build" && exec ctest --output-on-failure -j2 --timeout 300 "$@"
