#!/usr/bin/env python3
"""A skipped case reaches the test command's list with its reason, and a skip the list of
expected skips lacks fails the report, while the listed one passes.

Usage: report_skips_test.py <source root> <test program> <Suite.Case that skips when run alone>
"""
import os
import subprocess
import sys
import tempfile

root, program, case = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
report = os.path.join(root, "scripts", "report_skips.py")
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


with tempfile.TemporaryDirectory() as folder:
    log = os.path.join(folder, "skips.txt")
    env = dict(os.environ, PD_SKIP_LOG=log)
    run = subprocess.run([program, f"--gtest_filter={case}"], env=env, capture_output=True, text=True)
    expect(run.returncode == 0, f"{case} failed: {run.stdout}{run.stderr}")
    name = os.path.basename(program)
    lines = open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []
    expect(len(lines) == 1 and lines[0].startswith(f"{name}\t{case}\t") and len(lines[0].split("\t")[2]) > 0,
           f"the skip log holds {lines!r}")

    listed = subprocess.run([sys.executable, report, log, os.path.join(root, "scripts", "expected_skips.txt")],
                            capture_output=True, text=True)
    expect(listed.returncode == 0, f"the expected skip failed the report: {listed.stdout}")

    others = os.path.join(folder, "expected.txt")
    with open(others, "w", encoding="utf-8") as f:
        f.write(f"{name} Other.Case facility something else\n")
    unlisted = subprocess.run([sys.executable, report, log, others], capture_output=True, text=True)
    expect(unlisted.returncode == 1, f"an unexpected skip passed the report: {unlisted.stdout}")
    expect(f"{name} {case}" in unlisted.stdout and "NOT EXPECTED" in unlisted.stdout,
           f"the report does not name the skip: {unlisted.stdout}")

    # A run that skipped nothing lists nothing.
    empty = os.path.join(folder, "none.txt")
    unlisted = subprocess.run([sys.executable, report, empty, others], capture_output=True, text=True)
    expect(unlisted.returncode == 0 and "skipped cases: 0" in unlisted.stdout, f"no skips: {unlisted.stdout}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
