#!/usr/bin/env bash
# MultiQC on the summaries of the example runs: its data folder must hold the
# verilap and verilap_graph sections with one row per read set. Two checker
# runs on the same read files (-c 2 and -c 8) make one report: each summary
# gives sections of its own, with its own run's figures. Skipped (status 77)
# when multiqc is not installed.
# Usage: multiqc_report.sh <bin-dir> <examples-dir>
set -uo pipefail
command -v multiqc >/dev/null || { echo "multiqc is not installed: skipped"; exit 77; }
bin=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Summaries named as given, relative to the report's folder.
cd "$work" && mkdir runs || exit 1
for c in 2 8; do
  "$bin/verilap" "$examples/verilap/check.fa" "$examples/verilap/reads_A.fq" "$examples/verilap/reads_B.fq.gz" -k 21 \
    -c $c -o /dev/null -u /dev/null --summary "runs/c$c.tsv" >/dev/null || exit 1
done
"$bin/verilap_graph" "$examples/verilap_graph/graph.json" "$examples/verilap_graph/reads_1.fa" \
  "$examples/verilap_graph/reads_2.fq" -k 11 -t coverage -q --names=first,second --summary graph_summary.tsv \
  >/dev/null 2>&1 || exit 1
multiqc --quiet --no-ansi --cl-config "no_version_check: true" "$work" -o "$work/report" >"$work/multiqc.log" 2>&1 || { cat "$work/multiqc.log"; exit 1; }
data=$work/report/multiqc_data
fail=0
check() {  # file, then lines it must hold
  local file=$data/$1
  shift
  [ -f "$file" ] || { echo "MultiQC wrote no $(basename "$file")"; ls "$data"; fail=1; return; }
  for line in "$@"; do
    grep -qxF "$line" "$file" || { echo "$(basename "$file") lacks: $line"; cat "$file"; fail=1; }
  done
}
tab=$'\t'
head="Sample${tab}reads_read${tab}reads_accepted${tab}events${tab}events_coherent"
check multiqc_verilap_runs_c2_read_sets_plot.txt "$head" "reads_A${tab}91${tab}48${tab}3${tab}2" \
  "reads_B${tab}41${tab}24${tab}3${tab}1"
check multiqc_verilap_runs_c8_read_sets_plot.txt "$head" "reads_A${tab}91${tab}48${tab}3${tab}0" \
  "reads_B${tab}41${tab}24${tab}3${tab}0"
check multiqc_verilap_runs_c2_reads_plot.txt
check multiqc_verilap_runs_c8_reads_plot.txt
check multiqc_verilap_graph_graph_summary_read_sets_plot.txt
check multiqc_verilap_graph_graph_summary_reads_plot.txt
for name in first second; do
  grep -q "^$name$tab" "$data/multiqc_verilap_graph_graph_summary_read_sets_plot.txt" ||
    { echo "the graph table lacks the read set $name"; fail=1; }
done
# Each run's section in the report, under its own title.
for title in "verilap runs/c2" "verilap runs/c8" "verilap_graph graph_summary"; do
  grep -qF "$title" "$work/report/multiqc_report.html" || { echo "the report lacks the section $title"; fail=1; }
done
[ -f "$work/report/multiqc_report.html" ] || { echo "no report"; fail=1; }
exit $fail
