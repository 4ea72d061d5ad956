#!/usr/bin/env python3
"""Prints the figures of one scripts/bench.sh run as a Markdown table, each beside its goal.

    bench/bench_table.py RESULTS_DIR [TIME_SCALE]

RESULTS_DIR holds what bench.sh collected: nv.json, image.json and codec.json (Google
Benchmark JSON), multi_line.txt (bench/multi_line_download.sh) and idle.txt
(bench/idle_watch.sh); TIME_SCALE is the clock scale of the multi-line runs. A figure
whose file is missing or unreadable is shown as not measured, with the reason bench.sh
left in <name>.why when there is one.
"""
import json
import re
import sys
from pathlib import Path

MB = 1e6
rows = []


def row(figure, measured, goal, ratio=""):
    rows.append((figure, measured, goal, ratio))


def why(results, name):
    note = results / f"{name}.why"
    return note.read_text().strip() if note.exists() else f"no {name} figures"


def benchmarks(results, name):
    """The benchmarks of a Google Benchmark JSON file that ran, by name."""
    try:
        data = json.loads((results / f"{name}.json").read_text())
    except (OSError, ValueError):
        return None
    return {b["name"]: b for b in data.get("benchmarks", []) if not b.get("error_occurred")}


def find(runs, pattern):
    return next((b for name, b in runs.items() if re.search(pattern, name)), None)


def nv_rows(results):
    runs = benchmarks(results, "nv")
    run = find(runs, r"^BM_NvBackupThenRestore/") if runs else None
    if run is None:
        row("NV backup and restore", "not measured", "", why(results, "nv"))
        return
    latency = re.search(r"latency_ms:(\d+)", run["name"]).group(1)
    card = f"1626 items, {latency} ms card, 1 MB/s link"
    for step, goal in (("backup", 8), ("restore", 10)):
        seconds = run[f"{step}_s"]
        vs = run.get(f"{step}_per_item_vs_latency")
        ratio = f"{run[f'{step}_ms_per_item']:.1f} ms per item = {vs:.1f} × latency" if vs else ""
        written = run.get("restore_per_written_item_vs_latency")
        if step == "restore" and written:
            ratio += f"; {written:.1f} × latency per item written ({run['restore_items_written']:.0f})"
        row(f"NV {step}, {card}", f"{seconds:.1f} s", f"≤ {goal} s", ratio)


def image_rows(results):
    runs = benchmarks(results, "image")
    limited = find(runs, r"bytes_per_s:1000000/") if runs else None
    unlimited = find(runs, r"bytes_per_s:0/") if runs else None
    if limited is None or unlimited is None:
        row("Image streaming", "not measured", "", why(results, "image"))
        return
    latency = re.search(r"latency_ms:(\d+)", limited["name"])
    card = f", {latency.group(1)} ms card" if latency and latency.group(1) != "0" else ""
    row(f"Image streaming, 1 MB/s link{card}", f"{limited['MB_per_s']:.2f} MB/s", "≥ 0.95 of the link",
        f"{limited['link_fraction']:.2f} of the link")
    row("Image streaming, unlimited in-process link", f"{unlimited['MB_per_s']:.2f} MB/s", "≥ 4 MB/s",
        f"{unlimited['MB_per_s'] / 4:.2f} of the goal")


def multi_line_rows(results, scale):
    path = results / "multi_line.txt"
    lines = path.read_text().splitlines()[1:] if path.exists() else []
    # station lines wall ratio peak cpu cards_cpu exit results...
    parsed = [line.split(None, 8) for line in lines]
    parsed = [p for p in parsed if len(p) == 9]
    if not parsed:
        row("Lines downloading at once", "not measured", "", why(results, "multi_line"))
        return
    for station, count, wall, ratio, peak, cpu, cards, _code, outcome in parsed:
        cpu_note = f"CPU {cpu} s station, {cards} s cards"
        if station == "run":
            goal = "≤ 1.15 × one line, every line Pass; ≤ 25 MB" if count == "8" else ""
            what = "1 line" if count == "1" else f"{count} lines"
            row(f"{what} downloading, mcdl run, scale {scale}", f"{float(wall):.1f} s, peak {peak} MB", goal,
                f"{float(ratio):.2f} × one line; {outcome}; {cpu_note}")
        else:
            row(f"{count} lines downloading, desktop station (offscreen), scale {scale}", f"peak {peak} MB",
                "≤ 60 MB", f"{outcome}; {cpu_note}")


def idle_rows(results):
    path = results / "idle.txt"
    lines = path.read_text().splitlines()[1:] if path.exists() else []
    if not lines:
        row("Station watching 8 lines, CPU", "not measured", "≤ 1 % of one core", why(results, "idle"))
        return
    for line in lines:
        m = re.match(r"^(.*?)\s+([\d.]+) %\s+([\d.]+)\s+([\d.]+)\s*$", line)
        if m:
            row(f"Watching 8 lines: {m.group(1)}", f"{float(m.group(2)):.2f} % of one core", "≤ 1 % of one core",
                f"VmRSS {m.group(3)} MB, peak {m.group(4)} MB")
        elif line.strip():
            row("Watching 8 lines", " ".join(line.split()), "≤ 1 % of one core")


def codec_rows(results):
    runs = benchmarks(results, "codec")
    if not runs:
        row("Frame codec", "not measured", "≥ 1 GB/s", why(results, "codec"))
        return
    # memcpy of the same number of bytes: BM_Memcpy/<bytes>.
    memcpy = {}
    for name, b in runs.items():
        m = re.match(r"^BM_Memcpy/(\d+)$", name)
        if m:
            memcpy[m.group(1)] = b["bytes_per_second"]
    for name, b in runs.items():
        if name.startswith("BM_Memcpy") or "bytes_per_second" not in b:
            continue
        size = re.search(r"(\d+)$", name)
        base = memcpy.get(size.group(1)) if size else None
        speed = b["bytes_per_second"]
        ratio = f"{speed / base:.2f} of memcpy ({base / MB:.0f} MB/s)" if base else "no memcpy figure"
        row(f"Frame codec: {name.removeprefix('BM_')}", f"{speed / MB:.0f} MB/s", "≥ 1000 MB/s", ratio)


def main():
    results = Path(sys.argv[1])
    scale = sys.argv[2] if len(sys.argv) > 2 else "?"
    nv_rows(results)
    image_rows(results)
    multi_line_rows(results, scale)
    idle_rows(results)
    codec_rows(results)
    print("| Figure | Measured | Goal | Ratio |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
