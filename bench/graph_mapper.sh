#!/usr/bin/env bash
# Graph mapper benchmark, on the compacted de Bruijn graph (k = 25) of a
# 160-kilobase genome with error bubbles and tips (about 12,000 nodes, 540
# kilobases) and gzip read sets of 100-letter reads with 1% substitutions:
#  1. one thread (-p 1), 1,000,000 reads: reads per second (by wall clock and
#     by CPU time, as the machine may be shared) beside `gzip -dc` on the same
#     file, and peak memory beside the budget (see docs/BENCHMARKS.md);
#  2. the same nodes cut into local graphs of 5 to 50 nodes (over 2,000 of
#     them, each with its inside links), as one -M file and as one graph
#     holding the same nodes and links, on the same 1,000,000 reads, at -p 1;
#  3. 2,000,000 reads at -p 1, 2, 4, 8 and the number of cores, beside
#     `igzip -dc` on the same file: speed-up and peak memory per thread count.
# Budget: 16 B per distinct seed + 8 B per indexed window + 2 B per node
# position per read set + the graph (counted as its file size) + 64 MiB, plus
# 4 MiB per mapping thread and 64 B per graph per 100,000 reads.
# The data is generated once into <build-dir>/graph-mapper-bench-data;
# GRAPH_BENCH_READS changes the number of reads of parts 1 and 2 (part 3 reads
# twice as many), RUNS the timed runs.
# Usage: graph_mapper.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
verilap_graph=$build/verilap_graph
reads=${GRAPH_BENCH_READS:-1000000}
many=$((2 * reads))
cores=$(nproc)
data=$build/graph-mapper-bench-data
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$reads v2" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating the graphs and $many reads in $data"
  "$build/graph_mapper_data" "$data/graph.json" "$data/reads_many.fa" "$many" 160000 "$data/local.json" \
    "$data/same_nodes.json"
  head -n $((2 * reads)) "$data/reads_many.fa" | gzip -6 >"$data/reads.fa.gz"
  gzip -6 "$data/reads_many.fa"
  echo "$reads v2" >"$data/stamp"
fi
cd "$data"

mean() {  # command -> mean wall-clock and mean CPU (user + system) seconds over hyperfine runs
  hyperfine --style none --warmup 1 --runs "${RUNS:-3}" --export-csv .timing.csv "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { print $2, $5 + $6 }' .timing.csv
}
peak_kib() {  # command -> peak resident memory in KiB
  # shellcheck disable=SC2086
  /usr/bin/time -v $1 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
# Sums the "total seeds"/"diff seeds" figures and the mapped strands over the
# graphs of a run's standard output.
figures() {
  tr '\r' '\n' <"$1" | awk '/^total seeds in fragments/ { w += $5 } /^total nb diff seeds/ { d += $5 }
    /^graph [0-9]+\.\.\./ { g++ } /^done, / { m += $2 } END { print w, d, g, m }'
}
budget_mib() {  # windows distinct graph-file threads graphs reads -> MiB
  awk -v w="$1" -v d="$2" -v l="$letters" -v g="$(stat -c %s "$3")" -v t="$4" -v n="$5" -v r="$6" 'BEGIN {
    printf "%.1f", (16 * d + 8 * w + 2 * l + g + 64 * 1048576 + t * 4 * 1048576 + 64 * n * (r / 100000 + 1)) / 1048576 }'
}
letters=$(awk -F'"sequence": "' 'NF > 1 { split($2, s, "\""); n += length(s[1]) } END { print n }' graph.json)
load() { cut -d' ' -f1 /proc/loadavg; }

echo "== 1. one thread, $reads reads"
run="$verilap_graph graph.json reads.fa.gz -t c -p 1 -o out.json"
$run >.stdout
read -r windows distinct _ mapped < <(figures .stdout)
read -r gzip_time gzip_cpu < <(mean "gzip -dc reads.fa.gz")
read -r time cpu < <(mean "$run")
peak=$(peak_kib "$run")
awk -v r="$reads" -v t="$time" -v c="$cpu" -v gz="$gzip_time" -v gzc="$gzip_cpu" -v m="$mapped" -v peak="$peak" \
    -v w="$windows" -v d="$distinct" -v l="$letters" -v load="$(load)" -v cores="$cores" \
    -v budget="$(budget_mib "$windows" "$distinct" graph.json 1 1 "$reads")" 'BEGIN {
  printf "graph: %d letters, %d indexed windows, %d distinct seeds; %d reads, %d strands mapped\n", l, w, d, r, m
  printf "machine load average %s on %d cores\n", load, cores
  printf "%10s %10s %12s %10s %10s %14s %10s %10s\n", "reads/s", "run s", "reads/CPU-s", "CPU s", "gzip -dc s",
         "gzip -dc CPU s", "peak MiB", "budget MiB"
  printf "%10.0f %10.2f %12.0f %10.2f %10.2f %14.2f %10.1f %10.1f\n", r / t, t, r / c, c, gz, gzc, peak / 1024,
         budget }'

echo "== 2. local graphs (-M) against the same nodes as one graph, $reads reads, -p 1"
multi="$verilap_graph local.json reads.fa.gz -M -t c -p 1 -o out.json"
single="$verilap_graph same_nodes.json reads.fa.gz -t c -p 1 -o out.json"
$multi >.stdout
read -r m_windows m_distinct m_graphs m_mapped < <(figures .stdout)
$single >.stdout
read -r s_windows s_distinct _ s_mapped < <(figures .stdout)
read -r m_time m_cpu < <(mean "$multi")
read -r s_time s_cpu < <(mean "$single")
m_peak=$(peak_kib "$multi")
awk -v g="$m_graphs" -v mt="$m_time" -v mc="$m_cpu" -v st="$s_time" -v sc="$s_cpu" -v mm="$m_mapped" -v sm="$s_mapped" \
    -v peak="$m_peak" -v load="$(load)" -v budget="$(budget_mib "$m_windows" "$m_distinct" local.json 1 "$m_graphs" "$reads")" \
    'BEGIN {
  printf "%d local graphs; strands mapped: %d over the local graphs, %d on the one graph; load average %s\n", g, mm, sm, load
  printf "%14s %10s %10s %12s %14s %10s %10s\n", "", "run s", "CPU s", "ratio", "", "peak MiB", "budget MiB"
  printf "%14s %10.2f %10.2f %12s %14s %10s %10s\n", "one graph", st, sc, "", "", "", ""
  printf "%14s %10.2f %10.2f %12.2f %14s %10.1f %10.1f\n", "local graphs", mt, mc, mt / st, "(target 1.5)", peak / 1024,
         budget }'

echo "== 3. threads, $many reads"
read -r igzip_time _ < <(mean "igzip -dc reads_many.fa.gz")
$verilap_graph graph.json reads_many.fa.gz -t c -p 1 -o out.json >.stdout
read -r windows distinct _ _ < <(figures .stdout)
printf "igzip -dc: %.2f s; load average %s on %d cores\n" "$igzip_time" "$(load)" "$cores"
printf "%8s %10s %10s %10s %10s %14s %10s %10s\n" "threads" "run s" "reads/s" "speed-up" "target" "run / igzip" \
  "peak MiB" "budget MiB"
one=
for p in $(printf '%s\n' 1 2 4 8 "$cores" | awk '!seen[$1]++'); do
  run="$verilap_graph graph.json reads_many.fa.gz -t c -p $p -o out.json"
  read -r time _ < <(mean "$run")
  one=${one:-$time}
  peak=$(peak_kib "$run")
  awk -v p="$p" -v t="$time" -v one="$one" -v r="$many" -v gz="$igzip_time" -v peak="$peak" \
      -v budget="$(budget_mib "$windows" "$distinct" graph.json "$p" 1 "$many")" 'BEGIN {
    printf "%8d %10.2f %10.0f %10.2f %10.2f %14.2f %10.1f %10.1f\n", p, t, r / t, one / t, 0.7 * p, t / gz, peak / 1024,
           budget }'
done
rm -f .timing.csv .stdout out.json
