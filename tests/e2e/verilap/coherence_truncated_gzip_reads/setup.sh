# A gzip read file cut in the middle of its compressed data.
for i in $(seq 20000); do printf '@r%d\nGCTAAAGACAATTACATAAC\n+\nIIIIIIIIIIIIIIIIIIII\n' "$i"; done | gzip -c > full.gz
head -c $(( $(stat -c %s full.gz) / 2 )) full.gz > reads.fq.gz
rm full.gz
