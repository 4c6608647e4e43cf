#!/usr/bin/env bash
# A GFA written by a real producer: bcalm builds the compacted de Bruijn graph
# of a small read set (a sequence with a repeat and a variant), its unitigs are
# turned into GFA (every link listed from both ends), and the graph goes
# through to-json, verilap_graph -t coverage, to-gfa and to-json again.
# Skipped when bcalm is not installed.
# Usage: bcalm_test.sh <build-dir>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v bcalm >/dev/null; then
  echo "SKIPPED: bcalm is not installed (Debian package bcalm), no real-producer GFA to test"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
k=21
# A fixed pseudo-random genome of 1500 letters with 300 of them repeated at the
# end; reads of 100 letters every 5; a variant at position 701 read around it.
awk 'BEGIN {
  s = 12345
  for (i = 0; i < 1500; i++) { s = (s * 1103515245 + 12345) % 2147483648; g = g substr("ACGT", int(s / 65536) % 4 + 1, 1) }
  v = substr(g, 1, 700) (substr(g, 701, 1) == "A" ? "C" : "A") substr(g, 702)
  g = g substr(g, 200, 300)
  for (i = 1; i + 99 <= length(g); i += 5) print ">r" n++ "\n" substr(g, i, 100)
  for (i = 600; i + 99 <= 800; i += 5) print ">v" n++ "\n" substr(v, i, 100)
}' > reads.fa
bcalm -in reads.fa -kmer-size $k -abundance-min 1 -out graph -nb-cores 1 > bcalm.log 2>&1 || { cat bcalm.log; exit 1; }
bash "$here/bcalm_to_gfa.sh" $k graph.unitigs.fa > graph.gfa
"$build/verilap_gfa" to-json graph.gfa -o graph.json
links=$(grep -c '^L' graph.gfa)
edges=$(grep -c '"source"' graph.json)
[ "$links" -gt 2 ] && [ "$links" = "$edges" ] || { echo "$links L lines (both directions) but $edges JSON edges"; exit 1; }
"$build/verilap_graph" graph.json reads.fa -t c -k $k -o coverage.json > mapping.log || { cat mapping.log; exit 1; }
"$build/verilap_gfa" to-gfa coverage.json -o coverage.gfa
grep -q "	c1:f:" coverage.gfa && grep -q "	RC:i:" coverage.gfa || { echo "no coverage tags"; exit 1; }
"$build/verilap_gfa" to-json coverage.gfa -o back.json
cmp graph.json back.json
echo "bcalm graph of $(grep -c '^S' graph.gfa) unitigs and $((links / 2)) links converted both ways"
