#!/usr/bin/env bash
# Big-reference benchmark: the fixed cost of both programs on a reference a
# user would have, beside minimap2 on the same sequences.
#
# Data (generated once into <build-dir>/big-reference-data): 1,000,000
# 100-letter reads of a random 5 Mb genome with 0.3 % substitutions (both
# strands), and the compacted de Bruijn graph bcalm builds from them with
# k = 31 and abundance 1, so that the errors stay as tips and bubbles (about
# 650,000 unitigs, 31 Mb), as GFA then graph JSON.
#   - fixed cost: verilap_graph (coverage mode) and verilap on the unitigs with
#     one read, at one thread and at all cores, beside `minimap2 -d`;
#   - the index builder alone (bench/index_build_time.cpp), with and without the
#     graph's window flags, and the graph mapper's loader alone
#     (bench/graph_load_time.cpp);
#   - the 1 M-read graph run beside `minimap2 -ax sr -t 1`.
# Wall-clock means over hyperfine runs (RUNS, default 3; the 1 M-read runs
# once) and peak memory by /usr/bin/time. Needs bcalm and minimap2 (Debian packages); skipped
# without them. SCALE=10 generates a genome and a read set ten times larger (in
# big-reference-data-x10) and measures the fixed costs alone, to see how they
# grow with the graph.
# Usage: [SCALE=n] big_reference.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in bcalm minimap2 hyperfine; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
scale=${SCALE:-1}
data=$build/big-reference-data
[ "$scale" = 1 ] || data=$data-x$scale
cores=$(nproc)
if [ "$(cat "$data/stamp" 2>/dev/null)" != 1 ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating $((1000000 * scale)) reads and their bcalm graph in $data"
  "$build/big_reference_data" "$data/reads.fq" $((1000000 * scale)) $((5000000 * scale)) 3
  (cd "$data" && bcalm -in reads.fq -kmer-size 31 -abundance-min 1 -out g -nb-cores "$cores" >bcalm.log 2>&1)
  bash "$here/../tests/gfa/bcalm_to_gfa.sh" 31 "$data/g.unitigs.fa" >"$data/g.gfa"
  "$build/verilap_gfa" to-json "$data/g.gfa" -o "$data/g.json"
  rm "$data/g.gfa"
  head -4 "$data/reads.fq" >"$data/one_read.fq"
  echo 1 >"$data/stamp"
fi
cd "$data"

mean() {  # command -> mean wall-clock seconds over hyperfine runs
  hyperfine --style none --warmup 1 --runs "${RUNS:-3}" --export-csv .timing.csv "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.2f", $2 }' .timing.csv
}
peak_mib() {  # command -> maximum resident set size in MiB
  # shellcheck disable=SC2086
  /usr/bin/time -v env $1 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'
}
row() {  # label command
  printf '%-44s %10s %10s\n' "$1" "$(mean "$2")" "$(peak_mib "$2")"
}
once() {  # label command: one run, wall clock and peak memory of that run
  # shellcheck disable=SC2086
  /usr/bin/time -f '%e %M' env $2 2>&1 >/dev/null | tail -1 | awk -v l="$1" '{ printf "%-44s %10.2f %10.0f\n", l, $1, $2 / 1024 }'
}

sequences=$(grep -c '^>' g.unitigs.fa)
letters=$(grep -v '^>' g.unitigs.fa | tr -d '\n' | wc -c)
printf 'reference: %d unitigs, %d letters (k = 31); load average %s on %d cores\n' "$sequences" "$letters" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$cores"
minimap2 -t 1 -d mm.idx g.unitigs.fa >/dev/null 2>&1
printf '%-44s %10s %10s\n' run "seconds" "peak MiB"
row "minimap2 -d, 1 thread" "minimap2 -t 1 -d mm.idx g.unitigs.fa"
row "minimap2 -d, $cores threads" "minimap2 -t $cores -d mm.idx g.unitigs.fa"
row "verilap_graph, one read, 1 thread" "$build/verilap_graph g.json one_read.fq -t c -k 31 -p 1 -o /dev/null"
row "verilap_graph, one read, $cores threads" "$build/verilap_graph g.json one_read.fq -t c -k 31 -p $cores -o /dev/null"
# The memory bound of the graph mapper (docs/BENCHMARKS.md, verilap_graph)
# against the peak of one-read runs: loading holds the graph text, its
# records and the graph (G) built from them; then the graph, its counters (C)
# and the index, at its build peak or whole with the threads' working state
# and the mappers' view of the graph.
edges=$(grep -c '"source"' g.json)
figures=$("$build/verilap_graph" g.json one_read.fq -t c -k 31 -p 1 -o /dev/null 2>/dev/null | grep 'total')
windows=$(echo "$figures" | awk '/seeds in fragments/ { print $5 }')
distinct=$(echo "$figures" | awk '/nb diff seeds/ { print $5 }')
file_bytes=$(stat -c %s g.json)
for t in 1 "$cores"; do
  awk -v N="$sequences" -v P="$letters" -v E="$edges" -v W="$windows" -v S="$distinct" -v F="$file_bytes" -v T="$t" \
    -v peak="$(peak_mib "$build/verilap_graph g.json one_read.fq -t c -k 31 -p $t -o /dev/null")" 'BEGIN {
      G = 100 * N + P + 32 * E; C = P + E
      load = F + G + 16 * N + 24 * E; build = G + C + 16 * W + 17 * S + 1.5 * P
      mapping = G + C + 21.5 * S + 8 * W + 0.5 * P + 8 * N + 96 * N + 56 * E + T * 12 * 2^20
      bound = load; if (build > bound) bound = build; if (mapping > bound) bound = mapping
      bound = bound / 2^20 + 64
      printf "memory bound at %2d threads: %.0f MiB (load %.0f, index build %.0f, mapping %.0f), peak %d MiB: %s\n",
        T, bound, load / 2^20, build / 2^20, mapping / 2^20, peak, peak <= bound ? "met" : "NOT MET"
    }'
done
[ "$scale" = 1 ] || { rm -f .timing.csv; exit 0; }
row "verilap, one read, 1 thread" "$build/verilap g.unitigs.fa one_read.fq -k 31 -t 1 -o /dev/null -u /dev/null"
row "verilap, one read, $cores threads" "$build/verilap g.unitigs.fa one_read.fq -k 31 -t $cores -o /dev/null -u /dev/null"
for t in 1 "$cores"; do
  for what in "" flags; do "$build/index_build_time" g.unitigs.fa 31 "$t" $what; done
done
"$build/graph_load_time" g.json >/dev/null
once "minimap2 -ax sr, 1 M reads, 1 thread" "minimap2 -t 1 -ax sr mm.idx reads.fq"
once "verilap_graph, 1 M reads, 1 thread" "$build/verilap_graph g.json reads.fq -t c -k 31 -p 1 -o /dev/null"
once "verilap_graph, 1 M reads, $cores threads" "$build/verilap_graph g.json reads.fq -t c -k 31 -p $cores -o /dev/null"
rm -f .timing.csv
