# The second read set is a gzip-compressed FASTQ file.
gzip -n set2.fq
