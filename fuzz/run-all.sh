#!/usr/bin/env bash
# Long campaigns of every fuzz target, one after another: each stops after a
# million executions or MINUTES (default 10), whichever comes first.
# Prints one summary line per target: executions, seconds, findings.
set -uo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
for file in fuzz/targets/*.cpp; do
  target=$(basename "$file" .cpp)
  start=$(date +%s)
  out=$(fuzz/run.sh "$target" "$minutes" 1000000 2>&1)
  status=$?
  runs=$(echo "$out" | grep -o 'stat::number_of_executed_units: [0-9]*' | grep -o '[0-9]*$' | tail -1)
  found=$(echo "$out" | grep -o 'findings: [0-9]*' | grep -o '[0-9]*$')
  echo "$target: ${runs:-?} executions in $(( $(date +%s) - start )) s, findings ${found:-?}, status $status"
done
