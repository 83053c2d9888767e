#!/usr/bin/env bash
# The second main job on the bundled sample recording: installs what is missing, builds the
# player engine, the three replay plug-ins, the stand-ins of the recording modules and the
# replay host optimised, replays samples/replay.rvr as the player framework does and prints
# the chat, question-and-answer and poll transcripts (also written to the output folder).
#   bash scripts/replay_sample.sh [recording.rvr] [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${PD_REPLAY_BUILD_DIR:-$root/build/replay}
recording=${1:-$root/samples/replay.rvr}
outputs=${2:-$build/transcripts}
CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target replay_host >/dev/null
mkdir -p "$outputs"
# Clock texts are local time; the sample's are given in UTC.
TZ=${TZ:-UTC} "$build/bin/replay_host" "$recording" "$outputs"
echo "Transcripts written to $outputs"
