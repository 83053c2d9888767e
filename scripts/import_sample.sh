#!/usr/bin/env bash
# The import job on the bundled presentation: installs what is missing (LibreOffice among it),
# builds the viewer library and the host program optimised, has LibreOffice save
# samples/presentation.fodp as .odp, .pptx and PDF, imports both twins through the viewer's
# importer, renders every page to a PNG file beside LibreOffice's own picture of the slide and
# prints where the pictures are, the import times and each page's difference figure.
#   bash scripts/import_sample.sh [presentation.fodp] [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${PD_IMPORT_BUILD_DIR:-$root/build/import}
presentation=${1:-$root/samples/presentation.fodp}
pictures=${2:-$build}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target import_pages >/dev/null
mkdir -p "$pictures"
# The presentation program is registered in a registry of the job's own.
export PD_REGISTRY_DIR=${PD_REGISTRY_DIR:-$pictures/registry}
mkdir -p "$PD_REGISTRY_DIR"
"$build/bin/import_pages" "$presentation" "$pictures" "$root/samples/import_limits.txt"
echo "Pages written to $pictures (page-NN.png from the .odp, pptx/ from the .pptx, office/ LibreOffice's own)"
