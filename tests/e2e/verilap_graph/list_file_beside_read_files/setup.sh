# The list names a gzip-compressed FASTQ file.
gzip -n set2.fq
