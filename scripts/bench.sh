#!/bin/bash
# Measures the station's speed in one run and prints one table (Markdown) of the figures,
# each beside its goal: NV backup and restore against a card with reply latency, image
# streaming against the link, 1 to 8 lines downloading at once, the CPU of a station
# watching 8 lines, the frame codec against memcpy. Builds a Release tree of its own
# first. Progress goes to stderr, the table to stdout; figures are reported, never
# asserted. The whole run takes several minutes.
#
#   scripts/bench.sh
#
# Environment: MCDL_BENCH_BUILD   the build tree (default build-bench in the checkout)
#              MCDL_BENCH_SCALE   clock scale of the multi-line downloads (default 0.1)
#              MCDL_BENCH_IDLE_SECONDS  the window of the idle CPU figure (default 60)
# Each measurement's output stays in <build tree>/bench-results.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MCDL_BENCH_BUILD:-$root/build-bench}
scale=${MCDL_BENCH_SCALE:-0.1}
idle_seconds=${MCDL_BENCH_IDLE_SECONDS:-60}
start=$SECONDS

progress() { echo "bench [$((SECONDS - start)) s]: $*" >&2; }

# Each measurement runs in a session of its own, so that an interrupted run ends it with
# every card simulator and station it started.
step_pid=
runtime=
cleanup() {
    [ -n "$step_pid" ] && kill -TERM -- "-$step_pid" 2>/dev/null && wait "$step_pid" 2>/dev/null
    [ -n "$runtime" ] && rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# measure NAME COMMAND...: COMMAND's stdout goes to results/NAME; when it fails, why.
measure() {
    local name=$1
    shift
    setsid "$@" > "$results/$name" 2> >(tee "$results/$name.log" >&2) &
    step_pid=$!
    wait "$step_pid"
    local code=$?
    step_pid=
    if [ "$code" -ne 0 ]; then
        echo "failed with exit $code, see $results/$name.log" > "$results/${name%.*}.why"
        progress "$name failed (exit $code)"
    fi
}

progress "building Release in $build"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMCDL_BUILD_TESTS=OFF \
        -DMCDL_BUILD_BENCH=ON -DMCDL_BUILD_GUI=ON && cmake --build "$build"; } > "$build/bench-build.log" 2>&1; then
    tail -30 "$build/bench-build.log" >&2
    progress "the build failed, see $build/bench-build.log"
    exit 2
fi
for program in mcdl mcdl-cardsim bench/NvBench bench/ImageWriterBench bench/FrameCodecBench; do
    [ -x "$build/$program" ] || { progress "$build/$program was not built (is libbenchmark-dev installed?)"; exit 2; }
done

results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
# A runtime and lock directory of its own: the stations' single-instance lock then does not
# meet a station that already runs on this machine.
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime MCDL_LOCK_DIR=$runtime
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

progress "NV backup and restore at clock scale 1"
measure nv.json "$build/bench/NvBench" --benchmark_format=json
progress "image streaming"
measure image.json "$build/bench/ImageWriterBench" --benchmark_format=json
progress "frame codec against memcpy"
measure codec.json "$build/bench/FrameCodecBench" --benchmark_format=json
progress "1, 2, 4 and 8 lines downloading at once, then the desktop station with 8"
measure multi_line.txt "$root/bench/multi_line_download.sh" "$build" "$scale" 2 1000000
if [ -x "$root/bench/idle_watch.sh" ]; then
    progress "stations watching 8 lines, ${idle_seconds} s per case"
    measure idle.txt "$root/bench/idle_watch.sh" "$build" "$idle_seconds"
else
    echo "bench/idle_watch.sh is not in this checkout" > "$results/idle.why"
    progress "no bench/idle_watch.sh: the idle CPU figure is left out"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
progress "done"

python3 "$root/bench/bench_table.py" "$results" "$scale"
echo
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
ram=$(awk '/^MemTotal:/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)
echo "Machine: $(nproc) CPUs, $cpu, $ram RAM, Debian $(cat /etc/debian_version 2>/dev/null || echo '?');" \
    "load average $load_before before, $load_after after; $(date -u '+%Y-%m-%d %H:%M UTC')."
