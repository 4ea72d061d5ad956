#!/bin/bash
# Measures what a station watching eight lines costs while nothing happens: the CPU of
# the station process and of the programs it starts (the tool programs, udevadm, ip),
# as a share of one core over SECONDS, and its resident memory (VmRSS at the end,
# VmHWM the peak). Two cases for each station:
#
#   no card   the eight lines bound, no card anywhere (the sysfs backend, as on a real
#             machine): every watch searches once a second and escalates
#   8 Ready   eight idle virtual cards (mcdl-cardsim --cards 8 in a registry tree),
#             each line bound to its card with `mcdl bind` and showing Ready
#
# The stations: `mcdl watch --lines 1,...,8` (the console station: one process, eight
# watches) and, when it was built, the desktop station under QT_QPA_PLATFORM=offscreen
# with eight line panels. The virtual cards are not counted.
#
#   bench/idle_watch.sh [BUILD_DIR] [SECONDS] [console|desktop]
#
# BUILD_DIR holds mcdl and mcdl-cardsim (default: build); SECONDS defaults to 60; the
# third argument measures one station only. The clock scale is 1: the watch's real
# pauses. Figures are reported, never asserted; CPU time grows on a busy machine, so
# compare figures taken side by side.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/process_stats.sh
. "$here/process_stats.sh"
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
seconds=${2:-60}
only=${3:-}
mcdl=$build/mcdl
cardsim=$build/mcdl-cardsim
desktop=$build/app/gui/MultiCDMADownLoad
for tool in "$mcdl" "$cardsim"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
ticks=$(getconf CLK_TCK)
unset MCDL_REGISTRY

work=$(mktemp -d)
sim_pid=
station_pid=
cleanup() {
    [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null && wait "$station_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh station directory with the eight lines bound to sim-1 ... sim-8.
prepare() {
    local dir=$1
    mkdir -p "$dir/prog" "$dir/sys" "$dir/ports" "$dir/reg"
    cp "$build/RecordCSV.sdi" "$dir/prog/" 2>/dev/null
    printf '[station]\nvisibleLines=8\n' > "$dir/prog/MultiCDMADownLoad.ini"
    for i in $(seq 8); do
        "$mcdl" bind "sim-$i" --line "$i" --program-dir "$dir/prog" > /dev/null || exit 2
    done
}

start_cards() {
    local dir=$1
    "$cardsim" --port-dir "$dir/ports" --registry "$dir/reg" --cards 8 --time-scale 1 \
        --ready-file "$dir/ready" > "$dir/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do [ -s "$dir/ready" ] && break; sleep 0.05; done
}

stop_cards() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    sim_pid=
}

# measure NAME SETTLE_CHECK: the station is $station_pid; waits until SETTLE_CHECK
# succeeds (at most 60 s), then measures over the window and prints one row.
measure() {
    local name=$1 settle=$2
    for _ in $(seq 600); do
        kill -0 "$station_pid" 2>/dev/null || break
        eval "$settle" && break
        sleep 0.1
    done
    if ! kill -0 "$station_pid" 2>/dev/null; then
        printf '%-28s the station ended early (see %s)\n' "$name" "$build/idle_watch.log"
        return
    fi
    local t0 c0=0 t1 c1=0 rss hwm
    t0=$(date +%s.%N)
    cpu_of "$station_pid" c0
    sleep "$seconds"
    cpu_of "$station_pid" c1
    t1=$(date +%s.%N)
    rss=$(memory_kb "$station_pid" VmRSS)
    hwm=$(memory_kb "$station_pid" VmHWM)
    awk -v n="$name" -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" -v r="$rss" -v h="$hwm" \
        'BEGIN {printf "%-28s %8.2f %% %10.1f %10.1f\n", n, 100 * c / hz / (b - a), r / 1024, h / 1024}'
}

end_station() {
    kill -INT "$station_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$station_pid" 2>/dev/null
    wait "$station_pid" 2>/dev/null
    station_pid=
}

ready_lines() { grep -c '"value":"Ready"' "$1" 2>/dev/null; }

console_case() {
    local name=$1 dir=$2 registry=$3
    "$mcdl" watch --lines 1,2,3,4,5,6,7,8 --json --program-dir "$dir/prog" --system-dir "$dir/sys" \
        --port-dir "$dir/ports" ${registry:+--registry "$registry"} --time-scale 1 > "$dir/watch.log" 2>&1 &
    station_pid=$!
    if [ -n "$registry" ]; then
        measure "$name" "[ \"\$(ready_lines $dir/watch.log)\" -ge 8 ]"
    else
        measure "$name" "sleep 2; true"
    fi
    end_station
    cat "$dir/watch.log" >> "$build/idle_watch.log"
}

desktop_case() {
    local name=$1 dir=$2 registry=$3
    (
        export QT_QPA_PLATFORM=offscreen MCDL_GUI_DISMISS_MS=500 MCDL_PROGRAM_DIR=$dir/prog \
            MCDL_SYSTEM_DIR=$dir/sys MCDL_PORT_DIR=$dir/ports MCDL_TIME_SCALE=1
        if [ -n "$registry" ]; then export MCDL_REGISTRY=$registry; else unset MCDL_REGISTRY; fi
        exec "$desktop"
    ) > "$dir/desktop.log" 2>&1 &
    station_pid=$!
    # The desktop prints nothing: its eight card arrivals (a few seconds each, started
    # 100 ms apart) are given a fixed time.
    local settle=3
    [ -n "$registry" ] && settle=15
    measure "$name" "sleep $settle; true"
    end_station
    cat "$dir/desktop.log" >> "$build/idle_watch.log"
}

: > "$build/idle_watch.log"
printf '%-28s %10s %10s %10s\n' "case (${seconds} s)" "CPU/core" "VmRSS MB" "VmHWM MB"

if [ "$only" != desktop ]; then
    prepare "$work/a"
    console_case "mcdl watch, no card" "$work/a" ""
    prepare "$work/b"
    start_cards "$work/b"
    console_case "mcdl watch, 8 Ready cards" "$work/b" "$work/b/reg"
    stop_cards
fi

if [ "$only" != console ] && [ -x "$desktop" ]; then
    prepare "$work/c"
    desktop_case "desktop, no card" "$work/c" ""
    prepare "$work/d"
    start_cards "$work/d"
    desktop_case "desktop, 8 Ready cards" "$work/d" "$work/d/reg"
    stop_cards
fi
