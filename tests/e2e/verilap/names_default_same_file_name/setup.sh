mkdir s1 s2
mv reads1.fq s1/R1.fq
gzip -c reads2.fastq > s2/R1.fq.gz
