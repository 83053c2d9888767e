#!/usr/bin/env python3
"""fuzz.sh -r reports the last run without fuzzing: with no earlier run it says so and fails,
with nothing of grep's, find's or cat's own; after a run of one target it prints that target's
figures and shows the others as not run.

Usage: fuzz_report_test.py <source root>
"""
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
failures = []


def report(out, targets):
    env = dict(os.environ, PD_FUZZ_OUT=out, PD_TEST_BUILD_DIR=os.path.join(out, "no-build"))
    return subprocess.run(["bash", os.path.join(root, "scripts", "fuzz.sh"), "-r"] + targets,
                          capture_output=True, text=True, env=env, timeout=120)


def check(what, condition, run):
    if not condition:
        failures.append("%s\nstdout:\n%s\nstderr:\n%s" % (what, run.stdout, run.stderr))


with tempfile.TemporaryDirectory() as out:
    run = report(out, [])
    check("no earlier run fails", run.returncode == 1, run)
    check("no earlier run is told", run.stderr == "fuzz.sh: no earlier run to report in %s: run it without -r first\n"
          % out, run)
    check("nothing else is printed", run.stdout == "", run)

    # One target's run as run_one leaves it.
    done = os.path.join(out, "first_fuzz")
    for folder in ("corpus", "findings", "empty"):
        os.makedirs(os.path.join(done, folder))
    with open(os.path.join(done, "harness.log"), "w") as f:
        f.write("#2\tINITED cov: 11 ft: 12\n")
    with open(os.path.join(done, "fuzz.log"), "w") as f:
        f.write("#9\tINITED cov: 40 ft: 50\n#100\tDONE cov: 55 ft: 70\nstat::number_of_executed_units: 1234\n")
    with open(os.path.join(done, "corpus", "a"), "w") as f:
        f.write("x")
    with open(os.path.join(done, "status"), "w") as f:
        f.write("0\n")
    run = report(out, ["first_fuzz", "second_fuzz"])
    check("a report of an earlier run succeeds", run.returncode == 0, run)
    rows = [line.split() for line in run.stdout.splitlines()]
    check("the run target's figures", ["first_fuzz", "1234", "11", "40", "55", "1", "0"] in rows, run)
    check("a target not run", ["second_fuzz", "-", "-", "-", "-", "-", "not-run"] in rows, run)
    check("no tool's own errors", all(tool not in run.stderr for tool in ("grep:", "find:", "cat:")), run)

for failure in failures:
    print("FAILED:", failure)
print("%d passed, %d failed" % (7 - len(failures), len(failures)))
sys.exit(1 if failures else 0)
