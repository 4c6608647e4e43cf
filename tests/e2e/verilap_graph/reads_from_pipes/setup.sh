# Both read sets arrive through pipes, read once: plain text, and gzip data.
mkfifo reads_1.pipe reads_2.pipe
timeout 60 cat r1.fa >reads_1.pipe 2>/dev/null &
timeout 60 gzip -c r2.fq >reads_2.pipe 2>/dev/null &
