#!/usr/bin/env python3
"""Checks that every #include of the tree points down the building order of ARCHITECTURE.md.

  layers.py ROOT        reads ROOT/ARCHITECTURE.md and every .h/.cpp below ROOT

The order is the fenced block marked `layers` in ARCHITECTURE.md: one line per rank, lowest
first; a line may name several folders of one rank. A file belongs to the longest listed folder
that holds it (its tests/ and bench/ included). It may include its own folder and folders of a
lower rank; an include of a folder of the same rank (sideways) or a higher one (up), or of a
folder the order does not list, is reported. Files in no listed folder are not checked. The
one exception: the tests of a subsystem (outside platform/) may build their fixtures with the
demo installation, tools/demo, which sits last so that it can lay every subsystem's tables.
Exit status 0 when every arrow points down, 1 otherwise, 2 when the order cannot be read.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIP_DIRS = {"build", "build-asan", ".git", "resources"}
FIXTURE = "tools/demo"


def read_order(root):
    text = open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8").read()
    block = re.search(r"^```layers\n(.*?)^```", text, re.S | re.M)
    if not block:
        raise SystemExit("layers: no ```layers block in ARCHITECTURE.md")
    rank = {}
    for n, line in enumerate(block.group(1).splitlines()):
        for folder in line.split():
            rank[folder.strip("/")] = n
    return rank


def owner(path, rank):
    """The listed folder holding path (relative, with /), the longest first."""
    best = None
    for folder in rank:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    try:
        rank = read_order(root)
    except (OSError, SystemExit) as e:
        print(e)
        return 2
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            mine = owner(rel, rank)
            if mine is None:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = m.group(1)
                    if os.path.exists(os.path.join(dirpath, target)):
                        target = os.path.relpath(os.path.join(dirpath, target), root).replace(os.sep, "/")
                    theirs = owner(target, rank)
                    if theirs == mine:
                        continue
                    if theirs == FIXTURE and "/tests/" in rel and not rel.startswith("platform/"):
                        continue
                    if theirs is None:
                        if os.path.exists(os.path.join(root, target)):
                            problems.append(f"{rel}:{lineno}: includes {target}, a folder the building order does not list")
                        continue
                    if rank[theirs] == rank[mine]:
                        problems.append(f"{rel}:{lineno}: includes {target} sideways ({mine} and {theirs} share a rank)")
                    elif rank[theirs] > rank[mine]:
                        problems.append(f"{rel}:{lineno}: includes {target} up the building order ({mine} is below {theirs})")
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} include(s) against the building order")
        return 1
    print("layers: every include points down the building order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
