#!/usr/bin/env bash
# The second main job: installs what is missing, builds the player engine, the three replay
# plug-ins, the stand-ins of the recording modules and the replay host optimised, replays a
# recording (by default samples/replay.rvr) as the player framework does and prints the chat,
# question-and-answer and poll transcripts, also written to the output folder. A recording the
# engine reports damaged, a play cut off, or a folder that cannot take the transcripts fails
# the job, and no transcript is written then.
#   bash scripts/replay_sample.sh [recording.rvr] [output folder]
# PD_REPLAY_BIN names a folder of programs already built (the tests use their own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
recording=${1:-$root/samples/replay.rvr}
if [ -n "${PD_REPLAY_BIN:-}" ]; then
  bin=$PD_REPLAY_BIN
  outputs=${2:-$(mktemp -d)}
else
  "$root/scripts/install-deps.sh"
  build=${PD_REPLAY_BUILD_DIR:-$root/build/replay}
  outputs=${2:-$build/transcripts}
  CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target replay_host >/dev/null
  bin=$build/bin
fi
# The host program says why when the folder cannot be made or written.
mkdir -p "$outputs" 2>/dev/null || true
# Clock texts are local time; the sample's are given in UTC.
TZ=${TZ:-UTC} "$bin/replay_host" "$recording" "$outputs"
echo "Transcripts written to $outputs"
