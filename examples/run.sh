#!/usr/bin/env bash
# Runs both programs on the small example data. Pictures (when Bandage and
# Chromium are installed) go to <build-dir>/pictures/: nothing in the source
# tree is written. Usage: run.sh <build-dir>
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
pictures=$(mkdir -p "$build/pictures" && cd "$build/pictures" && pwd)
for p in verilap_graph verilap; do
  [ -x "$build/$p" ] || { echo "$p is not built yet"; exit 1; }
done


echo "== verilap_graph: coverage of the graph in examples/verilap_graph/graph.json by two read sets (FASTA, FASTQ)"
verilap_graph=$(cd "$build" && pwd)/verilap_graph
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage) || exit 1
echo

echo "== verilap: the sequences of examples/verilap/check.fa against two read sets (FASTQ, one gzip-compressed)"
verilap=$(cd "$build" && pwd)/verilap
(cd "$here/verilap" && "$verilap" check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2) || exit 1
echo

echo "== verilap_gfa: the example graph's coverage (both read sets summed) as GFA, drawn by Bandage when installed"
verilap_gfa=$(cd "$build" && pwd)/verilap_gfa
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage \
  -o "$scratch/coverage.json" >/dev/null) || exit 1
"$verilap_gfa" to-gfa "$scratch/coverage.json" --sum -o "$scratch/coverage.gfa" || exit 1
cat "$scratch/coverage.gfa"
if command -v Bandage >/dev/null; then
  mkdir -m 700 "$scratch/xdg"
  XDG_RUNTIME_DIR="$scratch/xdg" QT_QPA_PLATFORM=offscreen Bandage image "$scratch/coverage.gfa" \
    "$pictures/coverage.png" --colour depth --names --depth --linear --height 400 --fontsize 40 --toutline 3 --nodewidth 8 || exit 1
  echo "drawn to $build/pictures/coverage.png"
else
  echo "Bandage is not installed (Debian package bandage): no picture drawn"
fi

echo
echo "== Tables: the runs above again, and SNP bubbles (examples/verilap_bubbles), with their results and"
echo "   summaries as tables, and a MultiQC report of them"
run=$scratch/run
mkdir "$run"
(cd "$here/verilap" && "$verilap" check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2 -o "$run/coherent.txt" \
  -u "$run/uncoherent.txt" --tsv "$run/verilap_results.tsv" --summary "$run/verilap_summary.tsv" >/dev/null) || exit 1
(cd "$here/verilap_bubbles" && "$verilap" bubbles.fa reads_1.fq reads_2.fq -k 11 -n -o /dev/null \
  --tsv "$run/bubbles_results.tsv" --summary "$run/bubbles_summary.tsv" >/dev/null) || exit 1
(cd "$here/verilap_graph" && "$verilap_graph" graph.json reads_1.fa reads_2.fq -k 11 -t coverage -q \
  --summary "$run/verilap_graph_summary.tsv" 2>/dev/null | "$verilap_gfa" to-gfa - --sum >"$run/coverage.gfa") || exit 1
for table in verilap_results.tsv verilap_summary.tsv bubbles_results.tsv bubbles_summary.tsv \
  verilap_graph_summary.tsv; do
  echo "-- $table"
  cat "$run/$table"
done
if ! command -v multiqc >/dev/null; then
  echo "MultiQC is not installed (Debian package multiqc): no report made"
  exit 0
fi
multiqc --quiet --no-ansi --flat --cl-config "no_version_check: true" --title "verilap example" \
  --filename multiqc_report.html "$run" -o "$scratch/multiqc" \
  || exit 1
echo "MultiQC report made from: $(ls "$run" | grep _mqc | tr '\n' ' ')"
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "Chromium is not installed (Debian package chromium): the report is not drawn"
  exit 0
fi
# Chromium refuses to start as root unless its sandbox is off.
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
"$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/chromium" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1280,3400 --virtual-time-budget=20000 --run-all-compositor-stages-before-draw \
  --screenshot="$scratch/multiqc.png" "file://$scratch/multiqc/multiqc_report.html" >/dev/null 2>&1
[ -s "$scratch/multiqc.png" ] || { echo "Chromium drew no picture of the report"; exit 1; }
mv "$scratch/multiqc.png" "$pictures/multiqc.png"
echo "drawn to $build/pictures/multiqc.png"
