#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan and runs
# every test (unit tests and fuzz smoke runs) through CTest; then builds the unit tests
# optimised, as users run the code (no sanitizers, no fuzz targets), and runs them too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
jobs=${PD_JOBS:-$(nproc)}
build=${PD_TEST_BUILD_DIR:-$root/build/test}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
optimised=${PD_OPT_BUILD_DIR:-$root/build/opt}
t0=$(date +%s)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DPD_SANITIZE=ON -DPD_WERROR=$werror -DPD_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
CC=clang CXX=clang++ cmake -S "$root" -B "$optimised" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DPD_WERROR=$werror -DPD_BUILD_TESTS=ON -DPD_BUILD_FUZZ=OFF >/dev/null
cmake --build "$optimised" -j "$jobs"
t1=$(date +%s)
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 || status=$?
echo "optimised build:"
ctest --test-dir "$optimised" -j "$jobs" --output-on-failure --timeout 600 || status=$?
t2=$(date +%s)
echo "build wall time: $((t1 - t0)) s; test wall time: $((t2 - t1)) s"
exit $status
