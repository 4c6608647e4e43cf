# Two of the read sets are gzip-compressed.
gzip b.fq
gzip c.fasta
