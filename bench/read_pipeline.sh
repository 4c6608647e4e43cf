#!/usr/bin/env bash
# The read pipeline of both programs against the floor of reading the file:
#   - one gzip FASTQ of 2.4 M 100-letter reads (verilap), the same number of
#     reads of verilap_graph's benchmark graph as a gzip FASTQ of the same
#     shape (the checker's qualities) and as a gzip FASTA (verilap_graph), at
#     -t / -p 1, 4, 8 and the number of cores, beside `igzip -dc` of the same
#     file;
#   - the same reads as plain text beside `cat file > /dev/null` (page cache)
#     and the speed-up over one thread;
#   - two gzip files at the number of cores beside inflating both at once;
#   - the same reads as BGZF (bgzip) at the number of cores beside `igzip -dc`
#     of the gzip file;
#   - peak memory at the number of cores.
# Data (generated once into <build-dir>/read-pipeline-data) by the checker's
# and the graph mapper's generators. RUNS sets the timed runs (default 3).
# The machine's load average is printed before each part.
# Usage: read_pipeline.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
cores=$(nproc)
reads=${PIPELINE_BENCH_READS:-2400000}
data=$build/read-pipeline-data
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$reads" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating two read sets of $reads reads and a graph in $data"
  "$build/checker_data" "$data" 2 "$reads" 2000
  "$build/graph_mapper_data" "$data/graph.json" "$data/graph_reads.fa" "$reads" 160000 "$data/local.json" \
    "$data/same_nodes.json"
  gzip -6 -k "$data/graph_reads.fa"
  bgzip -@ "$cores" -c "$data/graph_reads.fa" >"$data/graph_reads.bgzf.fa.gz"
  gzip -dc "$data/reads_1.fq.gz" >"$data/reads_1.fq"
  bgzip -@ "$cores" -c "$data/reads_1.fq" >"$data/reads_1.bgzf.fq.gz"
  echo "$reads" >"$data/stamp"
fi
# The graph's reads as FASTQ, with the checker's qualities (added to data
# generated before).
if [ ! -s "$data/graph_reads.bgzf.fq.gz" ]; then
  paste <(awk 'NR % 2 == 1 { h = substr($0, 2) } NR % 2 == 0 { print h "\t" $0 }' "$data/graph_reads.fa") \
    <(awk 'NR % 4 == 0' "$data/reads_1.fq") | awk -F'\t' '{ print "@" $1; print $2; print "+"; print $3 }' \
    >"$data/graph_reads.fq"
  gzip -1 -k -f "$data/graph_reads.fq"
  bgzip -@ "$cores" -c "$data/graph_reads.fq" >"$data/graph_reads.bgzf.fq.gz"
fi
cd "$data"

mean() {  # command -> mean seconds over hyperfine runs
  hyperfine --style none --warmup 1 --runs "${RUNS:-3}" --export-csv .timing.csv "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.2f", $2 }' .timing.csv
}
peak_mib() {  # command -> peak resident memory in MiB
  # shellcheck disable=SC2086
  /usr/bin/time -v $1 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

verilap="$build/verilap generic.fa"
checker_out="-o /dev/null -u /dev/null"
graph="$build/verilap_graph graph.json"
graph_out="-t c -o /dev/null"

floor_gz=$(mean "igzip -dc reads_1.fq.gz")
floor_cat=$(mean "cat reads_1.fq")
floor_two=$(mean "bash -c 'igzip -dc reads_1.fq.gz >/dev/null & igzip -dc reads_2.fq.gz >/dev/null; wait'")
floor_graph_gz=$(mean "igzip -dc graph_reads.fa.gz")
floor_graph_cat=$(mean "cat graph_reads.fa")
floor_graph_fq_gz=$(mean "igzip -dc graph_reads.fq.gz")
floor_graph_fq_cat=$(mean "cat graph_reads.fq")
echo "load average: $(load); $cores cores"
echo "igzip -dc: $floor_gz s (checker reads), $floor_graph_fq_gz s (graph reads, FASTQ), $floor_graph_gz s (graph reads, FASTA); both checker files at once: $floor_two s"
echo "cat: $floor_cat s (checker reads), $floor_graph_fq_cat s (graph reads, FASTQ), $floor_graph_cat s (graph reads, FASTA)"

for program in verilap "verilap_graph FASTQ" "verilap_graph FASTA"; do
  if [ "$program" = verilap ]; then
    run=$verilap out=$checker_out flag=-t gz=reads_1.fq.gz plain=reads_1.fq bgzf=reads_1.bgzf.fq.gz
    fgz=$floor_gz fcat=$floor_cat
  elif [ "$program" = "verilap_graph FASTQ" ]; then
    run=$graph out=$graph_out flag=-p gz=graph_reads.fq.gz plain=graph_reads.fq bgzf=graph_reads.bgzf.fq.gz
    fgz=$floor_graph_fq_gz fcat=$floor_graph_fq_cat
  else
    run=$graph out=$graph_out flag=-p gz=graph_reads.fa.gz plain=graph_reads.fa bgzf=graph_reads.bgzf.fa.gz
    fgz=$floor_graph_gz fcat=$floor_graph_cat
  fi
  echo "== $program, load average $(load)"
  printf '%-10s' "threads"
  for t in 1 4 8 "$cores"; do printf '%10s' "$t"; done
  printf '\n'
  for input in gz plain; do
    file=${!input}
    printf '%-10s' "$input"
    for t in 1 4 8 "$cores"; do
      printf '%10s' "$(mean "$run $file $flag $t $out")"
    done
    printf '\n'
  done
  all_gz=$(mean "$run $gz $flag $cores $out")
  all_plain=$(mean "$run $plain $flag $cores $out")
  one_plain=$(mean "$run $plain $flag 1 $out")
  all_bgzf=$(mean "$run $bgzf $flag $cores $out")
  awk -v g="$all_gz" -v f="$fgz" -v p="$all_plain" -v c="$fcat" -v o="$one_plain" -v b="$all_bgzf" -v n="$cores" 'BEGIN {
    printf "gzip at %d threads: %.2f x igzip -dc (target 1.25)\n", n, g / f
    printf "plain at %d threads: %.2f x cat, %.2f x speed-up over one thread (target: 1.25 x cat or %.1f x)\n", n, p / c, o / p, 0.7 * n
    printf "BGZF at %d threads: %.2f s, %.2f x igzip -dc of the gzip file (target 0.5)\n", n, b, b / f }'
  if [ "$program" = verilap ]; then
    two=$(mean "$run reads_1.fq.gz reads_2.fq.gz $flag $cores $out")
    awk -v t="$two" -v f="$floor_two" -v n="$cores" 'BEGIN {
      printf "two gzip files at %d threads: %.2f s, %.2f x inflating both at once (target 1.25)\n", n, t, t / f }'
  fi
  echo "peak MiB at $cores threads: gzip $(peak_mib "$run $gz $flag $cores $out"), plain $(peak_mib "$run $plain $flag $cores $out"), one thread gzip $(peak_mib "$run $gz $flag 1 $out")"
done
