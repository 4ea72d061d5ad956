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


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    rest = sys.argv[3:]
    with_tests = "--with-tests" in rest
    only = {(pathlib.Path.cwd() / f).resolve() for f in rest if f != "--with-tests"}
    database = json.loads((build / "compile_commands.json").read_text())

    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
    config = (root / ".clang-tidy").read_bytes()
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
        digest = hashlib.sha256(version.encode() + config + command.encode() + str(rel).encode() + path.read_bytes())
        for dep in sorted(closure):
            digest.update(str(dep).replace(str(root), "<root>").encode() + dep.read_bytes())
        entries.append({"directory": entry["directory"], "file": str(path), "arguments": arguments,
                        "key": digest.hexdigest(), "rel": str(rel)})

    todo = [e for e in entries if not (cache / e["key"]).exists()]
    print(f"tidy: {len(entries)} files, {len(entries) - len(todo)} unchanged since they passed, "
          f"{len(todo)} to check", flush=True)
    if not todo:
        return 0

    with tempfile.TemporaryDirectory() as tmp:
        (pathlib.Path(tmp) / "compile_commands.json").write_text(
            json.dumps([{k: e[k] for k in ("directory", "file", "arguments")} for e in todo]))

        def check(entry):
            run = subprocess.run([tidy, "-p", tmp, "--quiet", entry["file"]], capture_output=True, text=True)
            return entry, run

        failed = 0
        jobs = int(os.environ.get("MCDL_TIDY_JOBS", os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for entry, run in pool.map(check, todo):
                if run.returncode == 0:
                    (cache / entry["key"]).touch()
                else:
                    failed += 1
                    lines = [l for l in (run.stdout + run.stderr).splitlines() if "warnings generated" not in l
                             and not l.startswith("Suppressed") and "Use -header-filter" not in l]
                    print(f"--- {entry['rel']}\n" + "\n".join(lines), flush=True)
    if failed:
        print(f"tidy: {failed} file(s) with findings", file=sys.stderr)
        return 1
    print("tidy: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
