#!/usr/bin/env bash
# The demo's frame times with the script debugger attached (line hook on,
# the log forwarded to a debugger that reads everything) against the same
# demo without it, ROUNDS interleaved runs each (default 3):
#   bench/frame/debugger_frames.sh BUILD_DIR [ROUNDS]
# Offscreen unless a display is set. Never called by the test scripts.
set -euo pipefail
build="$(cd "$1" && pwd)"
rounds="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
tools="$(cd "$here/../../tools/tolvex-debug" && pwd)"
dist="$build/dist"
home=$(mktemp -d /tmp/tolvex-debugger-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" TOLVEX_HEADLESS=1
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
profile="$home/Documents/My Games/TOLVEX Engine 4.1.2"
mkdir -p "$profile"

# A debugger that lets the game run on at its first stop and reads all.
cat > "$home/peer.py" <<PY
import sys
sys.path.insert(0, "$tools")
from tolvexdebug import protocol as p
server = p.Connection.listen("127.0.0.1", $port)
sock, _ = server.accept()
c = p.Connection(sock)
read = 0
while True:
    m = c.receive(timeout=600)
    if m is None:
        break
    if m["id"] == p.BREAK:
        c.send(p.simple(p.CONTINUE))
    read += 1
print("debugger read", read, "messages")
PY

run() {
  (cd "$dist" && HOME="$home" TOLVEX_ANSWER=no ./tolvex -script "$here/demo_frames.lua" > "$home/out.txt" 2>&1)
  grep "frame bench: [0-9]* frames" "$home/out.txt" | sed "s/.*median \([0-9.]*\).*/\1/"
}
for i in $(seq 1 "$rounds"); do
  sed "s/port=\"61407\" connectAtStart=\"false\"/port=\"$port\" connectAtStart=\"false\"/" "$dist/game.xml" > "$profile/game.xml"
  plain=$(run)
  sed "s/port=\"61407\" connectAtStart=\"false\"/port=\"$port\" connectAtStart=\"true\"/" "$dist/game.xml" > "$profile/game.xml"
  python3 "$home/peer.py" > "$home/peer.txt" &
  peer=$!
  sleep 0.5
  attached=$(run)
  wait $peer || true
  echo "round $i: median frame ms without debugger $plain, with debugger attached $attached ($(cat "$home/peer.txt"))"
done
