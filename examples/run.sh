#!/usr/bin/env bash
# Runs both programs on the small example data. Usage: run.sh <build-dir>
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for p in verilap_graph verilap; do
  [ -x "$build/$p" ] || { echo "$p is not built yet"; exit 1; }
done
echo "verilap_graph and verilap are built; example runs come with the programs."

echo "== verilap_graph: coverage of the graph in examples/verilap_graph/graph.json by two read sets (FASTA, FASTQ)"
verilap_graph=$(cd "$build" && pwd)/verilap_graph
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage) || exit 1
echo

echo "== verilap: the sequences of examples/verilap/check.fa against two read sets (FASTQ, one gzip-compressed)"
verilap=$(cd "$build" && pwd)/verilap
(cd "$here/verilap" && "$verilap" check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2) || exit 1
