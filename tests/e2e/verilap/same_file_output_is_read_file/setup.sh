ln reads2.fq again.fq
