# The same reads as FASTA: no qualities.
for f in reads*.f*q; do awk 'NR % 4 == 1 {print ">" substr($0, 2)} NR % 4 == 2 {print}' "$f" > "${f%%.*}.fa"; done
