#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder above its own.

The layer order is the order of the src/ rows of the Layout table in the
README (top layer first): a folder may include itself and the folders
listed after it, never one listed before it.

usage: check_layers.py README.md SRC_DIR
"""
import os
import re
import sys

ROW = re.compile(r"^\|\s*`src/([A-Za-z0-9_]+)/`")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def layer_order(readme):
    with open(readme, encoding="utf-8") as f:
        return [m.group(1) for m in (ROW.match(line) for line in f) if m]


def upward_includes(src, order):
    rank = {folder: i for i, folder in enumerate(order)}
    found = []
    for root, _, files in sorted(os.walk(src)):
        folder = os.path.relpath(root, src).split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            shown = os.path.relpath(path, os.path.dirname(src))
            if folder not in rank:
                found.append(f"{shown}: folder {folder}/ is not in the Layout table")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in rank and rank[m.group(1)] < rank[folder]:
                        found.append(f'{shown}:{number} includes "{m.group(1)}/", a layer above {folder}/')
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    readme, src = sys.argv[1:]
    order = layer_order(readme)
    if len(order) < 2:
        print(f"{readme}: no Layout table with src/ rows", file=sys.stderr)
        return 1
    found = upward_includes(src, order)
    for line in found:
        print(line)
    print(f"layers: {' > '.join(order)}; {len(found)} upward include(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
