#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a while each, several at a time, and
# prints a table: executions, coverage of the harness alone (an empty input), after the
# seeds and at the end, the corpus grown, and what was found.
#
#   bash scripts/fuzz.sh [-t seconds-per-target] [-j parallel-jobs] [-r] [target ...]
#
# -r prints the table of the last run again without fuzzing.
# Uses the test command's build (build/test, configured and built here when missing).
# Findings (crash-*, leak-*, timeout-*, oom-*) land in build/fuzz/<target>/findings/, or under
# PD_FUZZ_OUT when set, so that a campaign's corpora and findings can live outside the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=300
jobs=4
report_only=0
while getopts "t:j:r" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    r) report_only=1 ;;
    *) echo "usage: $0 [-t seconds] [-j jobs] [-r] [target ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=${PD_TEST_BUILD_DIR:-$root/build/test}
out=${PD_FUZZ_OUT:-$root/build/fuzz}

if [ "$report_only" -eq 0 ] && [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
    -DPD_SANITIZE=ON -DPD_BUILD_TESTS=ON >/dev/null
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$root" && find . -path ./build -prune -o -path '*/fuzz/*_fuzz.cpp' -print |
                         sed 's|.*/||; s|\.cpp$||' | sort -u)
fi
[ "$report_only" -eq 0 ] && cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

# run_one <target>: fuzzes one target; its logs, corpus and findings stay in $out/<target>.
run_one() {
  local target=$1 dir=$out/$1 source seeds
  source=$(cd "$root" && find . -path ./build -prune -o -path "*/fuzz/$target.cpp" -print | head -n 1)
  seeds=$root/${source%/*}/${target%_fuzz}_seeds
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/empty"
  local binary=$build/bin/$target
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  "$binary" -runs=0 "$dir/empty" >"$dir/harness.log" 2>&1 || true
  local status=0
  # libFuzzer writes its own logs and default findings into the folder it runs in.
  cd "$dir"
  "$binary" "$dir/corpus" "$seeds" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" >"$dir/fuzz.log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}
# figures <target>: executions, coverage (harness, seeds, end), corpus grown, findings.
figures() {
  local target=$1 dir=$out/$1 harness initial final executions corpus findings status
  if [ ! -f "$dir/status" ]; then
    echo "$target - - - - - not-run"
    return
  fi
  harness=$(grep -o 'INITED cov: [0-9]*' "$dir/harness.log" | grep -o '[0-9]*$' || true)
  initial=$(grep -o 'INITED cov: [0-9]*' "$dir/fuzz.log" | grep -o '[0-9]*$' || true)
  final=$(grep -o ' cov: [0-9]*' "$dir/fuzz.log" | tail -n 1 | grep -o '[0-9]*$' || true)
  executions=$(grep -o 'number_of_executed_units: [0-9]*' "$dir/fuzz.log" | grep -o '[0-9]*$' || true)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  findings=$(find "$dir/findings" -type f | wc -l)
  status=$(cat "$dir/status" 2>/dev/null || echo 0)
  [ "$status" -ne 0 ] && [ "$findings" -eq 0 ] && findings="exit $status"
  echo "$target ${executions:-?} ${harness:-?} ${initial:-?} ${final:-?} $corpus $findings"
}
export -f run_one
export root build out seconds

if [ "$report_only" -eq 1 ]; then
  ran=0
  for target in "${targets[@]}"; do
    [ -f "$out/$target/status" ] && ran=1
  done
  if [ "$ran" -eq 0 ]; then
    echo "fuzz.sh: no earlier run to report in $out: run it without -r first" >&2
    exit 1
  fi
fi

if [ "$report_only" -eq 0 ]; then
  echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time" >&2
  printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
fi

status=0
printf '%-24s %12s %8s %8s %8s %8s  %s\n' target executions harness seeds end corpus findings
for target in "${targets[@]}"; do
  read -r name executions harness initial final corpus findings < <(figures "$target")
  printf '%-24s %12s %8s %8s %8s %8s  %s\n' "$name" "$executions" "$harness" "$initial" "$final" "$corpus" \
    "$findings"
  [ "$findings" != 0 ] && [ "$findings" != not-run ] && status=1
done
echo "coverage: edges reached by an empty input (harness), after the seeds, and at the end" >&2
exit $status
