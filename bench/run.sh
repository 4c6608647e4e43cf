#!/usr/bin/env bash
# Runs every benchmark: the core micro-benchmarks, then each bench/*.sh.
# Usage: run.sh <build-dir>   (the Makefile's `make bench` builds it first)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
echo "== core micro-benchmarks"
"$build/core_bench"
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build"
done
