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
    ("dvcore/document/document.cpp", '#include "../app/dv_app.h"', True),
    ("dvcore/document/page_show.cpp", '#include "../share/remote_view.h"', True),
    ("dvcore/share/remote_view.h", '#include "../app/save_dialogs.h"', True),
    ("dvcore/share/remote_view.cpp", '#include "../document/view_base.h"', False),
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

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
