#!/usr/bin/env python3
"""Fails when a source file includes a folder below its own in the layering.

platform -> link -> commands -> download -> nv | records | device -> fleet -> job -> app -> app/gui | cli
A folder may include its own files and those of the folders before it in this order;
nv, records and device stand side by side and do not include each other, nor do app/gui
and cli. sim/, tests/, bench/ and resources/ may include everything.
"""
import pathlib
import re
import sys

LEVELS = {
    "platform": 0, "link": 1, "commands": 2, "download": 3,
    "nv": 4, "records": 4, "device": 4, "fleet": 5, "job": 6, "app": 7, "app/gui": 8, "cli": 8,
}
UNCHECKED = ("sim", "tests", "bench", "resources", "build")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The layer folder of a repository path, or None when it is not layered."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) >= 2 and parts[0] == "app" and parts[1] == "gui":
        return "app/gui"
    return parts[0] if parts and parts[0] in LEVELS else None


def allowed(source, target):
    if source == target:
        return True
    return LEVELS[target] < LEVELS[source]


def main(root):
    root = pathlib.Path(root)
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".hpp", ".in") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.startswith(UNCHECKED) or "/build" in rel or rel.startswith("."):
            continue
        source = folder_of(rel)
        if source is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = folder_of(match.group(1))
            if target is None:
                continue
            if not allowed(source, target):
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"{rel}:{line}: {source}/ includes {match.group(1)} from {target}/, "
                                f"a layer below it")
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
