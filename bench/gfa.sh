#!/usr/bin/env bash
# verilap_gfa conversions on a generated graph: a chain of N nodes of 51
# letters (k = 31, nodes overlapping by 30), every link listed from both ends
# as compacted-graph builders write them. Times to-json of the plain and the
# gzip GFA, and to-gfa of the JSON, with peak memory.
# Usage: gfa.sh <build-dir> [N, default 1000000]
set -euo pipefail
build=$(cd "$1" && pwd)
nodes=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((nodes * 21 + 30)) /dev/urandom | tr '\000-\377' '[A*64][C*64][G*64][T*64]' > genome.txt
awk -v n="$nodes" 'BEGIN {
  OFS = "\t"; getline g < "genome.txt"; print "H", "VN:Z:1.0"
  for (i = 0; i < n; i++) print "S", i, substr(g, i * 21 + 1, 51)
  for (i = 0; i + 1 < n; i++) { print "L", i, "+", i + 1, "+", "30M"; print "L", i + 1, "-", i, "-", "30M" }
}' > graph.gfa
gzip -1 -k graph.gfa
echo "graph: $nodes nodes, $((nodes - 1)) edge pairs; GFA $(($(stat -c %s graph.gfa) >> 20)) MiB," \
  "gzip $(($(stat -c %s graph.gfa.gz) >> 20)) MiB"
run() {  # label command...
  local label=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o timing "$@"
    read -r seconds kb < timing
    printf "%-22s %6.2f s  %7.0f MiB peak  %5.2f M nodes/s\n" "$label" "$seconds" "$((kb / 1024))" \
      "$(awk -v n="$nodes" -v s="$seconds" 'BEGIN { print (s > 0 ? n / s / 1e6 : 0) }')"
  else
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    printf "%-22s %6.2f s\n" "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  fi
}
run "to-json (plain GFA)" "$build/verilap_gfa" to-json graph.gfa -o graph.json
run "to-json (gzip GFA)" "$build/verilap_gfa" to-json graph.gfa.gz -o graph2.json
run "to-gfa" "$build/verilap_gfa" to-gfa graph.json -o back.gfa
cmp -s graph.json graph2.json || { echo "plain and gzip conversions differ"; exit 1; }
echo "JSON $(($(stat -c %s graph.json) >> 20)) MiB"
