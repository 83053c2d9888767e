#!/usr/bin/env python3
"""Lists the cases a test run skipped and fails on one the list of expected skips lacks.

Usage: report_skips.py <skip log> <expected skips>

The skip log holds a line per skipped case ("<program>\t<Suite.Case>\t<reason>"), written by
the test programs (PD_SKIP_LOG); a case run alone and in its whole program is listed once.
The expected skips are scripts/expected_skips.txt: "<program> <Suite.Case> <kind> <why>".
Exit status 1 when a skip is not expected.
"""
import sys


def read_expected(path):
    expected = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(None, 3)
            if len(fields) < 4 or fields[2] not in ("child", "facility"):
                raise SystemExit(f"{path}:{number}: expected '<program> <Suite.Case> child|facility <why>'")
            expected[(fields[0], fields[1])] = fields[2]
    return expected


def read_skips(path):
    skips = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t", 2)
                if len(fields) == 3:
                    skips.setdefault((fields[0], fields[1]), fields[2])
    except FileNotFoundError:
        pass
    return skips


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    skips = read_skips(sys.argv[1])
    expected = read_expected(sys.argv[2])
    unexpected = [key for key in sorted(skips) if key not in expected]
    children = [key for key in sorted(skips) if expected.get(key) == "child"]
    print(f"skipped cases: {len(skips)}")
    for key in sorted(skips):
        kind = expected.get(key)
        if kind == "child":
            continue
        mark = "expected" if kind else "NOT EXPECTED"
        print(f"  {key[0]} {key[1]}: {skips[key] or '(no reason given)'} [{mark}]")
    if children:
        print(f"  and {len(children)} second processes of two-process tests, which run only inside their parent case")
    if unexpected:
        print(f"{len(unexpected)} skip(s) not in {sys.argv[2]}: a case skips only when something outside "
              "the project is missing")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
