# The partials of two shards, one read set each; the merge's node table is
# that of one run over both (tsv_two_read_sets), read sets named as there.
set -e
"$BIN/verilap_graph" g.json r.fa -k5 -tc --partial=shard1.partial --sets-in-run=2 >/dev/null
"$BIN/verilap_graph" g.json r2.fa -k5 -tc --partial=shard2.partial --first-set=2 --sets-in-run=2 >/dev/null
