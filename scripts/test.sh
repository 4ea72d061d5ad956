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
# The build sees the checkout through a fixed path, so that the compiler cache (and the
# precompiled headers, which record the paths they were made with) and the lint cache
# serve every clone of the same code: a second clean clone builds from the cache. A
# lock keeps two checkouts from using the path at once.
stable="${XDG_CACHE_HOME:-$HOME/.cache}/mcdl/checkout"
mkdir -p "$(dirname "$stable")"
exec 9>"$stable.lock"
flock 9
ln -sfn "$root" "$stable"
build="$stable/build-test"
# A build tree configured through another path is configured again.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$stable" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# clang at -O0 builds the sanitized suite several times faster than g++ at -O2; line
# tables keep the sanitizers' stack traces readable; the unity build compiles each
# target's sources in groups (40 % less compile time from cold).
CC=clang CXX=clang++ cmake -S "$stable" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O0 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DMCDL_SANITIZE=ON -DMCDL_WERROR=ON -DMCDL_BUILD_BENCH=OFF -DMCDL_UNITY=ON >/dev/null
cmake --build "$build"

# The lint and the tests run side by side: the tests spend most of their time waiting
# for the virtual card, and they must pass on a busy machine anyway. The tests' report
# comes last.
phase "lint and tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
test_log=$(mktemp)
trap 'rm -f "$test_log"' EXIT
(cd "$build" && ctest --output-on-failure -j2 --timeout 300 "$@") >"$test_log" 2>&1 &
tests=$!
lint_status=0
"$root/scripts/tidy.sh" "$build" || lint_status=$?
test_status=0
wait "$tests" || test_status=$?
phase "tests done"
cat "$test_log"
[ "$lint_status" -eq 0 ] || echo "lint: findings above" >&2
[ "$lint_status" -eq 0 ] && [ "$test_status" -eq 0 ]
