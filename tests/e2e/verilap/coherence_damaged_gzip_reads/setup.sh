# A gzip read file whose check value is wrong.
for i in $(seq 20000); do printf '@r%d\nGCTAAAGACAATTACATAAC\n+\nIIIIIIIIIIIIIIIIIIII\n' "$i"; done | gzip -c > reads.fq.gz
printf '\377\377\377\377' | dd of=reads.fq.gz bs=1 seek=$(( $(stat -c %s reads.fq.gz) - 8 )) conv=notrunc 2>/dev/null
