#!/usr/bin/env bash
# F10 in a real X window connects the script debugger once: a second F10
# while connected makes no second connection.
#   f10_under_xvfb.sh DIST_DIR
set -euo pipefail
dist="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
fixtures="$here/fixtures"
home=$(mktemp -d /tmp/tolvex-test-f10-XXXXXX)
trap 'rm -rf "$home"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
profile="$home/Documents/My Games/TOLVEX Engine 4.1.2"
mkdir -p "$profile"
sed "s/port=\"61407\"/port=\"$port\"/" "$dist/game.xml" > "$profile/game.xml"
# The debugger: counts the connections it is offered within the run.
cat > "$home/listen.py" <<PY
import os, socket, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", $port))
server.listen(4)
server.settimeout(1.0)
peers = []
end = time.time() + 20
while time.time() < end:
    try:
        peer, _ = server.accept()
        peers.append(peer)
    except socket.timeout:
        pass
    if os.path.exists("$home/done"):
        break
print(len(peers))
PY
cat > "$home/session.sh" <<SESSION
python3 "$home/listen.py" > "$home/connections.txt" &
listener=\$!
cd "$dist"
HOME="$home" TOLVEX_HEADLESS=1 TOLVEX_ANSWER=no IDLE_FRAMES=2000 SDL_VIDEODRIVER=x11 ./tolvex -script "$fixtures/idle.lua" > "$home/out.txt" 2>&1 &
engine=\$!
"$here/focus_engine_window.sh"
xdotool key F10
for i in \$(seq 1 50); do grep -q "Remote Debugger: connected" "$home/out.txt" && break; sleep 0.2; done
xdotool key F10
sleep 1
echo done > "$home/done"
wait \$listener
kill -TERM \$engine
wait \$engine
SESSION
chmod +x "$home/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$home/session.sh"
connected=$(grep -c "Remote Debugger: connected (127.0.0.1:$port)" "$home/out.txt" || true)
offered=$(cat "$home/connections.txt")
echo "connected lines: $connected, connections: $offered"
[ "$connected" = 1 ] && [ "$offered" = 1 ] || { cat "$home/out.txt" | tail -20; exit 1; }
