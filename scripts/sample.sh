#!/usr/bin/env bash
# The main job: installs what is missing, builds the viewer library and its host program
# optimised, and renders every page of a document (by default samples/sample.kvf) to a PNG
# file through the viewer's page renderer, printing where the pictures are. A document the
# viewer refuses (damaged, cut short) or a folder that cannot take the pictures fails the job.
#   bash scripts/sample.sh [document.kvf] [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${PD_SAMPLE_BUILD_DIR:-$root/build/sample}
document=${1:-$root/samples/sample.kvf}
pictures=${2:-$build/pictures}
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target render_pages >/dev/null
# The host program says why when the folder cannot be made or written.
mkdir -p "$pictures" 2>/dev/null || true
"$build/bin/render_pages" "$document" "$pictures"
