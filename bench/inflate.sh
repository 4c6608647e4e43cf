#!/usr/bin/env bash
# Inflate benchmark: the byte source (bench/inflate_rate.cpp, block by block,
# on the caller's thread and with read-ahead) against `gzip -dc` and
# `igzip -dc` (output to /dev/null) on a gzip FASTQ of 2,400,000 100-letter
# reads with random qualities (about 510 MB of text, 300 MB compressed by
# zlib level 1), generated once into <build-dir>/inflate-bench-data by the
# checker's data generator. Rates are megabytes of text per second of wall
# clock, from the mean of hyperfine runs. INFLATE_BENCH_READS changes the
# number of reads, RUNS the timed runs.
# Usage: inflate.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
reads=${INFLATE_BENCH_READS:-2400000}
data=$build/inflate-bench-data
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$reads" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating $reads reads in $data"
  "$build/checker_data" "$data" 1 "$reads" 10 >/dev/null
  find "$data" -type f ! -name reads_1.fq.gz -delete
  echo "$reads" >"$data/stamp"
fi
cd "$data"
text_bytes=$(gzip -dc reads_1.fq.gz | wc -c)
printf 'load average before the runs: %s on %d cores\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
printf 'reads_1.fq.gz: %.1f MB compressed, %.1f MB of text\n' "$(stat -c %s reads_1.fq.gz)e-6" "${text_bytes}e-6"
hyperfine --style none --warmup 1 --runs "${RUNS:-5}" --export-csv .timing.csv \
  -n "gzip -dc" "gzip -dc reads_1.fq.gz >/dev/null" \
  -n "igzip -dc" "igzip -dc reads_1.fq.gz >/dev/null" \
  -n "byte source" "$build/inflate_rate reads_1.fq.gz" \
  -n "byte source read-ahead" "$build/inflate_rate reads_1.fq.gz ahead" >/dev/null
awk -F, -v bytes="$text_bytes" 'NR > 1 { name[NR] = $1; t[NR] = $2; if ($1 == "igzip -dc") ig = $2 }
  END {
    printf "%-24s %8s %8s %12s\n", "reader", "s", "MB/s", "x igzip"
    for (i = 2; i <= NR; i++) printf "%-24s %8.3f %8.0f %12.2f\n", name[i], t[i], bytes / t[i] / 1e6, ig / t[i]
  }' .timing.csv
rm -f .timing.csv
