# The partials of two shards, one read set each (FASTQ, and gzip FASTQ).
set -e
"$BIN/verilap" check.fa reads_A.fq -k 21 -c 2 --names=X --partial=shard1.partial --sets-in-run=2 >/dev/null
"$BIN/verilap" check.fa reads_B.fq.gz -k 21 -c 2 --names=X --partial=shard2.partial --first-set=2 --sets-in-run=2 >/dev/null
