#!/usr/bin/env bash
# Runs both programs on the small example data. Usage: run.sh <build-dir>
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for p in verilap_graph verilap; do
  [ -x "$build/$p" ] || { echo "$p is not built yet"; exit 1; }
done


echo "== verilap_graph: coverage of the graph in examples/verilap_graph/graph.json by two read sets (FASTA, FASTQ)"
verilap_graph=$(cd "$build" && pwd)/verilap_graph
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage) || exit 1
echo

echo "== verilap: the sequences of examples/verilap/check.fa against two read sets (FASTQ, one gzip-compressed)"
verilap=$(cd "$build" && pwd)/verilap
(cd "$here/verilap" && "$verilap" check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2) || exit 1
echo

echo "== verilap_gfa: the example graph's coverage (both read sets summed) as GFA, drawn by Bandage when installed"
verilap_gfa=$(cd "$build" && pwd)/verilap_gfa
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage \
  -o "$scratch/coverage.json" >/dev/null) || exit 1
"$verilap_gfa" to-gfa "$scratch/coverage.json" --sum -o "$scratch/coverage.gfa" || exit 1
cat "$scratch/coverage.gfa"
if command -v Bandage >/dev/null; then
  mkdir -m 700 "$scratch/xdg"
  XDG_RUNTIME_DIR="$scratch/xdg" QT_QPA_PLATFORM=offscreen Bandage image "$scratch/coverage.gfa" \
    "$here/coverage.png" --colour depth --names --depth --linear --height 400 --fontsize 40 --toutline 3 --nodewidth 8 || exit 1
  echo "drawn to examples/coverage.png"
else
  echo "Bandage is not installed (Debian package bandage): no picture drawn"
fi
