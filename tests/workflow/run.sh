#!/usr/bin/env bash
# Runs the Snakemake workflow with the local executor on the example data of
# both programs, two jobs of one read set each and the merge, and compares
# its results with those of one run over both read sets.
# Usage: run.sh <build-dir> <source-dir>; status 77 (skipped) without snakemake.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if ! command -v snakemake >/dev/null; then
  echo "SKIPPED: snakemake is not installed (tools/ensure_deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache HOME=$work
fail=0

same() {  # expected actual label
  cmp -s "$1" "$2" || { echo "--- $3 differs from the one-machine run:"; diff <(cat -A "$1") <(cat -A "$2") | head -20; fail=1; }
}

# Runs the workflow in folder $1 with the config lines that follow.
workflow() {
  local dir=$1
  shift
  mkdir -p "$dir"
  printf '%s\n' "bin_dir: $build" "results: $dir/results" "$@" >"$dir/config.yaml"
  (cd "$dir" && snakemake --snakefile "$src/workflow/Snakefile" --configfile "$dir/config.yaml" --cores 2 -q \
     >"$dir/snakemake.log" 2>&1) || { echo "--- snakemake failed in $dir:"; tail -30 "$dir/snakemake.log"; fail=1; }
}

# The checker: two FASTQ read sets, one gzip-compressed, with the mapping file.
ex=$src/examples/verilap
printf 'A\t%s\nB\t%s\n' "$ex/reads_A.fq" "$ex/reads_B.fq.gz" >"$work/checker.tsv"
workflow "$work/checker" "program: verilap" "input: $ex/check.fa" "samples: $work/checker.tsv" \
  "sets_per_job: 1" "settings: '-k 21 -c 2'" "threads_per_job: 2" "mapping_file: true" "tsv: true" "summary: true"
[ -f "$work/checker/results/partials/job_1.part" ] || { echo "--- the checker workflow did not run two jobs"; fail=1; }
"$build/verilap" "$ex/check.fa" "$ex/reads_A.fq" "$ex/reads_B.fq.gz" -k 21 -c 2 -o "$work/one.co" -u "$work/one.un" \
  -m "$work/one.map" >"$work/one.log" || fail=1
same "$work/one.co" "$work/checker/results/coherent.txt" "coherent results"
same "$work/one.un" "$work/checker/results/uncoherent.txt" "non-coherent results"
same "$work/one.map" "$work/checker/results/mapped_reads.tsv" "mapping file"
sed -n '/^Among/,$p' "$work/one.log" >"$work/one.summary"
sed -n '/^Among/,$p' "$work/checker/results/merge.log" >"$work/merged.summary"
same "$work/one.summary" "$work/merged.summary" "summary"
# The tables of the merge: those of one run writing the same paths, the read
# sets named after the sample sheet.
tables="table.tsv summary.tsv summary_verilap_mqc.yaml summary_verilap_reads_mqc.yaml"
r=$work/checker/results
mkdir "$work/merged_tables"
for t in $tables; do mv "$r/$t" "$work/merged_tables/$t" || fail=1; done
"$build/verilap" "$ex/check.fa" "$ex/reads_A.fq" "$ex/reads_B.fq.gz" -k 21 -c 2 --names=A,B --tsv "$r/table.tsv" \
  --summary "$r/summary.tsv" -o /dev/null -u /dev/null >/dev/null || fail=1
for t in $tables; do same "$r/$t" "$work/merged_tables/$t" "checker $t"; done
grep -q "^1	A	" "$r/summary.tsv" || { echo "--- the summary does not name read set 1 A"; fail=1; }

# SNP bubbles with their VCF (vcf: true): the same records and samples (named
# after the sample sheet) as one run, only the command line in the header
# differs.
ex=$src/examples/verilap_bubbles
printf 'one\t%s\ntwo\t%s\n' "$ex/reads_1.fq" "$ex/reads_2.fq" >"$work/bubbles.tsv"
workflow "$work/bubbles" "program: verilap" "input: $ex/bubbles.fa" "samples: $work/bubbles.tsv" \
  "sets_per_job: 1" "settings: '-k 11 -n'" "vcf: true"
"$build/verilap" "$ex/bubbles.fa" "$ex/reads_1.fq" "$ex/reads_2.fq" -k 11 -n -o /dev/null -u /dev/null \
  --names=one,two --vcf "$work/one.vcf.gz" >"$work/one_bubbles.log" || fail=1
[ -s "$work/bubbles/results/bubbles.vcf.gz.csi" ] || { echo "--- the bubble workflow wrote no VCF index"; fail=1; }
gzip -dc "$work/one.vcf.gz" | grep -v '^##verilapCommand=' >"$work/one.vcf"
gzip -dc "$work/bubbles/results/bubbles.vcf.gz" | grep -v '^##verilapCommand=' >"$work/merged.vcf"
same "$work/one.vcf" "$work/merged.vcf" "VCF"

# The graph mapper in modify mode: a FASTA and a FASTQ read set.
ex=$src/examples/verilap_graph
printf '# name\tfile\nr1\t%s\nr2\t%s\n' "$ex/reads_1.fa" "$ex/reads_2.fq" >"$work/graph.tsv"
workflow "$work/graph" "program: verilap_graph" "input: $ex/graph.json" "samples: $work/graph.tsv" \
  "sets_per_job: 1" "settings: '-k 11 -t modify -c 2'" "summary: true"
[ -f "$work/graph/results/partials/job_1.part" ] || { echo "--- the graph workflow did not run two jobs"; fail=1; }
"$build/verilap_graph" "$ex/graph.json" "$ex/reads_1.fa" "$ex/reads_2.fq" -k 11 -t modify -c 2 \
  -o "$work/one.json" >"$work/one_graph.log" || fail=1
same "$work/one.json" "$work/graph/results/graph.json" "result graph"
grep -o 'done, [0-9].*' "$work/one_graph.log" >"$work/one.figures"
grep -o 'done, [0-9].*' "$work/graph/results/merge.log" >"$work/merged.figures"
same "$work/one.figures" "$work/merged.figures" "graph figures"
tables="summary.tsv summary_verilap_graph_mqc.yaml summary_verilap_graph_reads_mqc.yaml"
r=$work/graph/results
mkdir "$work/merged_graph_tables"
for t in $tables; do mv "$r/$t" "$work/merged_graph_tables/$t" || fail=1; done
"$build/verilap_graph" "$ex/graph.json" "$ex/reads_1.fa" "$ex/reads_2.fq" -k 11 -t modify -c 2 --names=r1,r2 \
  --summary "$r/summary.tsv" -q >/dev/null 2>&1 || fail=1
for t in $tables; do same "$r/$t" "$work/merged_graph_tables/$t" "graph $t"; done

# A change of settings runs the jobs again: -c 2 above, -c 5 now, in the same
# folder, and the result follows (a run left as it was would keep -c 2).
workflow "$work/graph" "program: verilap_graph" "input: $ex/graph.json" "samples: $work/graph.tsv" \
  "sets_per_job: 1" "settings: '-k 11 -t modify -c 5'"
"$build/verilap_graph" "$ex/graph.json" "$ex/reads_1.fa" "$ex/reads_2.fq" -k 11 -t modify -c 5 \
  -o "$work/one_c5.json" >/dev/null || fail=1
cmp -s "$work/one.json" "$work/one_c5.json" && { echo "--- -c 2 and -c 5 give the same graph: no test"; fail=1; }
same "$work/one_c5.json" "$work/graph/results/graph.json" "result graph after the change of -c"

[ "$fail" -eq 0 ] && echo "workflow results equal the one-machine results"
exit "$fail"
