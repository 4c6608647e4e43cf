#!/usr/bin/env bash
# Checker benchmark: verilap on generated data, for each mode (single
# sequences, SNP bubbles with -n, inversions with -I).
#   - one thread, one gzip read set: reads per second, and the run time beside
#     the time `gzip -dc` takes to decompress the same file;
#   - as many read sets as cores, on all cores: reads per second per thread,
#     speed-up over one thread
#     (cores x one-set time / all-sets time) and peak memory beside the budget
#     16 B per distinct seed + 8 B per indexed seed + 2 B per position per read
#     set + 64 MiB.
# Data (generated once into <build-dir>/checker-bench-data): 2000 events per
# mode and one read set per core of 1,000,000 100-letter FASTQ reads with 1%
# substitutions, from a random 2 Mb genome; the row "generic-300" checks only
# the first 300 single sequences. CHECKER_BENCH_READS and CHECKER_BENCH_EVENTS
# change the sizes. Other work on the machine lowers the speed-up: the load
# average before the runs is printed.
# Usage: checker.sh <build-dir>
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
verilap=$build/verilap
cores=$(nproc)
reads=${CHECKER_BENCH_READS:-1000000}
events=${CHECKER_BENCH_EVENTS:-2000}
data=$build/checker-bench-data
stamp="2 $cores $reads $events"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$data" && mkdir -p "$data"
  echo "generating $cores read sets of $reads reads and $events events per mode in $data"
  "$build/checker_data" "$data" "$cores" "$reads" "$events"
  echo "$stamp" >"$data/stamp"
fi
cd "$data"
all_sets=$(for s in $(seq 1 "$cores"); do printf 'reads_%d.fq.gz ' "$s"; done)

mean() {  # command... -> mean seconds over hyperfine runs
  hyperfine --style none --warmup 1 --runs "${RUNS:-3}" --export-csv .timing.csv "$*" >/dev/null 2>&1
  awk -F, 'NR == 2 { print $2 }' .timing.csv
}
peak_kib() {  # command... -> maximum resident set size in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf 'load average before the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
gzip_time=$(mean "gzip -dc reads_1.fq.gz")
printf 'gzip -dc of one read set: %.3f s\n\n' "$gzip_time"
printf '%-11s %16s %12s %16s %10s %10s %12s\n' mode "reads/s, 1 thread" "run/gzip" "reads/s/thread, all" "speed-up" "peak MiB" "budget MiB"
for mode in generic-300 generic bubbles inversions; do
  case $mode in
    generic*) flag= ;;
    bubbles) flag=-n ;;
    inversions) flag=-I ;;
  esac
  one=$(mean "$verilap $mode.fa reads_1.fq.gz $flag -t 1 -o /dev/null -u /dev/null")
  all=$(mean "$verilap $mode.fa $all_sets $flag -t $cores -o /dev/null -u /dev/null")
  # shellcheck disable=SC2086
  peak=$(peak_kib "$verilap" "$mode.fa" $all_sets $flag -t "$cores" -o /dev/null -u /dev/null)
  read -r letters windows distinct <"$mode.stats"
  awk -v m="$mode" -v r="$reads" -v one="$one" -v all="$all" -v gz="$gzip_time" -v c="$cores" -v peak="$peak" \
      -v l="$letters" -v w="$windows" -v d="$distinct" 'BEGIN {
    budget = 16 * d + 8 * w + 2 * l * c + 64 * 1048576
    printf "%-11s %16.0f %12.2f %16.0f %10.2f %10.1f %12.1f\n", m, r / one, one / gz, r / all, c * one / all,
           peak / 1024, budget / 1048576 }'
done
rm -f .timing.csv

# Threads within read files: one and two gzip read files of
# CHECKER_BENCH_LARGE_READS reads (default 2,400,000) at -t 1, 2, 4, 8 and
# cores, beside `igzip -dc` of the same files (both at once for two). Columns:
# wall-clock seconds, speed-up over -t 1, run time over the inflate time, and
# peak memory at -t cores.
large_reads=${CHECKER_BENCH_LARGE_READS:-2400000}
large=$build/checker-bench-large
large_stamp="1 $large_reads $events"
if [ "$(cat "$large/stamp" 2>/dev/null)" != "$large_stamp" ]; then
  rm -rf "$large" && mkdir -p "$large"
  echo "generating 2 read sets of $large_reads reads in $large"
  "$build/checker_data" "$large" 2 "$large_reads" "$events"
  echo "$large_stamp" >"$large/stamp"
fi
cd "$large"
printf '\nload average before the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
inflate_one=$(mean "igzip -dc reads_1.fq.gz")
inflate_two=$(mean "igzip -dc reads_1.fq.gz >/dev/null & igzip -dc reads_2.fq.gz >/dev/null; wait")
printf 'igzip -dc: %.3f s for one read file, %.3f s for two at once\n\n' "$inflate_one" "$inflate_two"
thread_counts=$(printf '%s\n' 1 2 4 8 "$cores" | awk '!seen[$1]++')
printf '%-11s %5s %7s %9s %9s %11s %9s\n' mode files threads seconds speed-up run/inflate "peak MiB"
for mode in generic-300 generic bubbles inversions; do
  case $mode in
    generic*) flag= ;;
    bubbles) flag=-n ;;
    inversions) flag=-I ;;
  esac
  for files in 1 2; do
    sets=reads_1.fq.gz inflate=$inflate_one
    [ "$files" = 2 ] && sets="reads_1.fq.gz reads_2.fq.gz" inflate=$inflate_two
    base=
    for t in $thread_counts; do
      took=$(mean "$verilap $mode.fa $sets $flag -t $t -o /dev/null -u /dev/null")
      base=${base:-$took}
      peak=-
      # shellcheck disable=SC2086
      [ "$t" = "$cores" ] && peak=$(peak_kib "$verilap" "$mode.fa" $sets $flag -t "$t" -o /dev/null -u /dev/null)
      awk -v m="$mode" -v f="$files" -v t="$t" -v s="$took" -v b="$base" -v i="$inflate" -v p="$peak" 'BEGIN {
        printf "%-11s %5d %7d %9.3f %9.2f %11.2f %9s\n", m, f, t, s, b / s, s / i, p == "-" ? "-" : sprintf("%.1f", p / 1024) }'
    done
  done
done
rm -f .timing.csv
