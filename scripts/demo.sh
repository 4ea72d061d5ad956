#!/usr/bin/env bash
# The main job on the virtual card: builds what is needed, starts mcdl-cardsim with
# its ports published as ptys in a temporary port dir, and runs the station against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build-demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMCDL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target mcdl mcdl-cardsim >/dev/null

work=$(mktemp -d)
cleanup() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export MCDL_PORT_DIR="$work/ports"
"$build/mcdl-cardsim" --port-dir "$MCDL_PORT_DIR" --diag-port 5 --data-port 6 --ready-file "$work/ready" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || { echo "the virtual card did not start" >&2; exit 1; }

"$build/mcdl" card info --diag-port 5 --data-port 6
