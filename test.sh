#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVEX_SANITIZE=ON -DTOLVEX_BUILD_TESTS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
# Tests that need a display start their own; give them a virtual one.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export TOLVEX_HEADLESS=1
export ALSOFT_DRIVERS=null
# Every test runs once: a test that fails, fails.
ctest --output-on-failure -j"$(nproc)" --timeout 600
