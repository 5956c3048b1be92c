#!/usr/bin/env python3
"""Fails when the #include "..." lines of the given folders make a circle.

usage: include_circles.py [--by file|folder] [--include-dir DIR]... FOLDER...

A unit is a source file together with its header (x.cpp and x.h are one
unit), or with --by folder the folder a file lies in. A unit depends on
another when one of its files includes one of the other's; a circle is a unit
that depends on itself through others. An include is looked up as the
compiler does: beside the including file, then in each --include-dir; only
files inside the FOLDERs count. Prints every circle with the lines that make
it, on stderr; exit 0 when there is none, 1 when there is, 2 on bad usage.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(folders):
    files = []
    for folder in folders:
        for directory, _, names in os.walk(folder):
            files.extend(os.path.join(directory, name) for name in names
                         if name.endswith(SOURCE_SUFFIXES))
    return sorted(os.path.normpath(f) for f in files)


def resolve(included, including, include_dirs, known):
    for base in [os.path.dirname(including)] + include_dirs:
        candidate = os.path.normpath(os.path.join(base, included))
        if candidate in known:
            return candidate
        if os.path.exists(candidate):
            return None  # outside the folders checked
    return None


def unit_of(path, by):
    return os.path.dirname(path) if by == "folder" else os.path.splitext(path)[0]


def dependencies(files, include_dirs, by):
    """unit -> {unit it includes: (file, line number, included file)}"""
    known = set(files)
    edges = {}
    for path in files:
        unit = unit_of(path, by)
        edges.setdefault(unit, {})
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), path, include_dirs, known)
                if target is None or unit_of(target, by) == unit:
                    continue
                edges[unit].setdefault(unit_of(target, by), (path, number, target))
    return edges


def circles(edges):
    """The strongly connected groups of more than one unit (Tarjan)."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(unit):
        # An explicit stack of (unit, iterator over its dependencies).
        work = [(unit, iter(sorted(edges.get(unit, {}))))]
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        while work:
            current, pending = work[-1]
            advanced = False
            for target in pending:
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges.get(target, {})))))
                    advanced = True
                    break
                if target in on_stack:
                    low[current] = min(low[current], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == current:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return groups


def one_circle(group, edges):
    """A path from the group's first unit back to itself, inside the group."""
    members = set(group)
    start = group[0]
    came_from = {start: None}
    queue = [start]
    while queue:
        unit = queue.pop(0)
        for target in sorted(edges.get(unit, {})):
            if target == start:
                path = [unit]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                path.reverse()
                return path + [start]
            if target in members and target not in came_from:
                came_from[target] = unit
                queue.append(target)
    return [start]


def main():
    parser = argparse.ArgumentParser(add_help=True)
    parser.add_argument("--by", choices=("file", "folder"), default="file")
    parser.add_argument("--include-dir", action="append", default=[])
    parser.add_argument("folders", nargs="+")
    arguments = parser.parse_args()
    for folder in arguments.folders + arguments.include_dir:
        if not os.path.isdir(folder):
            print(f"include_circles.py: {folder}: no such folder", file=sys.stderr)
            return 2
    include_dirs = [os.path.normpath(d) for d in arguments.include_dir]
    files = source_files(arguments.folders)
    edges = dependencies(files, include_dirs, arguments.by)
    groups = circles(edges)
    for group in groups:
        path = one_circle(group, edges)
        print("include circle: " + " -> ".join(path), file=sys.stderr)
        for unit, target in zip(path, path[1:]):
            source, number, included = edges[unit][target]
            print(f"  {source}:{number} includes {included}", file=sys.stderr)
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
