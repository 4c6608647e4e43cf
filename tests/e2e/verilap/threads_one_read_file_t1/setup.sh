# One FASTQ read file of 10,000 reads, a few thousand per batch: random
# 30-letter reads that map nowhere, and every 97th read cut from (or, every
# other time, reverse-complemented from) one of the first two sequences, with
# qualities that differ from read to read.
awk 'BEGIN {
  s[0] = "ACGGTCAATGCCTAGGATCCATTGACGTTAGCAGTCCAGTAGGCATTACGATCGGTACCATG"
  s[1] = "TTGACCGATAGGCTTAACGGTCAGTTCGAATGGCATCCAGATTGCAAGGTCTAGCCTTAGGC"
  c["A"] = "T"; c["C"] = "G"; c["G"] = "C"; c["T"] = "A"
  x = 12345
  for (i = 1; i <= 10000; i++) {
    read = ""
    if (i % 97 == 0) {
      x = (x * 1103515245 + 12345) % 2147483648
      read = substr(s[i % 2], 1 + x % 30, 20 + x % 13)
      if (i % 194 == 0) { r = ""; for (j = length(read); j >= 1; j--) r = r c[substr(read, j, 1)]; read = r }
    } else {
      for (j = 0; j < 30; j++) { x = (x * 1103515245 + 12345) % 2147483648; read = read substr("ACGT", 1 + int(x / 65536) % 4, 1) }
    }
    q = ""
    for (j = 0; j < length(read); j++) q = q sprintf("%c", 35 + (i + j * 7) % 40)
    printf "@r%d\n%s\n+\n%s\n", i, read, q
  }
}' > reads.fq
