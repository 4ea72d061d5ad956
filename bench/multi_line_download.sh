#!/bin/bash
# Runs 1, 2, 4 and 8 simultaneous downloads (mcdl run) against virtual cards
# (mcdl-cardsim over ptys, re-enumerating in a registry tree) under one clock scale and
# reports each wall time relative to one line, every line's result, the peak memory of
# the station and the CPU seconds of the station and of the cards; then, when the build has the desktop, the desktop station with 8 lines
# (bench/DesktopDownload, offscreen): its peak memory and its memory while idle.
#
#   bench/multi_line_download.sh [BUILD_DIR] [TIME_SCALE] [LATENCY_MS] [BYTES_PER_S]
#
# BUILD_DIR holds mcdl and mcdl-cardsim (default: build). TIME_SCALE (default 0.1) keeps
# the station's time-outs well above the machine's scheduling delays. The cards answer
# each DIAG request LATENCY_MS clock ms late (default 2) over a link of BYTES_PER_S
# (default 1000000). Figures are reported, never asserted; the output of each run is
# kept as BUILD_DIR/multi_line_download.<station>.<lines>.log.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/process_stats.sh
. "$here/process_stats.sh"
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
scale=${2:-0.1}
latency=${3:-2}
bandwidth=${4:-1000000}
mcdl=$build/mcdl
cardsim=$build/mcdl-cardsim
desktop=$build/bench/DesktopDownload
for tool in "$mcdl" "$cardsim"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
station_pid=
cleanup() {
    for pid in $station_pid $sim_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# A runtime and lock directory of its own: the station's single-instance lock then does
# not meet a station that already runs on this machine.
export XDG_RUNTIME_DIR=$work/runtime MCDL_LOCK_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$here/../scripts/make_release.sh" "$work/release" single 64 > /dev/null || exit 2
ticks=$(getconf CLK_TCK)

# The polls below start no process, so that they take nothing from the stations they
# watch: the pause is a read that times out on a FIFO nobody writes.
mkfifo "$work/tick"
exec {tick}<>"$work/tick"
pause() { read -r -t "$1" -u "$tick" _; }

# Starts n virtual cards in dir and binds lines 1 to n to them.
start_cards() {
    local dir=$1 n=$2
    mkdir -p "$dir/ports" "$dir/reg" "$dir/prog" "$dir/sys"
    cp "$build/RecordCSV.sdi" "$dir/prog/"
    "$cardsim" --port-dir "$dir/ports" --registry "$dir/reg" --cards "$n" --time-scale "$scale" \
        --reply-latency-ms "$latency" --bandwidth "$bandwidth" --ready-file "$dir/ready" > "$dir/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do [ -s "$dir/ready" ] && break; sleep 0.05; done
    [ -s "$dir/ready" ] || { echo "the virtual cards did not start:" >&2; cat "$dir/sim.log" >&2; exit 2; }
    for i in $(seq "$n"); do
        "$mcdl" bind "sim-$i" --line "$i" --program-dir "$dir/prog" > /dev/null || exit 2
    done
}

# Ends the cards; card_cpu: the CPU (ticks) they used since cards_cpu0 was taken.
stop_cards() {
    local used=0
    cpu_of "$sim_pid" used
    card_cpu=$((used - cards_cpu0))
    kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=
}

# Runs a station command; sets code, wall (s), peak (kB, its VmHWM polled while it runs),
# cpu (its CPU, ticks) and cards_cpu0 (the cards' CPU at its start).
run_measured() {
    local start key value _
    cards_cpu0=0
    cpu_of "$sim_pid" cards_cpu0
    start=$EPOCHREALTIME
    "$@" > "$work/run.log" 2>&1 &
    station_pid=$!
    peak=0
    cpu=0
    while kill -0 "$station_pid" 2>/dev/null; do
        while read -r key value _; do
            [ "$key" = VmHWM: ] && [ "$value" -gt "$peak" ] && peak=$value
        done 2>/dev/null < "/proc/$station_pid/status"
        cpu_of "$station_pid" cpu
        pause 0.05
    done
    wait "$station_pid"
    code=$?
    station_pid=
    wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')
}

# "8/8 Pass", or the passes and then each other line with its result.
line_results() {
    local n=$1
    awk -v n="$n" '/^line [0-9]+ result / {
            r = $0; sub(/^line [0-9]+ result /, "", r)
            if (r == "Pass") pass++; else other = other "; line " $2 " " r
        }
        END {printf "%d/%d Pass%s", pass, n, other}' "$work/run.log"
}

row() {  # station lines wall base peak_kB cpu_ticks cards_cpu_ticks code results
    awk -v s="$1" -v n="$2" -v w="$3" -v b="$4" -v p="$5" -v c="$6" -v k="$7" -v x="$8" -v r="$9" -v hz="$ticks" \
        'BEGIN {printf "%-8s %-6s %-8.2f %-10.2f %-8.1f %-8.2f %-9.2f %-5s %s\n",
                s, n, w, w / b, p / 1024, c / hz, k / hz, x, r}'
}

printf '%-8s %-6s %-8s %-10s %-8s %-8s %-9s %-5s %s\n' station lines "wall s" "vs 1 line" "peak MB" "CPU s" "cards s" \
    exit results
base=
for n in 1 2 4 8; do
    echo "multi-line: $n line(s) with mcdl run at clock scale $scale" >&2
    dir=$work/run$n
    start_cards "$dir" "$n"
    lines=$(seq -s, "$n")
    run_measured "$mcdl" run --lines "$lines" --firmware "$work/release" \
        --registry "$dir/reg" --port-dir "$dir/ports" --program-dir "$dir/prog" --system-dir "$dir/sys" \
        --time-scale "$scale" --wait 60
    stop_cards
    [ -z "$base" ] && base=$wall
    cp "$work/run.log" "$build/multi_line_download.run.$n.log"
    row run "$n" "$wall" "$base" "$peak" "$cpu" "$card_cpu" "$code" "$(line_results "$n")"
done

if [ -x "$desktop" ]; then
    echo "multi-line: 8 lines with the desktop station (offscreen)" >&2
    dir=$work/desktop
    start_cards "$dir" 8
    run_measured env QT_QPA_PLATFORM=offscreen MCDL_GUI_DISMISS_MS=2000 MCDL_PROGRAM_DIR="$dir/prog" \
        MCDL_SYSTEM_DIR="$dir/sys" MCDL_PORT_DIR="$dir/ports" MCDL_REGISTRY="$dir/reg" MCDL_TIME_SCALE="$scale" \
        "$desktop" "$work/release" 8 60
    stop_cards
    cp "$work/run.log" "$build/multi_line_download.desktop.8.log"
    notes=$(awk '/^idle_rss_kb / {i = $2 / 1024} /^ready_s / {r = $2} /^download_s / {d = $2}
        END {printf "idle %.1f MB with 8 cards Ready; %.1f s to Ready, %.1f s downloading", i, r, d}' "$work/run.log")
    row desktop 8 "$wall" "${base:-$wall}" "$peak" "$cpu" "$card_cpu" "$code" "$(line_results 8); $notes"
fi
