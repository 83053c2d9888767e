#!/usr/bin/env bash
# Two viewers share the bundled sample, each in its own process, over a Redis server that
# this command starts on a free loopback port: installs what is missing, builds the viewer
# library and the host program optimised (in build/share), starts the meeting's host
# participant and an attendee, then a presenter that opens the sample, turns to page 3 and
# draws a rectangle on it. Both render the document they show to PNG files; the command
# checks that the attendee's pages equal the presenter's, prints both folders and stops
# the server.
#   bash scripts/share_demo.sh [document.kvf] [output folder]
# PD_SHARE_DEMO_BIN names a folder of programs already built (the tests use their own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
document=${1:-$root/samples/sample.kvf}
if [ -n "${PD_SHARE_DEMO_BIN:-}" ]; then
  bin=$PD_SHARE_DEMO_BIN
  out=${2:-$(mktemp -d)}
else
  "$root/scripts/install-deps.sh"
  build=${PD_SHARE_BUILD_DIR:-$root/build/share}
  CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPD_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${PD_JOBS:-$(nproc)}" --target share_demo >/dev/null
  bin=$build/bin
  out=${2:-$build/pictures}
fi
if [ -e "$out" ] && [ ! -d "$out" ]; then
  echo "share_demo: cannot write the pictures to $out: not a folder" >&2
  exit 1
fi
rm -rf "$out/presenter" "$out/attendee" "$out/presenter.log" "$out/attendee.log"
# The viewers say why when the folder cannot be made or written.
mkdir -p "$out" 2>/dev/null || true
work=$(mktemp -d)
server=
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
redis-server --bind 127.0.0.1 --port "$port" --save '' --appendonly no --logfile "$work/redis.log" &
server=$!
for _ in $(seq 100); do
  redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
  sleep 0.05
done
export PD_ARM_SERVER=127.0.0.1:$port
conference=8
seconds=20

# run <name> <args...>: one program with a registry of its own, its output in $work/<name>.
# Its standard input is a pipe that stays open until the script closes it: that is its
# sign to stop.
run() {
  local name=$1; shift
  mkdir -p "$work/$name.registry"
  # A viewer reads its log setting once, when it loads: its registry names the log first.
  if [ "$name" != meeting ]; then
    local log
    log=$(printf '%s' "$out/$name.log" | sed 's/[\\"]/\\&/g')
    printf '; HKEY_CURRENT_USER\n[Software\\Orvane\\PD]\n"Log File"="%s"\n' "$log" \
      >"$work/$name.registry/HKEY_CURRENT_USER.reg"
  fi
  mkfifo "$work/$name.in"
  PD_REGISTRY_DIR=$work/$name.registry "$bin/share_demo" "$@" <"$work/$name.in" >"$work/$name.out" 2>&1 &
  pids+=($!)
  eval "exec {${name}_in}>\"$work/$name.in\""
}
# wait_for <name> <text>: until the program has printed the text (about 10 s at most).
wait_for() {
  for _ in $(seq 200); do
    grep -q "$2" "$work/$1.out" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "share_demo: $1 never said \"$2\":" >&2
  cat "$work/$1.out" >&2
  return 1
}

run meeting meeting "$conference" "$seconds"
wait_for meeting "meeting registered"
run attendee attendee "$conference" "$out/attendee" "$seconds"
run presenter presenter "$conference" "$document" "$out/presenter" "$seconds"
# A session is ready once the meeting's host and a presenter are in it.
wait_for attendee "attendee ready"
wait_for presenter "presenter ready"
echo go >&"$presenter_in"
status=0
wait "${pids[2]}" || status=$?
# The last messages reach the attendee, which then renders what it shows.
sleep 1
exec {attendee_in}>&-
wait "${pids[1]}" || status=$?
exec {meeting_in}>&-
wait "${pids[0]}" || true
pids=()
cat "$work/presenter.out" "$work/attendee.out"
if [ "$status" -ne 0 ]; then
  echo "share_demo: a viewer failed" >&2
  exit 1
fi

same=1
for picture in "$out"/presenter/page-*.png; do
  name=${picture##*/}
  if ! cmp -s "$picture" "$out/attendee/$name"; then
    echo "differs: $name" >&2
    same=0
  fi
done
presenter_count=$(ls "$out"/presenter/page-*.png | wc -l)
attendee_count=$(ls "$out"/attendee/page-*.png 2>/dev/null | wc -l)
[ "$presenter_count" -eq "$attendee_count" ] || same=0
echo "presenter's pages: $out/presenter"
echo "attendee's pages:  $out/attendee"
if [ "$same" -eq 1 ]; then
  echo "the attendee's $attendee_count pages equal the presenter's"
else
  echo "the attendee's pages differ from the presenter's" >&2
  exit 1
fi
