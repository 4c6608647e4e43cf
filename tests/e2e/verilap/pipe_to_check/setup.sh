# The file to check through a FIFO: it cannot be read again.
mkfifo fifo
(cat check.fa > fifo &)
