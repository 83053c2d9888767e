#!/usr/bin/env bash
# Installs what is missing, builds everything with clang, AddressSanitizer and UBSan and
# runs every test (unit tests and fuzz smoke runs) through CTest; beside those tests it builds
# the unit tests optimised with the system compiler (gcc), as users run the code (no
# sanitizers, no fuzz targets), and then runs them too: suite by suite under the sanitizers,
# whole optimised (a crash at exit or state leaking from one suite into the next fails). At the
# end it lists every case skipped and fails on a skip scripts/expected_skips.txt does not hold.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
jobs=${PD_JOBS:-$(nproc)}
build=${PD_TEST_BUILD_DIR:-$root/build/test}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
optimised=${PD_OPT_BUILD_DIR:-$root/build/opt}
# forget_other_compiler <tree> <c++ compiler>: a tree configured with another compiler is
# configured afresh (CMake keeps the compiler of an existing tree).
forget_other_compiler() {
  local cache=$1/CMakeCache.txt current
  [ -f "$cache" ] || return 0
  current=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
  if [ "${current##*/}" != "$2" ]; then
    rm -rf "$cache" "$1/CMakeFiles"
  fi
}
t0=$(date +%s)
forget_other_compiler "$build" clang++
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DPD_SANITIZE=ON -DPD_WERROR=$werror -DPD_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
t1=$(date +%s)
forget_other_compiler "$optimised" g++
CC=gcc CXX=g++ cmake -S "$root" -B "$optimised" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DPD_WERROR=$werror -DPD_BUILD_TESTS=ON -DPD_BUILD_FUZZ=OFF >/dev/null
# The optimised build runs beside the sanitizer tests at the lowest priority: it takes only
# the processor time the tests leave (they wait on servers, the office program and timers),
# so it barely slows them, and the optimised tests start as soon as both are done.
optimised_log=$optimised/build.log
nice -n 19 cmake --build "$optimised" -j "$jobs" >"$optimised_log" 2>&1 &
optimised_pid=$!
trap 'kill "$optimised_pid" 2>/dev/null || true' EXIT
t2=$(date +%s)

# Every case runs in both trees. The sanitizer tree runs each program suite by suite (label
# "case": a suite that passes only after another suite's cases fails there), with fuzz smoke
# runs and the checks of the scripts; leaks are looked for at each suite's exit. The
# optimised tree runs each program whole (label "whole"): state one suite leaves for the
# next, and a crash after the last case (at exit or unload), show only in one process.
status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# Every test program writes the cases it skipped here (cmake/test_main.cpp).
export PD_SKIP_LOG=$build/skipped-cases.txt
rm -f "$PD_SKIP_LOG"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "sanitizer build (clang):"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 -LE whole || status=1
t3=$(date +%s)
optimised_built=0
wait "$optimised_pid" || optimised_built=$?
trap - EXIT
t3b=$(date +%s)
echo "optimised build (gcc):"
if [ "$optimised_built" -ne 0 ]; then
  cat "$optimised_log"
  echo "the optimised build failed"
  status=1
else
  ctest --test-dir "$optimised" -j "$jobs" --output-on-failure --timeout 600 -LE 'whole|case' || status=1
  ctest --test-dir "$optimised" -j "$jobs" --output-on-failure --timeout 900 -L whole || status=1
fi
t4=$(date +%s)
python3 "$root/scripts/report_skips.py" "$PD_SKIP_LOG" "$root/scripts/expected_skips.txt" || status=1
echo "build wall time: $((t1 - t0)) s sanitizer, $((t3b - t3)) s optimised after the sanitizer tests;" \
     "test wall time: $((t3 - t2)) s sanitizer (beside the optimised build), $((t4 - t3b)) s optimised;" \
     "$((t4 - t0)) s in all"
exit $status
