# A whole gzip read file whose check value (the CRC-32 before the length in
# the last eight bytes) is wrong.
for i in $(seq 5000); do printf '>r%d\nACGTACGTTGCAACGTAGGC%d\n' "$i" $((i * 7919)); done | gzip -c > reads.fa.gz
printf '\x00\x00\x00\x00' | dd of=reads.fa.gz bs=1 seek=$(( $(stat -c %s reads.fa.gz) - 8 )) conv=notrunc 2>/dev/null
