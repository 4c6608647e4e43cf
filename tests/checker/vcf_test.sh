#!/usr/bin/env bash
# verilap --vcf read back with bcftools on bubbles built by hand: each bubble
# is two 31-letter paths that differ at the central position (16), each read
# a whole path, so every read covers the central position of its path only.
#   b1  A: 4 reads of path 1        B: 4 reads of path 2   -> 0/0, 1/1, PASS
#   b2  A: 4 of each path           B: 4 of path 1         -> 0/1, 0/0, PASS
#   b3  no read                                            -> ./., not_coherent
#   b4  A and B: 4 reads of path 1                         -> 0/0, not_coherent
# Every file passes bcftools without a warning; the .vcf.gz is read through
# its index; the VCF of a merge of two shards equals that of one run but for
# the command line. The VCF files of the end-to-end cases pass bcftools too.
# Usage: vcf_test.sh <build-dir>; status 77 (skipped) without bcftools.
set -uo pipefail
build=$(cd "$1" && pwd)
e2e=$(cd "$(dirname "$0")/../e2e/verilap" && pwd)
if ! command -v bcftools >/dev/null; then
  echo "SKIPPED: bcftools is not installed (tools/ensure_deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
verilap() { "$build/verilap" "$@" -k 11 -n -o coherent.txt -u uncoherent.txt >run.log 2>&1 || { echo "--- verilap $* failed:"; cat run.log; fail=1; }; }
# bcftools must read the file without a word on standard error.
read_back() {  # file, bcftools arguments...
  local file=$1
  shift
  bcftools "$@" "$file" >out.txt 2>err.txt || { echo "--- bcftools $* $file failed:"; cat err.txt; fail=1; }
  [ -s err.txt ] && { echo "--- bcftools $* $file warned:"; cat err.txt; fail=1; }
  cat out.txt
}
expect() {  # label, expected text, actual text
  [ "$2" = "$3" ] || { echo "--- $1:"; diff <(echo "$2") <(echo "$3"); fail=1; }
}

flank() { printf '%s' "$1" | head -c 15; }
left=(ACGTTGCAAGGCTTA GGATCCATGCAATCG TTGACCGTAGCATGC CAGTTCGGATACCTG)
right=(TCAGGCATTGACCTA ACCTGGTTAGCATCG GCATTACGGATCCAG TGGACTTAGCCATGA)
ref=(A C G T)
alt=(G T A C)
: >bubbles.fa
for i in 0 1 2 3; do
  printf '>b%d|P_1:15_%s/%s|high\nac%s%s%sgt\n>b%d_lower|P_1:15_%s/%s|high\nac%s%s%sgt\n' \
    $((i + 1)) "${ref[i]}" "${alt[i]}" "${left[i]}" "${ref[i]}" "${right[i]}" \
    $((i + 1)) "${ref[i]}" "${alt[i]}" "${left[i]}" "${alt[i]}" "${right[i]}" >>bubbles.fa
done
path() { [ "$2" = 1 ] && echo "${left[$1]}${ref[$1]}${right[$1]}" || echo "${left[$1]}${alt[$1]}${right[$1]}"; }
reads() {  # bubble index, path, copies
  for ((c = 0; c < $3; c++)); do printf '>r\n%s\n' "$(path "$1" "$2")"; done
}
{ reads 0 1 4; reads 1 1 4; reads 1 2 4; reads 3 1 4; } >A.fa
{ reads 0 2 4; reads 1 1 4; reads 3 1 4; } >B.fa

query='%CHROM\t%POS\t%REF\t%ALT\t%FILTER\t%INFO/CO[\t%GT:%AD:%DP:%RC]\n'
two_sets="b1	16	A	G	PASS	1	0/0:4,0:4:1,0	1/1:0,4:4:0,1
b2	16	C	T	PASS	1	0/1:4,4:8:1,1	0/0:4,0:4:1,0
b3	16	G	A	not_coherent	.	./.:0,0:0:0,0	./.:0,0:0:0,0
b4	16	T	C	not_coherent	.	0/0:4,0:4:1,0	0/0:4,0:4:1,0"

# Plain VCF, two read sets.
verilap bubbles.fa A.fa B.fa --vcf two.vcf
read_back two.vcf view >/dev/null
expect "genotypes of two read sets" "$two_sets" "$(read_back two.vcf query -f "$query")"
expect "samples" "A
B" "$(read_back two.vcf query -l)"
# 4 reads, e = 0.01: 0/1 at 40 x 0.30103 - 0.17 = 11.9, the other homozygote at 80 - 0.17.
expect "likelihoods of b1" "0,12,80:12 80,12,0:12" "$(read_back two.vcf query -f '[ %PL:%GQ]\n' | head -1 | cut -c 2-)"
grep -q '^##source=verilap [0-9]' two.vcf || { echo "--- no ##source line"; fail=1; }
grep -q '^##verilap_error_rate=0.01$' two.vcf || { echo "--- no error rate line"; fail=1; }

# One read set, a .vcf.gz read through its CSI index.
verilap bubbles.fa A.fa --vcf one.vcf.gz
[ -s one.vcf.gz.csi ] || { echo "--- no index beside one.vcf.gz"; fail=1; }
expect "one read set through the index" "b2	16	C	T	PASS	1	0/1:4,4:8:1,1" \
  "$(read_back one.vcf.gz view -r b2 -Ou | bcftools query -f "$query")"
# With A alone, path 2 of b1 is read-coherent with no read set.
expect "one read set, all records" "b1	16	A	G	not_coherent	.	0/0:4,0:4:1,0
b2	16	C	T	PASS	1	0/1:4,4:8:1,1
b3	16	G	A	not_coherent	.	./.:0,0:0:0,0
b4	16	T	C	not_coherent	.	0/0:4,0:4:1,0" "$(read_back one.vcf.gz query -f "$query")"

# BCF, and the VCF on standard output in a pipe (the run's text on standard error).
verilap bubbles.fa A.fa B.fa --vcf two.bcf
expect "BCF" "$two_sets" "$(read_back two.bcf query -f "$query")"
"$build/verilap" bubbles.fa A.fa B.fa -k 11 -n -o /dev/null -u /dev/null --vcf - 2>stderr.txt >piped.vcf ||
  { echo "--- --vcf - failed"; cat stderr.txt; fail=1; }
expect "VCF on standard output" "$two_sets" "$(read_back piped.vcf query -f "$query")"
grep -q '^This is verilap' stderr.txt || { echo "--- the run's text did not go to standard error"; fail=1; }

# The merge of two shards gives the VCF of one run; only the command line differs.
"$build/verilap" bubbles.fa A.fa -k 11 -n --partial=s1.part --sets-in-run=2 >shard1.log 2>&1 || { cat shard1.log; fail=1; }
"$build/verilap" bubbles.fa B.fa -k 11 -n --partial=s2.part --first-set=2 --sets-in-run=2 >shard2.log 2>&1 ||
  { cat shard2.log; fail=1; }
"$build/verilap" merge bubbles.fa s1.part s2.part -k 11 -n -o /dev/null -u /dev/null --vcf merged.vcf.gz >merge.log 2>&1 ||
  { cat merge.log; fail=1; }
verilap bubbles.fa A.fa B.fa --vcf one_run.vcf.gz
[ -s merged.vcf.gz.csi ] || { echo "--- no index beside merged.vcf.gz"; fail=1; }
bcftools view -h merged.vcf.gz | grep -q '^##verilapCommand=.*verilap merge bubbles.fa s1.part s2.part' ||
  { echo "--- the merge's command line is not in its header"; fail=1; }
cmp <(gzip -dc one_run.vcf.gz | grep -v '^##verilapCommand=') <(gzip -dc merged.vcf.gz | grep -v '^##verilapCommand=') ||
  { echo "--- the merged VCF differs from the one-run VCF"; fail=1; }

# The VCF files the end-to-end cases expect pass bcftools too.
for f in "$e2e"/*/out/*.vcf "$e2e"/vcf_on_standard_output/stdout; do
  read_back "$f" view >/dev/null
done

[ "$fail" -eq 0 ] && echo "every VCF read back as built"
exit "$fail"
