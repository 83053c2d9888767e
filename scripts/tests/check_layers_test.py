#!/usr/bin/env python3
"""The layer check passes on the tree and fails on a copy with one upward include put back.

Usage: check_layers_test.py <source root>
"""
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.abspath(sys.argv[1])
script = os.path.join(root, "scripts", "check_layers.py")
failures = []


def run(tree):
    result = subprocess.run([sys.executable, script, tree], capture_output=True, text=True)
    return result.returncode, result.stdout


def expect(condition, message):
    if not condition:
        failures.append(message)


def copy_sources(target):
    def ignore(folder, names):
        return [n for n in names if n in (".git", "build") or
                (os.path.isfile(os.path.join(folder, n)) and not n.endswith((".h", ".cpp", ".c", ".py")))]
    for top in os.listdir(root):
        if os.path.isdir(os.path.join(root, top)) and top not in (".git", "build"):
            shutil.copytree(os.path.join(root, top), os.path.join(target, top), ignore=ignore)


def append(tree, path, line):
    with open(os.path.join(tree, path), "a", encoding="utf-8") as f:
        f.write(line + "\n")


code, out = run(root)
expect(code == 0, "the tree itself breaks the order:\n" + out)

# Each case puts one include into a copy of the tree: (file, include, whether it points up).
cases = [
    ("dvcore/model/archive.cpp", '#include "../objects/shape.h"', True),
    ("dvcore/model/archive.cpp", '#include "../document/page.h"', True),
    ("dvcore/graphics/arc_flattening.h", '#include "archive.h"', True),
    ("dvcore/objects/shape.cpp", '#include "../app/dv_app.h"', True),
    ("dvcore/share/comm.cpp", '#include "../import/emf_player.h"', True),
    ("platform/orvbase/module.cpp", '#include "mm_sid.h"', True),
    ("mediastream/mm_sid.h", '#include "voicemod/audio_client.h"', True),
    ("dvcore/app/dv_app.cpp", '#include "../model/archive.h"', False),
    ("dvcore/objects/shape.cpp", '#include "fill_format.h"', False),
    ("dvcore/model/archive.cpp", '#include <vector>', False),
]
with tempfile.TemporaryDirectory() as tree:
    copy_sources(tree)
    for path, include, upward in cases:
        if not os.path.isfile(os.path.join(tree, path)):
            failures.append(f"case file {path} is gone; pick another")
            continue
        with open(os.path.join(tree, path), encoding="utf-8") as f:
            before = f.read()
        append(tree, path, include)
        code, out = run(tree)
        if upward:
            expect(code == 1 and path in out, f"{include} in {path} passed the check:\n{out}")
        else:
            expect(code == 0, f"{include} in {path} failed the check:\n{out}")
        with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
            f.write(before)

    # An upward include the check still lists as known, taken out of the code: the list
    # must shrink with it.
    sys.path.insert(0, os.path.join(root, "scripts"))
    import check_layers
    known = [line.split(" -> ") for line in check_layers.KNOWN_UPWARD.strip().splitlines()]
    if known:
        path, name = known[0]
        with open(os.path.join(tree, path), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
            f.write(text.replace(f'#include "{name}"', ""))
        code, out = run(tree)
        expect(code == 1 and "no longer includes" in out, f"a stale known include passed:\n{out}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
