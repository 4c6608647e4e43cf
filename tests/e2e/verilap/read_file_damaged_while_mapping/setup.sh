# Two read sets mapped by two threads; the second file holds a NUL byte after
# a few thousand reads, while the first is still being mapped.
awk 'BEGIN {
  x = 12345; split("A C G T", nt, " ")
  for (i = 0; i < 3000; i++) {
    s = ""
    for (j = 0; j < 60; j++) { x = (x * 1103515245 + 12345) % 2147483648; s = s nt[int(x / 65536) % 4 + 1] }
    seq[i] = s; print ">s" i > "check.fa"; print s > "check.fa"
  }
  for (r = 0; r < 40000; r++) {
    x = (x * 1103515245 + 12345) % 2147483648
    line = ">r" r "\n" substr(seq[int(x / 65536) % 3000], int(x / 16) % 30 + 1, 30)
    print line > "reads_a.fa"
    if (r < 10000) print line > "reads_b.fa"
  }
}'
printf '>bad\nAC\0GT\n' >> reads_b.fa
