#!/usr/bin/env python3
"""An object built while one of its headers is edited never comes back from the compiler cache
for the header as it was.

Checkouts that share the cache are edited (a commit, a rebase) while they build. The cache's
default mode keys an object by the headers it reads before compiling, so a header changed
between that read and the compiler's own read stores an object of the new header under the
old one's key: a later build of the old header gets it, and one class is laid out two ways in
one program. The test plays that edit from a compiler wrapper and builds twice through the
build's launcher, in a cache of its own.

Usage: compiler_cache_test.py <C++ compiler> <launcher and its arguments...>
"""
import os
import stat
import subprocess
import sys
import tempfile
import time

compiler = sys.argv[1]
launcher = sys.argv[2:]

OLD_HEADER = "struct Shape { int a; };\n"
NEW_HEADER = "struct Shape { int a; long more[4]; };\n"


def write(path, text, age=0):
    with open(path, "w") as f:
        f.write(text)
    if age:
        past = time.time() - age
        os.utime(path, (past, past))


with tempfile.TemporaryDirectory() as work:
    header = os.path.join(work, "shape.h")
    write(header, OLD_HEADER, age=60)
    write(os.path.join(work, "size.cpp"), '#include "shape.h"\nint ShapeSize() { return sizeof(Shape); }\n',
          age=60)
    write(os.path.join(work, "main.cpp"),
          "#include <cstdio>\nint ShapeSize();\nint main() { std::printf(\"%d\", ShapeSize()); }\n", age=60)
    # The compiler proper edits the header first when asked to, as a checkout edited while its
    # build runs; a preprocessing call reads the header untouched.
    wrapper = os.path.join(work, "edit_then_compile.sh")
    write(wrapper,
          "#!/bin/sh\n"
          "case \" $* \" in *\" -E \"*) ;; *) [ -n \"$PD_EDIT_HEADER\" ] && "
          f"printf '%s' '{NEW_HEADER.strip()}' > '{header}' ;; esac\n"
          f"exec '{compiler}' \"$@\"\n", age=60)
    os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IEXEC)

    env = {k: v for k, v in os.environ.items() if not k.startswith("CCACHE_")}
    env["CCACHE_DIR"] = os.path.join(work, "cache")
    env["CCACHE_CONFIGPATH"] = os.path.join(work, "ccache.conf")
    write(env["CCACHE_CONFIGPATH"], "")

    def build(edit):
        run_env = dict(env)
        if edit:
            run_env["PD_EDIT_HEADER"] = "1"
        # As the build compiles: dependencies written beside the object.
        subprocess.run(launcher + [wrapper, "-MD", "-MT", "size.o", "-MF", "size.o.d", "-c", "size.cpp", "-o",
                                   "size.o"], cwd=work, env=run_env, check=True)
        subprocess.run([compiler, "main.cpp", "size.o", "-o", "size"], cwd=work, check=True)
        return int(subprocess.run(["./size"], cwd=work, capture_output=True, text=True, check=True).stdout)

    edited = build(edit=True)
    write(header, OLD_HEADER, age=30)  # the edit undone
    again = build(edit=False)
    old_size = 4
    if edited == old_size or again != old_size:
        print(f"shape size: {edited} while edited, {again} after the edit was undone (expected {old_size})")
        sys.exit(1)
    print("ok")
