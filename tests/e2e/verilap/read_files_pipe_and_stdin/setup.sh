mkfifo fifo
(cat reads2.fastq > fifo &)
