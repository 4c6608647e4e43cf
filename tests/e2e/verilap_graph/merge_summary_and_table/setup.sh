# The partials of two shards: a read mapped on the first, none on the second.
set -e
"$BIN/verilap_graph" g.json reads1.fa -k 5 -t m -c 1 --partial=shard1.partial --sets-in-run=2 >/dev/null
"$BIN/verilap_graph" g.json reads2.fa -k 5 -t m -c 1 --partial=shard2.partial --first-set=2 --sets-in-run=2 >/dev/null
