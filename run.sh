#!/usr/bin/env bash
# Installs what is missing, builds an optimised engine and runs the demo game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
cd build/dist
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./tolvex -script demo/main.lua "$@"
else
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are unset): running the demo on a virtual X display (xvfb-run); nothing will be visible." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" ./tolvex -script demo/main.lua "$@"
fi
