#!/usr/bin/env bash
# verilap_graph -q piped into verilap_gfa to-gfa -: the GFA must be the one
# made from the graph file that -o writes, and both programs must succeed.
# Usage: quiet_pipe_to_gfa.sh <bin-dir> <case-dir with g.json r.fa r2.fa>
set -uo pipefail
bin=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data"
"$bin/verilap_graph" g.json r.fa r2.fa -k5 -tc -q 2>"$work/progress" | "$bin/verilap_gfa" to-gfa - >"$work/piped.gfa"
status=("${PIPESTATUS[@]}")
[ "${status[0]}" = 0 ] && [ "${status[1]}" = 0 ] || { echo "exit statuses ${status[*]}"; cat "$work/progress"; exit 1; }
"$bin/verilap_graph" g.json r.fa r2.fa -k5 -tc -o "$work/graph.json" >/dev/null || exit 1
"$bin/verilap_gfa" to-gfa "$work/graph.json" -o "$work/file.gfa" || exit 1
cmp "$work/piped.gfa" "$work/file.gfa" || { diff "$work/piped.gfa" "$work/file.gfa" | head; exit 1; }
grep -q '^S' "$work/piped.gfa" || { echo "no segment in the GFA"; exit 1; }
grep -q 'Mapping the reads' "$work/progress" || { echo "the progress text went missing"; exit 1; }
