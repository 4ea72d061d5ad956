#!/usr/bin/env bash
# Builds the tests of the threaded parts (jobs, the view and station core, the device
# watch, the desktop front) with ThreadSanitizer and runs them; any race report fails the
# run. Extra arguments go to ctest. The build dir defaults to build-tsan beside the
# sources (MCDL_TSAN_BUILD overrides it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MCDL_TSAN_BUILD:-$root/build-tsan}"
start=$SECONDS

# -O1 keeps the instrumented tests fast enough for the virtual card's time-outs; -g gives
# both stacks of a report their lines.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DMCDL_SANITIZE=thread -DMCDL_BUILD_BENCH=OFF >/dev/null

targets=(test_job test_app test_device)
# The desktop programs exist only when Qt 6 was found.
mapfile -t gui_targets < <(ninja -C "$build" -t targets all 2>/dev/null |
    sed -n 's/^\(gui_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
targets+=("${gui_targets[@]}")
ninja -C "$build" -j"${MCDL_TSAN_JOBS:-2}" "${targets[@]}"
echo "== built in $((SECONDS - start)) s"

# Qt and glib are not instrumented: their internal synchronisation is invisible to
# TSan, so the memory accesses their own code makes are ignored (called_from_lib). The
# project's own code has no suppressions.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-thirdparty.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# The second-copy test starts the station through QProcess, whose fork the
# ThreadSanitizer runtime of clang 14 cannot follow (a runtime CHECK fails); it checks
# the single-instance lock, not threads, and runs in the ordinary suite.
status=0
(cd "$build" && ctest --output-on-failure -j2 --timeout 600 -L '^(job|app|device|gui)$' \
    -E '^gui\.SecondInstanceTest\.' "$@") || status=$?
echo "== ThreadSanitizer build and tests: $((SECONDS - start)) s"
exit "$status"
