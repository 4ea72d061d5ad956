#!/usr/bin/env python3
"""clang-tidy over the project's sources, with a cache of files that passed.

Called by scripts/tidy.sh ROOT BUILD_DIR [--with-tests] [FILE...]. By default it checks
the station's code and the tool programs; --with-tests adds the test programs and the
virtual card (sim/), which cost more than all the rest together (GoogleTest's
templates), so CI leaves them to the developer. The build tree's compile commands
are used without their precompiled-header flags (clang-tidy parses every file whole).
A file is checked again only when its text, a project header it includes (followed
transitively), the command line, .clang-tidy or clang-tidy itself changed since it
last passed; passes are remembered in $XDG_CACHE_HOME/mcdl-tidy (~/.cache/mcdl-tidy).
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

TEST_FOLDERS = ("tests", "app/gui/tests", "sim")
FOLDERS = ("platform", "link", "commands", "download", "nv", "records", "device", "job", "app", "cli", "sim",
           "tests", "bench", "resources")
BATCH_SIZE = 8
INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def strip_pch(arguments):
    """The command without the flags that load or force-include a precompiled header."""
    out, i = [], 0
    while i < len(arguments):
        a = arguments[i]
        if a == "-Xclang" and i + 1 < len(arguments) and arguments[i + 1] in ("-include-pch", "-include"):
            i += 4  # -Xclang -include-pch -Xclang <file>
            continue
        if a == "-include" and i + 1 < len(arguments) and "cmake_pch" in arguments[i + 1]:
            i += 2
            continue
        if a.startswith("-Winvalid-pch") or a == "-fpch-instantiate-templates":
            i += 1
            continue
        out.append(a)
        i += 1
    return out


def include_closure(root, path, include_dirs, seen):
    """The project files path includes, directly or through other project files."""
    try:
        text = path.read_bytes()
    except OSError:
        return
    for match in INCLUDE.finditer(text):
        name = match.group(1).decode("utf-8", "replace")
        for base in [root, path.parent, *include_dirs]:
            candidate = (base / name).resolve()
            if candidate.is_file():
                if candidate not in seen:
                    seen.add(candidate)
                    include_closure(root, candidate, include_dirs, seen)
                break


def retarget(arguments, unit):
    """The command compiling unit in place of its source file, with no object file named."""
    out, i = [], 0
    while i < len(arguments):
        if arguments[i] == "-o" and i + 1 < len(arguments):
            i += 2
            continue
        if arguments[i] == "-c" and i + 1 < len(arguments):
            out += ["-c", unit]
            i += 2
            continue
        out.append(arguments[i])
        i += 1
    return out


def batch_header_filter(config):
    """The configured header filter widened to the sources, which a batch includes."""
    match = re.search(rb"^HeaderFilterRegex:\s*'([^']*)'", config, re.MULTILINE)
    pattern = match.group(1).decode() if match else ".*"
    return pattern.replace(r"\.h$", r"\.(h|cpp)$")


def make_batches(todo, jobs):
    """Files of one folder (so one set of checks) compiled with one command line, in batches of at most
    BATCH_SIZE, and at least one batch per job while there are files to spread."""
    groups = {}
    for e in todo:
        command = tuple(retarget(e["arguments"], "<unit>"))
        groups.setdefault((pathlib.Path(e["rel"]).parent, e["directory"], command), []).append(e)
    size = max(1, min(BATCH_SIZE, -(-len(todo) // max(1, jobs))))
    return [files[i:i + size] for files in groups.values() for i in range(0, len(files), size)]


def expand_unity(database):
    """The database with each unity-build source (a generated file that includes several
    sources) replaced by one entry per source it includes, with the same command."""
    out = []
    for entry in database:
        unity = pathlib.Path(entry["directory"], entry["file"])
        if unity.parent.name != "Unity" or not unity.name.startswith("unity_"):
            out.append(entry)
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        for line in unity.read_text().splitlines():
            if not line.startswith('#include "'):
                continue
            source = line[len('#include "') : -1]
            out.append({
                "directory": entry["directory"],
                "file": source,
                "arguments": [source if a == entry["file"] or a == str(unity) else a for a in arguments],
            })
    return out


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    rest = sys.argv[3:]
    with_tests = "--with-tests" in rest
    only = {(pathlib.Path.cwd() / f).resolve() for f in rest if f != "--with-tests"}
    database = expand_unity(json.loads((build / "compile_commands.json").read_text()))

    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
    config = (root / ".clang-tidy").read_bytes()
    # Every folder's checks take part in the key, and batches are checked beside copies of them.
    configs = sorted(p.relative_to(root) for folder in FOLDERS for p in (root / folder).rglob(".clang-tidy"))
    configs = [pathlib.Path(".clang-tidy")] + configs
    all_configs = b"".join(str(c).encode() + (root / c).read_bytes() for c in configs)
    cache = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache")) / "mcdl-tidy"
    cache.mkdir(parents=True, exist_ok=True)

    entries, seen_files = [], set()
    for entry in database:
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        try:
            rel = path.relative_to(root)
        except ValueError:
            continue
        if rel.parts[0] not in FOLDERS or path in seen_files or (only and path not in only):
            continue
        if not with_tests and not only and rel.as_posix().startswith(TEST_FOLDERS):
            continue
        seen_files.add(path)
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        arguments = strip_pch(arguments)
        include_dirs = [pathlib.Path(a[2:]) for a in arguments if a.startswith("-I") and len(a) > 2]
        closure = set()
        include_closure(root, path, include_dirs, closure)
        # Keyed without the checkout's own location, so another clone of the same code
        # finds the passes too.
        command = " ".join(arguments).replace(str(build), "<build>").replace(str(root), "<root>")
        digest = hashlib.sha256(version.encode() + all_configs + command.encode() + str(rel).encode() + path.read_bytes())
        for dep in sorted(closure):
            digest.update(str(dep).replace(str(root), "<root>").encode() + dep.read_bytes())
        entries.append({"directory": entry["directory"], "file": str(path), "arguments": arguments,
                        "key": digest.hexdigest(), "rel": str(rel)})

    todo = [e for e in entries if not (cache / e["key"]).exists()]
    print(f"tidy: {len(entries)} files, {len(entries) - len(todo)} unchanged since they passed, "
          f"{len(todo)} to check", flush=True)
    if not todo:
        return 0

    header_filter = batch_header_filter(config)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        # clang-tidy takes the checks from the .clang-tidy files above the file it checks,
        # so a batch's unit stands at its folder's place in a copy of the checkout's configs.
        mirror = tmp / "checkout"
        for c in configs:
            (mirror / c).parent.mkdir(parents=True, exist_ok=True)
            (mirror / c).write_bytes((root / c).read_bytes())

        def run_tidy(name, units, extra=()):
            """clang-tidy over units (file, arguments) through a database of their own."""
            folder = tmp / name
            folder.mkdir()
            (folder / "compile_commands.json").write_text(json.dumps(
                [{"directory": d, "file": f, "arguments": a} for d, f, a in units]))
            return subprocess.run([tidy, "-p", str(folder), "--quiet", *extra, *[f for _, f, _ in units]],
                                  capture_output=True, text=True)

        def check_alone(entry):
            run = run_tidy("file-" + entry["key"], [(entry["directory"], entry["file"], entry["arguments"])])
            return [(entry, run)]

        def check_batch(name, batch):
            """One translation unit that includes every file of the batch: the standard and
            project headers are parsed and matched once instead of once per file. Anything
            it reports (a finding, or two files that cannot share a unit, such as helpers of
            one name in two files) sends each half through again, down to single files, so
            each finding is reported for its own file."""
            if len(batch) == 1:
                return check_alone(batch[0])
            unit = mirror / pathlib.Path(batch[0]["rel"]).parent / f"{name}.cpp"
            unit.parent.mkdir(parents=True, exist_ok=True)
            unit.write_text("".join(f'#include "{e["file"]}"  // NOLINT(bugprone-suspicious-include)\n' for e in batch))
            run = run_tidy(name, [(batch[0]["directory"], str(unit), retarget(batch[0]["arguments"], str(unit)))],
                           [f"--header-filter={header_filter}"])
            if run.returncode == 0:
                return [(e, run) for e in batch]
            reason = next((l for l in (run.stdout + run.stderr).splitlines() if "error:" in l), "")
            split.append((len(batch), reason))
            half = len(batch) // 2
            return check_batch(name + "a", batch[:half]) + check_batch(name + "b", batch[half:])

        failed, split = 0, []
        jobs = int(os.environ.get("MCDL_TIDY_JOBS", os.cpu_count() or 2))
        batches = make_batches(todo, jobs)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for results in pool.map(check_batch, [f"batch{i}" for i in range(len(batches))], batches):
                for entry, run in results:
                    if run.returncode == 0:
                        (cache / entry["key"]).touch()
                    else:
                        failed += 1
                        lines = [l for l in (run.stdout + run.stderr).splitlines() if "warnings generated" not in l
                                 and not l.startswith("Suppressed") and "Use -header-filter" not in l]
                        print(f"--- {entry['rel']}\n" + "\n".join(lines), flush=True)
        if split:
            print(f"tidy: {len(split)} batch(es) of {sum(n for n, _ in split)} files split again:\n  "
                  + "\n  ".join(reason for _, reason in split), flush=True)
    if failed:
        print(f"tidy: {failed} file(s) with findings", file=sys.stderr)
        return 1
    print("tidy: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
