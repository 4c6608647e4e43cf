# 3000 reads of 100 letters, gzip-compressed, then cut in the middle of the
# compressed stream.
awk 'BEGIN { x = 7; for (i = 0; i < 3000; i++) { s = ""; for (j = 0; j < 100; j++) { x = (x * 1103515245 + 12345) % 2147483648; s = s substr("ACGT", int(x / 65536) % 4 + 1, 1) } print ">r" i; print s } }' > reads.fa
gzip -n -c reads.fa | head -c 40000 > reads.fa.gz
rm reads.fa
