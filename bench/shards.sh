#!/usr/bin/env bash
# Split runs: what a shard run and the merge cost beside one run over all the
# read sets, for both programs, with the size of the partial files. The
# merged results are compared with those of the one run.
#   - verilap: 2000 single sequences of a random 2 Mb genome, 4 read sets of
#     SHARD_BENCH_READS (default 250,000) 100-letter FASTQ reads;
#   - verilap_graph: the graph of a random 160 kb genome (modify mode), 4 read
#     sets of SHARD_BENCH_READS / 4 reads.
# The one run uses 4 threads; each shard maps one read set on one thread. Load average before the runs is printed.
# Usage: shards.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
reads=${SHARD_BENCH_READS:-250000}
data=$build/shards-bench-data
stamp="1 $reads"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$data" && mkdir -p "$data"
  "$build/checker_data" "$data" 4 "$reads" 2000 >/dev/null
  "$build/graph_mapper_data" "$data/graph.json" "$data/graph_reads.fa" "$reads" >/dev/null 2>&1
  awk -v d="$data" '/^>/ { n++ } { print > (d "/graph_reads_" (int((n - 1) / 2) % 4 + 1) ".fa") }' \
    "$data/graph_reads.fa"
  echo "$stamp" >"$data/stamp"
fi
cd "$data"

seconds() {  # command... -> wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
peak_mib() {  # command... -> maximum resident set size in MiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}

printf 'load average before the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %12s %16s %12s %14s %14s %10s\n' program "one run s" "slowest shard s" "merge s" "merge peak MiB" \
  "partial bytes" results

sets="reads_1.fq.gz reads_2.fq.gz reads_3.fq.gz reads_4.fq.gz"
# shellcheck disable=SC2086
one=$(seconds "$build/verilap" generic.fa $sets -t 4 -o one.co -u one.un)
slowest=0
for s in 1 2 3 4; do
  t=$(seconds "$build/verilap" generic.fa "reads_$s.fq.gz" -t 1 --partial="p$s.part" --first-set="$s" --sets-in-run=4)
  slowest=$(awk -v a="$slowest" -v b="$t" 'BEGIN { print (b > a ? b : a) }')
done
merge=$(seconds "$build/verilap" merge generic.fa p1.part p2.part p3.part p4.part -o m.co -u m.un)
peak=$(peak_mib "$build/verilap" merge generic.fa p1.part p2.part p3.part p4.part -o m.co -u m.un)
same=$(cmp -s one.co m.co && cmp -s one.un m.un && echo equal || echo DIFFER)
printf '%-14s %12s %16s %12s %14s %14s %10s\n' verilap "$one" "$slowest" "$merge" "$peak" "$(stat -c %s p1.part)" "$same"

gsets="graph_reads_1.fa graph_reads_2.fa graph_reads_3.fa graph_reads_4.fa"
# shellcheck disable=SC2086
one=$(seconds "$build/verilap_graph" graph.json $gsets -t modify -p 4 -o one.json)
slowest=0
for s in 1 2 3 4; do
  t=$(seconds "$build/verilap_graph" graph.json "graph_reads_$s.fa" -t modify -p 1 --partial="g$s.part" --first-set="$s" \
    --sets-in-run=4)
  slowest=$(awk -v a="$slowest" -v b="$t" 'BEGIN { print (b > a ? b : a) }')
done
merge=$(seconds "$build/verilap_graph" merge graph.json g1.part g2.part g3.part g4.part -t modify -o m.json)
peak=$(peak_mib "$build/verilap_graph" merge graph.json g1.part g2.part g3.part g4.part -t modify -o m.json)
same=$(cmp -s one.json m.json && echo equal || echo DIFFER)
printf '%-14s %12s %16s %12s %14s %14s %10s\n' verilap_graph "$one" "$slowest" "$merge" "$peak" "$(stat -c %s g1.part)" \
  "$same"
