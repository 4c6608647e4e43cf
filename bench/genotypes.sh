#!/usr/bin/env bash
# Genotype check of verilap --vcf and the node table of verilap_graph --tsv
# on generated data (not a timing):
#   - two strains, each carrying one allele of every bubble, about 200x each,
#     and a read set mixing them (genotype_data): the calls of each bubble in
#     each read set (expected 0/0 in A, 1/1 in B, 0/1 in the mix), the bubbles
#     that neither strain carries (expected not PASS), and bcftools reading the
#     VCF, BGZF (through its index) and BCF files without a warning;
#   - a phage-sized graph (48,502 letters, as lambda) mapped by two read sets
#     (graph_mapper_data): the node table has one row per node and read set,
#     and its average_coverage is the graph JSON's avg_coverage of the same
#     node and read set.
# GENOTYPE_BUBBLES, GENOTYPE_DEPTH change the sizes.
# Usage: genotypes.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
bubbles=${GENOTYPE_BUBBLES:-1000}
depth=${GENOTYPE_DEPTH:-200}
absent=$((bubbles / 10))
data=$build/genotype-bench-data
stamp="$bubbles $depth"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating $bubbles bubbles, $absent absent ones, three read sets at ${depth}x in $data"
  "$build/genotype_data" "$data" "$bubbles" "$absent" "$depth"
  "$build/graph_mapper_data" "$data/graph.json" "$data/graph_reads.fa" 20000 48502
  head -n 20000 "$data/graph_reads.fa" >"$data/graph_reads_1.fa"
  tail -n 20000 "$data/graph_reads.fa" >"$data/graph_reads_2.fa"
  echo "$stamp" >"$data/stamp"
fi
cd "$data"
echo "load average before the runs: $(cut -d' ' -f1 /proc/loadavg)"

/usr/bin/time -f "verilap -n, three read sets: %e s, %M KiB" "$build/verilap" bubbles.fa A.fq.gz B.fq.gz AB.fq.gz \
  -n -o /dev/null -u /dev/null --vcf calls.vcf.gz >run.log
"$build/verilap" bubbles.fa A.fq.gz B.fq.gz AB.fq.gz -n -o /dev/null -u /dev/null --vcf calls.bcf >/dev/null
"$build/verilap" bubbles.fa A.fq.gz B.fq.gz AB.fq.gz -n -o /dev/null -u /dev/null --vcf calls.vcf >/dev/null
for f in calls.vcf.gz calls.bcf calls.vcf; do
  bcftools view "$f" >/dev/null 2>warnings.txt
  [ -s warnings.txt ] && { echo "bcftools warned on $f:"; cat warnings.txt; }
  echo "bcftools view $f: $(bcftools view -H "$f" | wc -l) records"
done
echo "bcftools view -r bubble_7 calls.vcf.gz (through the index): $(bcftools view -H -r bubble_7 calls.vcf.gz | cut -f 1)"
bcftools query -f '%CHROM\t%FILTER[\t%GT]\n' calls.vcf.gz | awk -F'\t' -v n="$bubbles" -v m="$absent" '
  /^bubble_/ { a += $3 == "0/0"; b += $4 == "1/1"; ab += $5 == "0/1"; pass += $2 == "PASS" }
  /^absent_/ { np += $2 != "PASS" }
  END {
    printf "true bubbles: 0/0 in A %d/%d, 1/1 in B %d/%d, 0/1 in the mix %d/%d, PASS %d/%d\n", a, n, b, n, ab, n, pass, n
    printf "absent bubbles not PASS: %d/%d\n", np, m
  }'
bcftools query -f '%CHROM[\t%GT:%AD]\n' calls.vcf.gz | awk -F'\t' '/^bubble_/ && ($2 !~ /^0\/0/ || $3 !~ /^1\/1/ || $4 !~ /^0\/1/)' |
  head -5 | sed 's/^/  miscalled: /'

# At 200x, sequencing errors alone give an absent allele a few reads: -c 3
# asks for more than they give.
"$build/verilap" bubbles.fa A.fq.gz B.fq.gz AB.fq.gz -n -c 3 -o /dev/null -u /dev/null --vcf calls_c3.vcf.gz >/dev/null
bcftools query -f '%CHROM\t%FILTER[\t%GT]\n' calls_c3.vcf.gz | awk -F'\t' -v n="$bubbles" -v m="$absent" '
  /^bubble_/ { ok += $2 == "PASS" && $3 == "0/0" && $4 == "1/1" && $5 == "0/1" }
  /^absent_/ { np += $2 != "PASS" }
  END { printf "with -c 3: true bubbles PASS and called 0/0, 1/1, 0/1 %d/%d; absent bubbles not PASS %d/%d\n", ok, n, np, m }'

"$build/verilap_graph" graph.json graph_reads_1.fa graph_reads_2.fa -t c -o graph_out.json --tsv nodes.tsv >graph.log
nodes=$(grep -c '"sequence"' graph_out.json)
rows=$(($(wc -l <nodes.tsv) - 1))
echo "node table: $rows rows for $nodes nodes and 2 read sets"
# avg_coverage of every node and read set, in graph order, from the JSON.
awk '/"edges"/ { exit } /"id": "n/ { match($0, /"id": "n[0-9]+"/); id = substr($0, RSTART + 7, RLENGTH - 8) }
  /avg_coverage/ { print id "\t" $2 }' graph_out.json >json_averages.txt
tail -n +2 nodes.tsv | cut -f 2,6 >table_averages.txt
if cmp -s json_averages.txt table_averages.txt; then
  echo "average_coverage equals the graph JSON's for all $rows rows"
else
  echo "average_coverage differs from the graph JSON:"
  diff json_averages.txt table_averages.txt | head -5
fi
