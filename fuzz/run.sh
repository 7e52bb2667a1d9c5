#!/usr/bin/env bash
# A fuzz campaign: fuzz/run.sh TARGET [MINUTES] [RUNS]
# Stops after MINUTES (default 10) or RUNS executions, whichever comes
# first (RUNS default: no limit). Builds the target as a libFuzzer program with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/), runs it for MINUTES over its
# seed corpus (new inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/findings/TARGET/) and prints the executions and what it found.
# Targets: the names of fuzz/targets/*.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: fuzz/run.sh TARGET [MINUTES]"; ls fuzz/targets | sed 's/\.cpp$//'; exit 2
fi
target="$1"
minutes="${2:-10}"
runs="${3:--1}"
[ -f "fuzz/targets/$target.cpp" ] || { echo "no fuzz target '$target'"; exit 2; }
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVEX_SANITIZE=ON -DTOLVEX_FUZZ=ON -DTOLVEX_BUILD_TESTS=OFF > /dev/null
cmake --build build-fuzz --target "fuzz_$target"
work="build-fuzz/corpus/$target"
findings="build-fuzz/findings/$target/"
rm -rf "$findings"
mkdir -p "$work" "$findings"
log="build-fuzz/fuzz_$target.log"
set +e
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" "build-fuzz/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -runs="$runs" \
  -print_final_stats=1 -artifact_prefix="$findings" -rss_limit_mb=4096 -timeout=30 \
  "$work" "fuzz/corpus/$target" > "$log" 2>&1
status=$?
set -e
grep -E "stat::number_of_executed_units|stat::peak_rss_mb|ERROR|SUMMARY" "$log" || true
echo "findings: $(ls "$findings" | wc -l) (in $findings), exit status $status, log $log"
exit $status
