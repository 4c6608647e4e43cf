#!/usr/bin/env bash
# Threads that cannot be started (here, for want of address space): both
# programs run on the threads they could start, with a warning, and give the
# results of a run with few threads. Skipped (77) where the programs cannot
# run in so little address space at all (sanitizer builds).
# Usage: threads_that_cannot_start.sh <bin-dir> <tests/e2e dir>
set -uo pipefail
bin=$(cd "$1" && pwd)
cases=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit=3000000  # KiB: a few hundred thread stacks
# One malloc arena: each thread's own would reserve 64 MiB of the address space.
limited() { (ulimit -v "$limit" && MALLOC_ARENA_MAX=1 "$@"); }
limited "$bin/verilap" --version >/dev/null 2>&1 || exit 77
fail=0
expect_warning() {
  grep -q 'threads could not be started' "$1" || { echo "no warning in $1:"; cat "$1"; fail=1; }
}

cd "$cases/verilap/results_generic_quality_files"
args=(check.fa reads1.fq reads2.fastq -k 11 -c 2)
"$bin/verilap" "${args[@]}" -t 2 -o "$work/co2" -u "$work/un2" >/dev/null 2>&1 || { echo "verilap -t 2 failed"; fail=1; }
limited "$bin/verilap" "${args[@]}" -t 3000 -o "$work/co" -u "$work/un" >/dev/null 2>"$work/err" ||
  { echo "verilap -t 3000 failed"; cat "$work/err"; fail=1; }
expect_warning "$work/err"
cmp -s "$work/co" "$work/co2" && cmp -s "$work/un" "$work/un2" || { echo "verilap results differ"; fail=1; }

cd "$cases/verilap_graph/coverage_two_read_sets"
args=(g.json r.fa r2.fa -k 5 -t c)
"$bin/verilap_graph" "${args[@]}" -p 2 -o "$work/g2.json" >/dev/null 2>&1 || { echo "verilap_graph -p 2 failed"; fail=1; }
limited "$bin/verilap_graph" "${args[@]}" -p 3000 -o "$work/g.json" >/dev/null 2>"$work/err" ||
  { echo "verilap_graph -p 3000 failed"; cat "$work/err"; fail=1; }
expect_warning "$work/err"
cmp -s "$work/g.json" "$work/g2.json" || { echo "verilap_graph results differ"; fail=1; }
exit $fail
