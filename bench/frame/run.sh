#!/usr/bin/env bash
# Frame benchmark of the real engine on the demo (Release build):
#   bench/frame/run.sh BUILD_DIR [ROUNDS]
# 1. start to first presented frame (the "first frame presented" line; the
#    teardown is not counted), warm shader cache, against a bare SDL + GL
#    program, ROUNDS interleaved runs each (default 7), and the cold start;
# 2. 500 frames of the demo: wall-clock frame times, peak resident memory,
#    then again with 50 swaying skinned characters;
# 3. with SOAK=1, 20,000 frames: resident memory growth after warm-up.
# Offscreen unless a display is set. Never called by the test scripts.
set -euo pipefail
build="$(cd "$1" && pwd)"
rounds="${2:-7}"
here="$(cd "$(dirname "$0")" && pwd)"
dist="$build/dist"
home=$(mktemp -d /tmp/tolvex-frame-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" TOLVEX_HEADLESS=1

ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Milliseconds from starting the command to its "first frame presented"
# line (teardown is not counted); the command then runs to its end.
until_presented() {
  local start; start=$(ms)
  local elapsed=""
  while IFS= read -r line; do
    if [ -z "$elapsed" ] && [ "$line" = "first frame presented" ]; then elapsed=$(( $(ms) - start )); fi
  done < <("$@" 2>&1)
  echo "${elapsed:-0}"
}
engine() { (cd "$dist" && HOME="$1" ./tolvex -script "$2" > "$home/out.txt" 2>&1); }
engine_out() { cd "$dist" && HOME="$1" ./tolvex -script "$2"; }
stats() { sort -n | awk '{a[NR]=$1} END {printf "min %d median %d max %d", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

engine "$home" "$here/first_frame.lua"   # fills the profile and its shader cache
: > "$home/bare.txt"; : > "$home/warm.txt"; : > "$home/cold.txt"
for i in $(seq 1 "$rounds"); do
  until_presented "$build/bench/frame/bench_bare_start" >> "$home/bare.txt"
  until_presented engine_out "$home" "$here/first_frame.lua" >> "$home/warm.txt"
done
for i in 1 2 3; do
  cold=$(mktemp -d "$home/cold-XXXXXX")
  until_presented engine_out "$cold" "$here/first_frame.lua" >> "$home/cold.txt"
done
echo "start to first frame, bare SDL + GL: $(stats < "$home/bare.txt") ms"
echo "start to first frame, engine, warm cache: $(stats < "$home/warm.txt") ms"
echo "start to first frame, engine, cold cache: $(stats < "$home/cold.txt") ms"
awk -v w="$(median < "$home/warm.txt")" -v b="$(median < "$home/bare.txt")" \
  'BEGIN { printf "first-frame ratio (warm / bare, medians): %.2f\n", w / b }'

engine "$home" "$here/demo_frames.lua"; grep "frame bench" "$home/out.txt"
# The same with 50 animated, skinned characters (the demo's reeds).
(cd "$dist" && HOME="$home" REEDS=50 ./tolvex -script "$here/demo_frames.lua" > "$home/out.txt" 2>&1)
echo "with 50 skinned reeds:"; grep "frame bench" "$home/out.txt"
if [ "${SOAK:-0}" = 1 ]; then
  (cd "$dist" && HOME="$home" FRAMES=20000 WARMUP=2000 ./tolvex -script "$here/demo_frames.lua" > "$home/out.txt" 2>&1)
  echo "soak:"; grep "frame bench" "$home/out.txt"
fi
