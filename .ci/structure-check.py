#!/usr/bin/env python3
"""Checks the tree's shape: README.md holds at most 250 lines, and no source
folders include each other's headers (folder A including a header of folder B
while B, directly or through other folders, includes one of A's).

Each #include "..." of a C++ file in git is resolved as the compiler resolves
it: beside the including file first, then through the include paths, which
for this check are every folder of the tree (a header is found by the end of
its path). A name no file in git carries (a generated header, a system one)
is left out. A folder's detail/ folder holds its private parts and is one
room with it (devicelayer/detail/); every other folder is a room of its own,
a folder inside another too: src/ and src/device/launch/ may not include each
other either. Prints every include inside a cycle and fails if there is one.

Usage: structure-check.py [top of the tree]   (default: the current folder)
"""

import os
import re
import subprocess
import sys
from collections import defaultdict

README_LINES_AT_MOST = 250
SOURCE_SUFFIXES = (".cpp", ".cc", ".cu", ".h", ".hpp", ".cuh")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def tracked_sources(top):
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z"], check=True, capture_output=True).stdout
    return sorted(p for p in listed.decode().split("\0") if p.endswith(SOURCE_SUFFIXES))


def resolver(files):
    """A function from (including file, include text) to the included file, or None."""
    present = set(files)
    by_name = defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)

    def resolve(includer, text):
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), text))
        if beside in present:
            return beside
        candidates = [p for p in by_name[os.path.basename(text)] if p == text or p.endswith("/" + text)]
        if not candidates:
            return None
        # Several folders hold the name: the nearest to the includer, as its
        # own target's include paths would most likely give.
        return max(candidates, key=lambda p: (len(os.path.commonpath([p, includer])), p))

    return resolve


def one_room(a, b):
    """Whether folders a and b are one room: the same folder, or a folder and
    its private parts (its detail/ and the folders inside that)."""

    def part_of(inner, outer):
        return inner == outer + "/detail" or inner.startswith(outer + "/detail/")

    return a == b or a == "." or b == "." or part_of(a, b) or part_of(b, a)


def strongly_connected(graph):
    """Tarjan's components of a graph {node: set(nodes)}, as lists of nodes."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            components.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return components


def folder_cycles(top):
    """The folder cycles, each as (folders, [(file, line, text, header)]), and the include count."""
    files = tracked_sources(top)
    resolve = resolver(files)
    graph = defaultdict(set)
    edges = []
    for path in files:
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = resolve(path, match.group(1))
                if header is None:
                    continue
                here, there = os.path.dirname(path) or ".", os.path.dirname(header) or "."
                if not one_room(here, there):
                    graph[here].add(there)
                    edges.append((here, there, path, number, match.group(1), header))
    cycles = []
    for component in strongly_connected(graph):
        if len(component) < 2:
            continue
        members = set(component)
        inside = [(path, number, text, header) for here, there, path, number, text, header in edges
                  if here in members and there in members]
        cycles.append((component, inside))
    return cycles, len(edges)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    failed = False

    with open(os.path.join(top, "README.md"), encoding="utf-8") as readme:
        lines = sum(1 for _ in readme)
    if lines > README_LINES_AT_MOST:
        print(f"structure-check: README.md has {lines} lines, more than {README_LINES_AT_MOST}: "
              "move the detail to a page under docs/ and link it", file=sys.stderr)
        failed = True

    cycles, includes = folder_cycles(top)
    for folders, inside in cycles:
        print(f"structure-check: these folders include each other's headers: {', '.join(folders)}",
              file=sys.stderr)
        for path, number, text, header in inside:
            print(f'  {path}:{number}: #include "{text}" -> {header}', file=sys.stderr)
        failed = True

    if failed:
        return 1
    print(f"structure-check: README.md has {lines} lines; "
          f"{includes} includes across folders, no folders that include each other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
