#!/usr/bin/env python3
"""Fails when a viewer library needs a symbol that only a library above it defines.

Usage: check_link_layers.py <folder of the built static libraries>

Each folder of dvcore builds libdvcore_<folder>.a; the order is the one check_layers.py
holds. Every symbol a library leaves undefined must come from itself, a library below it
or one outside the viewer, never only from a library above: then each links alone.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# nm's portable format: name, type, then value and size when defined.
NM_LINE = re.compile(r"^(\S+) ([A-Za-z])(?: [0-9a-f]*)*\s*$")


def symbols(path):
    out = subprocess.run(["nm", "--format=posix", path], capture_output=True, text=True, check=True).stdout
    defined, needed = set(), set()
    for line in out.splitlines():
        match = NM_LINE.match(line)
        if not match:
            continue
        name, kind = match.groups()
        if kind == "U":
            needed.add(name)
        elif kind.isupper() or kind in "uvw":
            defined.add(name)
    return defined, needed - defined


def check(libdir):
    below = check_layers.parse_layers(check_layers.LAYERS)
    folders = [f for f in below if f.startswith("dvcore/")]
    libs = {}
    for folder in folders:
        path = os.path.join(libdir, "libdvcore_" + folder.split("/")[1] + ".a")
        if os.path.isfile(path):
            libs[folder] = symbols(path)
    errors = []
    for folder, (_, needed) in libs.items():
        allowed = check_layers.reachable(folder, below)
        for name in sorted(needed):
            if any(name in libs[f][0] for f in allowed if f in libs):
                continue
            above = sorted(f for f in libs if f not in allowed and name in libs[f][0])
            if above:
                errors.append(f"{folder}: needs {name}, defined only in {', '.join(above)}")
    if len(libs) < len(folders):
        errors.append(f"found {len(libs)} of the {len(folders)} viewer libraries in {libdir}")
    return errors


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    errors = check(sys.argv[1])
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
