#!/usr/bin/env bash
# Turns bcalm's unitigs (FASTA whose headers hold the links, as in
# ">0 LN:i:41 KC:i:336 km:f:16.0 L:-:2:- L:+:4:+") into GFA 1.
# Usage: bcalm_to_gfa.sh K UNITIGS.fa > OUT.gfa
set -euo pipefail
awk -v k="$1" '
  BEGIN { OFS = "\t"; print "H", "VN:Z:1.0" }
  /^>/ {
    name = substr($1, 2)
    for (i = 2; i <= NF; i++)
      if ($i ~ /^L:[+-]:[^:]+:[+-]$/) { split($i, l, ":"); print "L", name, l[2], l[3], l[4], (k - 1) "M" }
    next
  }
  { print "S", name, $0 }
' "$2"
