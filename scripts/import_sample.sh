#!/usr/bin/env bash
# The import job: installs what is missing (LibreOffice among it), builds the viewer library and
# the host program optimised (in build/import), has LibreOffice save the presentation (by default
# samples/presentation.fodp) as .odp and .pptx and a PDF of each twin, imports both twins through
# the viewer's importer, renders every page to a PNG file beside LibreOffice's own picture of that
# twin's slide, and prints where the pictures are, the import times and each page's difference
# figure. The bundled presentation is held to its limits (samples/import_limits.txt) and its
# animated slide is played; a presentation of the user's is held to a limits file only when
# PD_IMPORT_LIMITS names one. Fails when a step fails or a page is over its limit.
#   bash scripts/import_sample.sh [presentation] [output folder]
# PD_IMPORT_BIN names a folder of programs already built (the tests use their own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
presentation=${1:-$root/samples/presentation.fodp}
if [ -n "${PD_IMPORT_BIN:-}" ]; then
  bin=$PD_IMPORT_BIN
  pictures=${2:-$(mktemp -d)}
else
  "$root/scripts/install-deps.sh"
  build=${PD_IMPORT_BUILD_DIR:-$root/build/import}
  CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target import_pages >/dev/null
  bin=$build/bin
  pictures=${2:-$build}
fi
# The host program says why when the folder cannot be made or written.
mkdir -p "$pictures" 2>/dev/null || true
limits=${PD_IMPORT_LIMITS:-}
if [ -z "$limits" ] && [ "$presentation" -ef "$root/samples/presentation.fodp" ]; then
  limits=$root/samples/import_limits.txt
fi
# The presentation program is registered in a registry of the job's own.
registry=$(mktemp -d)
trap 'rm -rf "$registry"' EXIT
status=0
PD_REGISTRY_DIR=$registry "$bin/import_pages" "$presentation" "$pictures" ${limits:+"$limits"} || status=$?
if [ "$status" -eq 0 ]; then
  echo "Pages: $pictures/page-NN.png (from the .odp) beside $pictures/office/ (LibreOffice's own)," \
       "$pictures/pptx/ (from the .pptx) beside $pictures/pptx/office/${limits:+, $pictures/animation/ (the animated slide played)}"
fi
exit $status
