#!/usr/bin/env bash
# The main job on the virtual card: a full download. Builds what is needed, generates a
# firmware release, starts mcdl-cardsim with its ports published as ptys (and its
# registry entries in a registry tree) in a temporary directory, runs `mcdl download`
# under a scaled clock, then shows the new upgrade record and the counters.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${MCDL_DEMO_SCALE:-0.05}
"$root/scripts/setup.sh"
build="$root/build-demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMCDL_BUILD_TESTS=OFF -DMCDL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target mcdl mcdl-cardsim >/dev/null

work=$(mktemp -d)
cleanup() {
  if [ -n "${sim_pid:-}" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/ports" "$work/reg" "$work/prog" "$work/sys"
cp "$build/RecordCSV.sdi" "$work/prog/"
"$root/scripts/make_release.sh" "$work/release" >/dev/null
echo "firmware release: $(ls "$work/release" | tr '\n' ' ')"

"$build/mcdl-cardsim" --port-dir "$work/ports" --registry "$work/reg" --time-scale "$scale" \
  --ready-file "$work/ready" >"$work/cardsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do [ -s "$work/ready" ] && break; sleep 0.05; done
[ -s "$work/ready" ] || { echo "the virtual card did not start:" >&2; cat "$work/cardsim.log" >&2; exit 1; }

common=(--program-dir "$work/prog" --system-dir "$work/sys")
status=0
"$build/mcdl" download --line 1 --firmware "$work/release" --registry "$work/reg" --port-dir "$work/ports" \
  "${common[@]}" --time-scale "$scale" --wait 30 || status=$?
echo
"$build/mcdl" records "${common[@]}" --last 1
exit "$status"
