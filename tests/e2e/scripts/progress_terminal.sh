#!/usr/bin/env bash
# The progress lines as a terminal shows them, run under `script` (a
# pseudo-terminal): verilap's mapping line on standard error, nothing glued
# to an open progress line, and -s of verilap_graph. Reads per second vary
# from run to run: they are written R before the transcripts are compared.
# Usage: progress_terminal.sh <bin-dir> <source-dir>
set -uo pipefail
bin=$(cd "$1" && pwd)
e2e=$(cd "$2/tests/e2e" && pwd)
examples=$(cd "$2/examples" && pwd)
command -v script >/dev/null || { echo "script (util-linux) is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Runs the command line $2 in folder $1 on a terminal; the transcript, with
# the rates written R, goes to standard output.
on_terminal() {
  (cd "$1" && script -qec "$2" /dev/null </dev/null) | sed -E 's/[0-9]+ reads\/s/R reads\/s/g'
}

expect() {  # label expected actual
  if [ "$2" != "$3" ]; then
    echo "--- $1: expected"; printf '%s' "$2" | cat -A; echo "--- got"; printf '%s' "$3" | cat -A
    fail=1
  fi
}

cp -r "$examples/verilap/." "$work/checker"
cmd="check.fa reads_A.fq reads_B.fq.gz -k 21 -c 2 -t 1"
cd "$work/checker"
# On a terminal: one line, shown at the first batch, rewritten in place and
# ended before the results.
got=$(on_terminal . "$bin/verilap $cmd -o /dev/null -u /dev/null" | grep -a 'mapping:')
expect "verilap mapping line on a terminal" \
  $'\rmapping: 91 reads, R reads/s (C1 91, C2 0)\rmapping: 132 reads, R reads/s (C1 91, C2 41)\r' "$got"
# Not a terminal: nothing unless --progress, then one line at the end.
"$bin/verilap" $cmd -o /dev/null -u /dev/null -s >/dev/null 2>"$work/err" || fail=1
expect "verilap without a terminal" "" "$(cat "$work/err")"
"$bin/verilap" $cmd -o /dev/null -u /dev/null -s --progress >/dev/null 2>"$work/err" || fail=1
expect "verilap --progress into a file" "mapping: 132 reads, R reads/s (C1 91, C2 41)" \
  "$(sed -E 's/[0-9]+ reads\/s/R reads\/s/' "$work/err")"

# A damaged read file: the message starts a line of its own.
cp -r "$e2e/verilap/reads_truncated_gzip/." "$work/damaged"
(cd "$work/damaged" && bash setup.sh)
got=$(on_terminal "$work/damaged" "$bin/verilap check.fa reads.fa.gz -k 11" | tail -n 2)
expect "verilap error after its progress line" \
  $'\rmapping: 2469 reads, R reads/s (C1 2469)\r\nerror while reading reads.fa.gz: truncated gzip data, exit\r' "$got"
cp -r "$e2e/verilap_graph/reads_truncated_gzip/." "$work/graph_damaged"
(cd "$work/graph_damaged" && bash setup.sh)
got=$(on_terminal "$work/graph_damaged" "$bin/verilap_graph g.json reads.fa.gz -t c -k 7" | tail -n 1)
expect "verilap_graph error after its progress line" $'error reading file reads.fa.gz: truncated gzip data\r' "$got"

# A read file without reads: the warning is not written over the progress line.
cp -r "$e2e/verilap_graph/silent/." "$work/graph"
got=$(on_terminal "$work/graph" "$bin/verilap_graph graph.json reads_1.fa empty.fq -k 11 -t c -o out.json" |
  grep -a -A2 'Mapping the reads')
expect "verilap_graph warning after its progress line" "Mapping the reads... "$'\r\n\r 0 read mapped among 0 read tested\r 12 reads mapped among 12 reads tested\r 12 reads mapped among 12 reads tested\r\r\nread file empty.fq holds no read\r' "$got"
# The link check's message after "graph 0... checked...".
got=$(on_terminal "$work/graph" "$bin/verilap_graph graph.json reads_1.fa -t c -o out.json" | grep -a -A1 'checked\.\.\.')
expect "verilap_graph link check on a terminal" $'graph 0... checked...\r\nTwo nodes linked with k-1-mers \r' "$got"
# -s: the warning alone.
got=$(on_terminal "$work/graph" "$bin/verilap_graph graph.json reads_1.fa empty.fq -k 11 -t c -s -o out.json")
expect "verilap_graph -s on a terminal" $'read file empty.fq holds no read\r' "$got"
exit $fail
