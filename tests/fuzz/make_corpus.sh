#!/usr/bin/env bash
# Rebuilds the seed corpora of the harnesses from the end-to-end inputs
# (tests/e2e/*/*/), with the selector byte each harness reads first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
e2e="$here/../e2e"
corpus="$here/corpus"
n=0
put() {  # put <harness> <prefix-bytes> <file>
  local dir="$corpus/$1"
  mkdir -p "$dir"
  n=$((n + 1))
  local tag=${2//\\x/}
  { printf "$2"; cat "$3"; } >"$dir/e2e_$(basename "$(dirname "$3")")_$(basename "$3")${tag:+_$tag}"
}
# Only what this script makes is replaced; other seeds stay.
rm -f "$corpus"/*/e2e_* "$corpus"/graph_mapping/run_* "$corpus"/checker_run/run_*
for f in "$e2e"/verilap_graph/*/*.json; do
  put json '' "$f"
  if grep -q extremGraphs "$f"; then put graph_loader '\x01' "$f"; else put graph_loader '\x00' "$f"; fi
done
for f in "$e2e"/verilap_graph/*/*.fa "$e2e"/verilap/*/reads.fa; do put bank '' "$f"; done
for f in "$e2e"/verilap/*/check.* "$e2e"/verilap/*/bubbles.fa; do
  put sequence_reader '\x00' "$f"
  put sequence_reader '\x01' "$f"
done
for f in "$e2e"/verilap/*/reads.fa; do put sequence_reader '\x02' "$f"; done
for f in "$e2e"/verilap_gfa/*/*.gfa; do
  [ -f "$f" ] || continue
  put gfa '\x00' "$f"
  put gfa '\x01' "$f"
done
for f in "$e2e"/verilap_gfa/*/*.json; do [ -f "$f" ] && put gfa '\x02' "$f"; done
# Records of each kind the readers tell apart.
mkdir -p "$corpus/bank"
printf '@r1 a\nACGTACGT\n+\nIIIIIIII\n@r2\nacgtn\n+r2\nIIIII\n' >"$corpus/bank/fastq"
printf 'r0\n' >"$corpus/bank/list"
printf '>a b\nACGT\nACGT\n>b\r\nGG\n\n===\n@q\nACGT\n+\n!!!!' >"$corpus/bank/two_files"
# Graph mapping inputs: settings, references, 0xFF, then four bytes per read.
mkdir -p "$corpus/graph_mapping"
python3 - "$corpus/graph_mapping" <<'PY'
import random, sys
random.seed(7)
out = sys.argv[1]
for n, settings in enumerate([0x00, 0x01, 0x12, 0x27, 0x05]):
    refs = [bytes(random.randrange(4) for _ in range(random.randrange(12, 60))) for _ in range(1 + n % 3)]
    body = bytes([settings]) + b"\xfe".join(refs) + b"\xff"
    for _ in range(12):
        body += bytes([random.randrange(256), random.randrange(10, 40), 0, random.randrange(128, 192)])
    open(f"{out}/run_{n}", "wb").write(body)
PY
# Checker runs: two settings bytes, sequences (0xFE between them; bit 7 makes
# a letter lower case in bubble mode), 0xFF, then four bytes per read.
mkdir -p "$corpus/checker_run"
python3 - "$corpus/checker_run" <<'PY'
import random, sys
random.seed(11)
out = sys.argv[1]
for n, (b0, b1) in enumerate([(0, 0), (1, 0x41), (2, 0x05), (4, 0x10), (9, 0x44), (0x15, 0x02)]):
    per_event = [1, 2, 4][b0 % 3]
    seqs = []
    for _ in range(per_event * (1 + n % 2)):
        L = random.randrange(15, 60)
        flank = 0x80 if b0 % 3 == 1 else 0
        seqs.append(bytes(random.randrange(4) | (flank if i < 3 or i > L - 4 else 0) for i in range(L)))
    body = bytes([b0, b1]) + b"\xfe".join(seqs) + b"\xff"
    for _ in range(16):
        body += bytes([random.randrange(256), random.randrange(12, 40), random.randrange(256) & 0xFE, random.randrange(256)])
    open(f"{out}/run_{n}", "wb").write(body)
PY
echo "$n files from the end-to-end inputs"
