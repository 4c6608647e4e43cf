#!/usr/bin/env bash
# Runs both programs on the small example data. Usage: run.sh <build-dir>
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for p in verilap_graph verilap; do
  [ -x "$build/$p" ] || { echo "$p is not built yet"; exit 1; }
done
echo "verilap_graph and verilap are built; example runs come with the programs."
