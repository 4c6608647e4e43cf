#!/usr/bin/env bash
# Runs one end-to-end case and compares what users see, byte for byte.
#
# A case is a folder tests/e2e/<program>/<case>/ holding:
#   cmd        the arguments, one shell line (quotes allowed); the program runs
#              with argv[0] set to its bare name, in a scratch copy of the folder
#   stdin      optional: fed to standard input (otherwise /dev/null)
#   stdout_device  optional: a device path (e.g. /dev/full) that standard output
#              is sent to instead of being captured; stdout is then not compared
#   setup.sh   optional: run in the scratch folder first (e.g. to gzip a file, or
#              to make the partial files of a merge by shard runs); $BIN is the
#              folder of the built programs
#   stdout     expected standard output (absent: must be empty)
#   stderr     expected standard error (absent: must be empty)
#   status     expected exit status (absent: 0)
#   out/       expected output files, compared with the same names after the run
#   absent     optional: names of files, one a line, that must not exist after
#              the run (a refused or failed run leaves no result behind)
# After every run, no temporary result file (.<name>.<pid>.<n>.tmp) may be left.
# With UPDATE=1 the expected files are rewritten from the run instead.
# Usage: run_case.sh <bin-dir> <case-dir>
set -uo pipefail
bindir=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
program=$(basename "$(dirname "$case_dir")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir"/. "$work"/
rm -rf "$work/out"
cd "$work"
[ -f setup.sh ] && { BIN=$bindir bash setup.sh || { echo "setup.sh failed"; exit 1; }; }
input=/dev/null
[ -f stdin ] && input=stdin
output=$work/.stdout
[ -f stdout_device ] && { output=$(cat stdout_device); : >"$work/.stdout"; }
args=$(cat cmd)
eval "set -- $args"
( exec -a "$program" "$bindir/$program" "$@" ) <"$input" >"$output" 2>"$work/.stderr"
rc=$?

if [ "${UPDATE:-0}" = 1 ]; then
  # Only regular files are copied back (a case may point .stdout at a device such as /dev/full).
  for s in stdout stderr; do
    rm -f "$case_dir/$s"
    if [ -f "$work/.$s" ] && [ ! -L "$work/.$s" ] && [ -s "$work/.$s" ]; then cp "$work/.$s" "$case_dir/$s"; fi
  done
  if [ "$rc" -ne 0 ]; then echo "$rc" >"$case_dir/status"; else rm -f "$case_dir/status"; fi
  if [ -d "$case_dir/out" ]; then
    for f in "$case_dir"/out/*; do cp "$work/$(basename "$f")" "$f"; done
  fi
  echo "updated $case_dir"
  exit 0
fi

fail=0
expect() {  # expected-file actual-file label
  local exp=$1 act=$2 label=$3
  if [ -f "$exp" ]; then
    cmp -s "$exp" "$act" || { echo "--- $label differs:"; diff <(cat -A "$exp") <(cat -A "$act") | head -40; fail=1; }
  elif [ -s "$act" ]; then
    echo "--- $label should be empty, got:"; cat -A "$act" | head -40; fail=1
  fi
}
expect "$case_dir/stdout" "$work/.stdout" stdout
expect "$case_dir/stderr" "$work/.stderr" stderr
want=0
[ -f "$case_dir/status" ] && want=$(tr -d ' \n' <"$case_dir/status")
[ "$rc" = "$want" ] || { echo "--- exit status $rc, expected $want"; fail=1; }
if [ -d "$case_dir/out" ]; then
  for f in "$case_dir"/out/*; do
    name=$(basename "$f")
    if [ ! -f "$work/$name" ]; then echo "--- output file $name was not written"; fail=1; continue; fi
    expect "$f" "$work/$name" "file $name"
  done
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r name; do
    [ -z "$name" ] && continue
    [ -e "$work/$name" ] && { echo "--- file $name should not exist after the run"; fail=1; }
  done <"$case_dir/absent"
fi
left=$(find "$work" -name '.*.tmp' -printf '%P ')
[ -n "$left" ] && { echo "--- temporary files left: $left"; fail=1; }
exit $fail
