#!/usr/bin/env python3
"""Holds the sources of src/ to one stack of layers.

A file may include files of its own folder and of any layer below its own, never of a layer above
it or of another folder on its own floor; and the includes between files never run in a circle.
Each line of LAYERS is one floor, lowest first; a folder counts with its sub-folders unless a
sub-folder is named itself. Prints every include that breaks the stack and every circle, and
exits non-zero when there is one.
"""
import os
import re
import sys

LAYERS = [
    ["platform/core", "platform/records"],
    ["platform/sound", "platform/x11"],
    ["platform/desktop", "platform/update"],
    ["account", "engine"],
    ["theme"],
    ["shell"],
    ["shell/panel", "shell/overlay", "shell/update"],
    ["mainwindow"],
    ["app"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The named folder a src-relative path belongs to, with its floor, or None."""
    best = None
    for floor, folders in enumerate(LAYERS):
        for folder in folders:
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best[0])):
                best = (folder, floor)
    return best


def main(src):
    files = {}
    for dirpath, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(dirpath, name), src)
                with open(os.path.join(src, path), encoding="utf-8") as f:
                    files[path] = INCLUDE.findall(f.read())
    faults = []
    for path, includes in sorted(files.items()):
        own = folder_of(path)
        if own is None:
            faults.append(f"{path}: lies in no layer")
            continue
        for target in includes:
            if target not in files:
                continue  # a header of the same folder named bare, or a generated one
            other = folder_of(target)
            if other is None or other[0] == own[0]:
                continue
            if other[1] >= own[1]:
                where = "the same floor" if other[1] == own[1] else "a floor above"
                faults.append(f'{path}: includes "{target}" from {other[0]}, {where}')
    # Circles: a depth-first walk over the include graph between src files.
    graph = {p: [t for t in inc if t in files] for p, inc in files.items()}
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph[node]:
            if state.get(nxt) == "open":
                faults.append("circle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in state:
            visit(node)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
