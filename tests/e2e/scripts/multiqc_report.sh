#!/usr/bin/env bash
# MultiQC on the summaries of the example runs: its data folder must hold the
# verilap and verilap_graph sections with one row per read set. Skipped
# (status 77) when multiqc is not installed.
# Usage: multiqc_report.sh <bin-dir> <examples-dir>
set -uo pipefail
command -v multiqc >/dev/null || { echo "multiqc is not installed: skipped"; exit 77; }
bin=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$examples/verilap" && "$bin/verilap" check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2 -o /dev/null -u /dev/null \
  --summary "$work/verilap_summary.tsv" >/dev/null) || exit 1
(cd "$examples/verilap_graph" && "$bin/verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage -q \
  --summary "$work/graph_summary.tsv" >/dev/null 2>&1) || exit 1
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
check multiqc_verilap_read_sets_plot.txt "Sample${tab}reads_read${tab}reads_accepted${tab}events${tab}events_coherent" \
  "C1 reads_A${tab}91${tab}48${tab}3${tab}2" "C2 reads_B${tab}41${tab}24${tab}3${tab}1"
check multiqc_verilap_reads_plot.txt
check multiqc_verilap_graph_read_sets_plot.txt
check multiqc_verilap_graph_reads_plot.txt
[ -f "$work/report/multiqc_report.html" ] || { echo "no report"; fail=1; }
exit $fail
