#!/usr/bin/env bash
# Runs every fuzz harness for the given number of seconds, starting from a
# copy of its seed corpus. A finding (crash, leak, timeout, sanitizer report)
# prints the harness's log and ends the script with status 1; the input that
# caused it is kept as <build>/<harness>-crash-… for a regression case.
# Usage: run.sh <fuzz-build-dir> <seconds-per-harness>
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for src in "$here"/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  corpus="$here/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  log="$build/$name.log"
  "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/$name-" "$work" >"$log" 2>&1
  status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $status -ne 0 ]; then
    echo "== $name: FINDING (status $status)"
    tail -60 "$log"
    failed=1
  else
    echo "== $name: ${seconds}s, ${execs:-0} executions, ${cov:-cov: ?}, no finding"
  fi
  rm -rf "$work"
done
exit $failed
