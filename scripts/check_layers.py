#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

Usage: check_layers.py [source root]   (default: the folder above this script)

The order is written once, below: each line names a folder and the folders right below
it. A file may include headers of its own folder and of every folder below it, directly
or further down. Tests and fuzz targets (tests/, host_tests/, fuzz/) and the programs
outside the listed folders (samples, benchmarks) are hosts on top and are not checked.
"""
import os
import re
import sys

LAYERS = """
platform:
dvcore/graphics:         platform
dvcore/model:            dvcore/graphics
dvcore/fonts:            dvcore/model
dvcore/objects:          dvcore/fonts
dvcore/anim:             dvcore/objects
dvcore/document:         dvcore/anim
dvcore/share:            dvcore/document
dvcore/import:           dvcore/share
dvcore/app:              dvcore/import
mediastream:             platform
voicemod:                mediastream
playcore:                platform
replay/component_common: playcore
replay/*:                replay/component_common
pagehost:                dvcore/model
printsink:               platform
"""

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".cc", ".inc")
SKIPPED_DIRS = {".git", "build", "tests", "host_tests", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def parse_layers(text):
    below = {}
    for line in text.strip().splitlines():
        name, _, rest = line.partition(":")
        below[name.strip()] = rest.split()
    return below


def layer_of(path, below):
    """The listed folder a path (relative, with /) lies in, or None."""
    parts = path.split("/")
    for depth in (2, 1):
        if len(parts) > depth:
            folder = "/".join(parts[:depth])
            if folder in below:
                return folder
            wildcard = parts[0] + "/*"
            if depth == 2 and wildcard in below:
                return folder
    return None


def reachable(folder, below):
    """The folders a file of folder may include: its own and all below it."""
    key = folder if folder in below else folder.split("/")[0] + "/*"
    seen = {folder}
    todo = list(below.get(key, []))
    while todo:
        name = todo.pop()
        if name not in seen:
            seen.add(name)
            todo.extend(below.get(name, []))
    return seen


def source_files(root, include_skipped=False):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if include_skipped or d not in SKIPPED_DIRS)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check(root):
    below = parse_layers(LAYERS)
    # Every header of the tree, by each of its path tails, for includes through include folders.
    by_tail = {}
    for path in source_files(root, include_skipped=True):
        parts = path.split("/")
        for i in range(len(parts)):
            by_tail.setdefault("/".join(parts[i:]), []).append(path)

    errors = []
    for path in source_files(root):
        folder = layer_of(path, below)
        if not folder:
            continue
        allowed = reachable(folder, below)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                if os.path.isfile(os.path.join(root, beside)):
                    targets = [beside]
                else:
                    targets = by_tail.get(os.path.normpath(name).replace(os.sep, "/").lstrip("./"), [])
                # Outside headers (system, generated) and names some allowed folder holds pass.
                layers = [layer_of(t, below) for t in targets]
                if not targets or any(t is None or t in allowed for t in layers):
                    continue
                errors.append(f"{path}:{number}: includes {name} of {layers[0]}, above {folder}")
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    errors = check(root)
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
