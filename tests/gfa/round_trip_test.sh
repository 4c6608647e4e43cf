#!/usr/bin/env bash
# Round trip through the graph mapper: a GFA with links of all four
# orientations goes to JSON, through verilap_graph -t coverage with two read
# sets, back to GFA (coverage tags of both read sets) and to JSON again, which
# must give the first JSON byte for byte (same nodes, ids, sequences, edges).
# Usage: round_trip_test.sh <build-dir>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/verilap_gfa" to-json "$here/round_trip.gfa" -o graph.json --names names.tsv
printf '>a\nACGGTCATGGA\n>b\nACGGTCATGGA\n' > set1.fa
printf '>c\nCTAACGGTCATCC\n' > set2.fa
"$build/verilap_graph" graph.json set1.fa set2.fa -t c -k 5 -o coverage.json > mapping.log || { cat mapping.log; exit 1; }
"$build/verilap_gfa" to-gfa coverage.json --sum -o coverage.gfa
for tag in DP:f: c1:f: c2:f: RC:i:; do
  grep -q "	$tag" coverage.gfa || { echo "coverage.gfa has no $tag tag"; cat coverage.gfa; exit 1; }
done
[ "$(grep -c '^S' coverage.gfa)" = 5 ] && [ "$(grep -c '^L' coverage.gfa)" = 4 ] || { cat coverage.gfa; exit 1; }
"$build/verilap_gfa" to-json coverage.gfa -o back.json
cmp graph.json back.json || { diff graph.json back.json; exit 1; }
