#!/usr/bin/env bash
# The man pages (man/<program>.1) against the programs: every option and
# subcommand that a program's usage text lists is in its man page; every
# option letter the program's parser accepts, and every word option it
# accepts, is in its usage text; every option of the man page is accepted.
# The parser is asked by running the program: a letter or word is accepted
# unless the program says it is unknown. Word candidates are the plain
# lowercase words quoted in the sources (the parser compares with them).
# Each page is also rendered with man -l when man is installed, warnings
# failing the test.
# Usage: options_in_man_pages.sh <bin-dir> <source-dir>
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Option tokens (-x, --word) and subcommands of a text on standard input.
options_of() {
  grep -oE '(^|[^A-Za-z0-9_./-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' |
    grep -E '^(-[A-Za-z]|--[a-z][a-z0-9-]*)$' | sort -u
}
# A man page as plain text: fonts and escapes of the roff source dropped.
page_text() { sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\\(..//g; s/^\.[A-Z]+ ?//' "$1"; }
# Whether the program refuses `option` as unknown, with a message saying so
# (-h of verilap has such a message and status 0: it is taken); the run is
# each command line of $runs (one per line) plus the option. A word option
# is tried alone and with a value.
refused_by() {
  local out status
  out=$(cd "$work/data" && eval "timeout 60 $1 \"\$2\"" 2>&1 </dev/null)
  status=$?
  grep -qE "what next \?" <<<"$out" && return 0
  [ $status -ne 0 ] && grep -qE "(invalid|unknown|unrecognized) option" <<<"$out"
}
refused() {
  local line
  while read -r line; do refused_by "$line" "$1" || return 1; done <<<"$runs"
}
unknown() { refused "$1" && { [ "${1#--}" = "$1" ] || refused "$1=1"; }; }
# The options section of a man page.
options_section() { awk '/^\.SH/ { on = /OPTIONS/ } on' "$1"; }

mkdir "$work/data"
cp "$src"/examples/verilap/check.fa "$src"/examples/verilap/reads_A.fq "$src"/examples/verilap_graph/graph.json \
  "$src"/examples/verilap_graph/reads_1.fa "$work/data"/
printf 'S\t1\tACGTA\nS\t2\tGTACC\nL\t1\t+\t2\t+\t3M\n' >"$work/data/g.gfa"

for program in verilap verilap_graph verilap_gfa; do
  page="$src/man/$program.1"
  [ -f "$page" ] || { echo "$program: no man page $page"; fail=1; continue; }
  case $program in
    verilap) runs="$bin/verilap check.fa reads_A.fq -k 21 -o /dev/null -u /dev/null"; sources=(checker core) ;;
    verilap_graph) runs="$bin/verilap_graph graph.json reads_1.fa -k 11 -t c -o /dev/null"; sources=(graph_mapper core) ;;
    verilap_gfa)  # an option of either command
      runs="$bin/verilap_gfa to-json g.gfa -o /dev/null"$'\n'"$bin/verilap_gfa to-gfa graph.json -o /dev/null"
      sources=(gfa core) ;;
  esac
  "$bin/$program" --help >"$work/usage" 2>&1 || { echo "$program --help failed"; fail=1; }
  page_text "$page" >"$work/page"
  options_section "$page" | page_text /dev/stdin >"$work/page_options"
  # Subcommands: the words after the program's name in the usage lines.
  subcommands=$(grep -oE "$program (merge|to-[a-z]+)( |$)" "$work/usage" | awk '{print $2}' | sort -u)
  # Options of the usage text that are the program's (the text also names
  # other programs' options).
  usage_options=$(for o in $(options_of <"$work/usage"); do unknown "$o" || printf '%s\n' "$o"; done)
  for o in $usage_options $subcommands; do
    grep -qE -- "(^|[^A-Za-z0-9_-])$o([^A-Za-z0-9_-]|$)" "$work/page" ||
      { echo "$program: $o is in the usage text but not in $page"; fail=1; }
  done
  for o in $(options_of <"$work/page_options"); do
    if unknown "$o"; then echo "$program: $page names $o, which $program refuses as unknown"; fail=1; fi
  done
  # Letters the parser takes, and the quoted words that are its word options.
  for l in {a..z} {A..Z}; do
    if ! unknown "-$l" && ! grep -qx -- "-$l" <<<"$usage_options"; then
      echo "$program: -$l is accepted but not in the usage text"
      fail=1
    fi
  done
  words=$(for d in "${sources[@]}"; do cat "$src/$d"/*.cpp; done | grep -ohE '"[a-z][a-z-]{1,30}=?"' | tr -d '"=' |
    sort -u)
  for w in $words; do
    if ! unknown "--$w" && ! grep -qx -- "--$w" <<<"$usage_options"; then
      echo "$program: --$w is accepted but not in the usage text"
      fail=1
    fi
  done
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$program: man -l $page warns:"; echo "$warnings"; fail=1; }
  fi
done
exit $fail
