#!/usr/bin/env bash
# Graph mapper benchmark: verilap_graph -t c, one thread, on the compacted de
# Bruijn graph (k = 25) of a 160-kilobase genome with error bubbles and tips
# (about 12,000 nodes, 540 kilobases) and one gzip read set of 1,000,000
# 100-letter reads with 1% substitutions. Reports reads per second (by wall
# clock and by CPU time, as the machine may be shared) beside
# the time `gzip -dc` takes on the same file, and peak memory beside the
# budget 16 B per distinct seed + 8 B per indexed window + 2 B per node
# position per read set + the graph (counted as its file size) + 64 MiB.
# The data is generated once into <build-dir>/graph-mapper-bench-data;
# GRAPH_BENCH_READS changes the number of reads, RUNS the timed runs.
# Usage: graph_mapper.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
verilap_graph=$build/verilap_graph
reads=${GRAPH_BENCH_READS:-1000000}
data=$build/graph-mapper-bench-data
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$reads" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating the graph and $reads reads in $data"
  "$build/graph_mapper_data" "$data/graph.json" "$data/reads.fa" "$reads"
  gzip -6 "$data/reads.fa"
  echo "$reads" >"$data/stamp"
fi
cd "$data"
run="$verilap_graph graph.json reads.fa.gz -t c -o out.json"

mean() {  # command -> mean wall-clock and mean CPU (user + system) seconds over hyperfine runs
  hyperfine --style none --warmup 1 --runs "${RUNS:-3}" --export-csv .timing.csv "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { print $2, $5 + $6 }' .timing.csv
}

# shellcheck disable=SC2086
$run >.stdout
windows=$(awk '/^total seeds in fragments/ { print $5 }' .stdout)
distinct=$(awk '/^total nb diff seeds/ { print $5 }' .stdout)
letters=$(awk -F'"sequence": "' 'NF > 1 { split($2, s, "\""); n += length(s[1]) } END { print n }' graph.json)
graph_bytes=$(stat -c %s graph.json)
mapped=$(tr '\r' '\n' <.stdout | awk '/^done, / { print $2 }')

read -r gzip_time gzip_cpu < <(mean "gzip -dc reads.fa.gz")
read -r time cpu < <(mean "$run")
# shellcheck disable=SC2086
peak=$(/usr/bin/time -v $run 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
load=$(cut -d' ' -f1 /proc/loadavg)
awk -v r="$reads" -v t="$time" -v c="$cpu" -v gz="$gzip_time" -v gzc="$gzip_cpu" -v m="$mapped" -v peak="$peak" \
    -v w="$windows" -v d="$distinct" -v l="$letters" -v g="$graph_bytes" -v load="$load" -v cores="$(nproc)" 'BEGIN {
  budget = 16 * d + 8 * w + 2 * l + g + 64 * 1048576
  printf "graph: %d letters, %d indexed windows, %d distinct seeds; %d reads, %d strands mapped\n", l, w, d, r, m
  printf "machine load average %s on %d cores\n", load, cores
  printf "%10s %10s %12s %10s %10s %14s %10s %10s\n", "reads/s", "run s", "reads/CPU-s", "CPU s", "gzip -dc s",
         "gzip -dc CPU s", "peak MiB", "budget MiB"
  printf "%10.0f %10.2f %12.0f %10.2f %10.2f %14.2f %10.1f %10.1f\n", r / t, t, r / c, c, gz, gzc, peak / 1024,
         budget / 1048576 }'
rm -f .timing.csv .stdout out.json
