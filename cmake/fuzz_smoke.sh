#!/bin/sh
# Smoke run of one fuzz target: every seed, then a few seconds of mutations.
# New units go to a scratch folder so the seed corpus in the tree stays as it is. The
# mutations start from a fixed seed so that a run can be repeated; campaigns of random
# fuzzing are scripts/fuzz.sh's job.
set -e
target=$1; work=$2; seeds=$3
rm -rf "$work"; mkdir -p "$work"
if "$target" -help=1 >/dev/null 2>&1; then
  exec "$target" "$work" "$seeds" -seed=1 -max_total_time=3 -runs=20000 -rss_limit_mb=2048 -timeout=10
fi
exec "$target" "$seeds"
