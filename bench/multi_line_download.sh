#!/bin/bash
# Runs 1, 2, 4 and 8 simultaneous downloads (mcdl run) against virtual cards
# (mcdl-cardsim over ptys, re-enumerating in a registry tree) under one clock scale and
# reports each wall time relative to one line, and the peak memory of the station.
#
#   bench/multi_line_download.sh [BUILD_DIR] [TIME_SCALE]
#
# BUILD_DIR holds mcdl and mcdl-cardsim (default: build); TIME_SCALE defaults to 0.02.
# Figures are reported, never asserted; the output of each run is kept as
# BUILD_DIR/multi_line_download.N.log.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
scale=${2:-0.02}
mcdl=$build/mcdl
cardsim=$build/mcdl-cardsim
for tool in "$mcdl" "$cardsim"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$here/../scripts/make_release.sh" "$work/release" single 64 > /dev/null || exit 2

# Peak resident memory (kB) of a command, by polling its VmHWM while it runs.
run_measured() {
    "$@" > "$work/run.log" 2>&1 &
    local pid=$! peak=0 hwm
    while kill -0 "$pid" 2>/dev/null; do
        hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
        [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
        sleep 0.02
    done
    wait "$pid"
    local rc=$?
    echo "$rc $peak"
}

printf '%-6s %-10s %-10s %-14s %-6s %s\n' lines "wall s" "vs 1 line" "peak RSS MB" exit results
base=
for n in 1 2 4 8; do
    dir=$work/n$n
    mkdir -p "$dir/ports" "$dir/reg" "$dir/prog" "$dir/sys"
    cp "$build/RecordCSV.sdi" "$dir/prog/"
    "$cardsim" --port-dir "$dir/ports" --registry "$dir/reg" --cards "$n" --time-scale "$scale" \
        --ready-file "$dir/ready" > "$dir/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do [ -s "$dir/ready" ] && break; sleep 0.05; done
    lines=
    for i in $(seq "$n"); do
        "$mcdl" bind "sim-$i" --line "$i" --program-dir "$dir/prog" > /dev/null
        lines=${lines:+$lines,}$i
    done
    start=$(date +%s.%N)
    read -r code peak < <(run_measured "$mcdl" run --lines "$lines" --firmware "$work/release" \
        --registry "$dir/reg" --port-dir "$dir/ports" --program-dir "$dir/prog" --system-dir "$dir/sys" \
        --time-scale "$scale" --wait 60)
    end=$(date +%s.%N)
    kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
    [ -z "$base" ] && base=$wall
    passes=$(grep -c ' result Pass' "$work/run.log")
    cp "$work/run.log" "$build/multi_line_download.$n.log"
    awk -v n="$n" -v w="$wall" -v b="$base" -v p="$peak" -v c="$code" -v ok="$passes" \
        'BEGIN {printf "%-6s %-10.2f %-10.2f %-14.1f %-6s %s/%s Pass\n", n, w, w / b, p / 1024, c, ok, n}'
done
