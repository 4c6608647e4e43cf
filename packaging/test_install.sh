#!/usr/bin/env bash
# The packaging build, tested as a package builder uses it: packaging/build.sh
# installs into an empty prefix under DESTDIR; then the installed programs run
# from another folder on the installed examples, and their results must equal
# those of the programs of the build tree. Also: nothing lands outside
# DESTDIR/PREFIX, every man page renders, --version of each program works.
# Usage: test_install.sh <build-dir of the tree's release build>
set -uo pipefail
built=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/verilap
root=$work/root
fail=0
problem() { echo "$*"; fail=1; }

DESTDIR=$root PREFIX=$prefix BUILD_DIR=$built/package-build bash "$source_dir/packaging/build.sh" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "packaging/build.sh failed"; exit 1; }
installed=$root$prefix
outside=$(cd "$root" && find . -type f ! -path ".$prefix/*")
[ -z "$outside" ] || problem "installed outside the prefix: $outside"
for f in bin/verilap bin/verilap_graph bin/verilap_gfa share/man/man1/verilap.1 share/man/man1/verilap_graph.1 \
  share/man/man1/verilap_gfa.1 share/verilap/workflow/Snakefile share/verilap/workflow/config.yaml \
  share/verilap/workflow/samples.tsv share/verilap/workflow/graph_samples.tsv \
  share/verilap/examples/verilap/check.fa share/verilap/examples/verilap_graph/graph.json \
  share/verilap/examples/verilap_bubbles/bubbles.fa; do
  [ -f "$installed/$f" ] || problem "not installed: $prefix/$f"
done
for p in verilap verilap_graph verilap_gfa; do
  [ -x "$installed/bin/$p" ] || continue
  "$installed/bin/$p" --version >"$work/version" || problem "$p --version failed"
  "$built/$p" --version | cmp -s - "$work/version" || problem "$p --version differs from the build tree's"
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$installed/share/man/man1/$p.1" >/dev/null 2>"$work/man" && [ ! -s "$work/man" ] ||
      { cat "$work/man"; problem "man -l $p.1 failed"; }
  fi
done

# The examples, from a folder of their own, by both sets of programs.
examples=$installed/share/verilap/examples
run_both() {  # name, then the command with @BIN@ for the program folder
  local name=$1
  shift
  mkdir -p "$work/$name/installed" "$work/$name/built"
  for side in installed built; do
    local bin=$installed/bin
    [ $side = built ] && bin=$built
    (cd "$work/$name/$side" && eval "${*//@BIN@/$bin}") >"$work/$name/$side.out" 2>"$work/$name/$side.err" ||
      problem "$name: the $side programs failed: $(cat "$work/$name/$side.err")"
    sed -i "s|$bin/||g" "$work/$name/$side.err"  # messages that name the program by its path
  done
  diff -r "$work/$name/installed" "$work/$name/built" >/dev/null || problem "$name: result files differ"
  cmp -s "$work/$name/installed.err" "$work/$name/built.err" || problem "$name: standard error differs"
}
run_both checker "@BIN@/verilap $examples/verilap/check.fa $examples/verilap/reads_A.fq $examples/verilap/reads_B.fq.gz" \
  "-k 21 -c 2 -o coherent.txt -u other.txt --tsv results.tsv --summary summary.tsv"
run_both bubbles "@BIN@/verilap $examples/verilap_bubbles/bubbles.fa $examples/verilap_bubbles/reads_1.fq" \
  "$examples/verilap_bubbles/reads_2.fq -k 11 -n -o coherent.txt -u other.txt"
run_both graph "@BIN@/verilap_graph $examples/verilap_graph/graph.json $examples/verilap_graph/reads_1.fa" \
  "$examples/verilap_graph/reads_2.fq -k 11 -t coverage -q | @BIN@/verilap_gfa to-gfa - --sum -o coverage.gfa"
grep -q '^>seq1' "$work/checker/installed/coherent.txt" 2>/dev/null || problem "checker: no coherent seq1"
grep -q '^S' "$work/graph/installed/coverage.gfa" 2>/dev/null || problem "graph: no segment in the GFA"
exit $fail
