# A whole gzip read file whose check value (the CRC-32 before the length in
# the last eight bytes) is wrong.
for i in $(seq 5000); do printf '>r%d\nACGTACGTAACC\n>s%d\nGTAACCAAACC%d\n' "$i" "$i" $((i * 7919)); done | gzip -c > r.fa.gz
printf '\x00\x00\x00\x00' | dd of=r.fa.gz bs=1 seek=$(( $(stat -c %s r.fa.gz) - 8 )) conv=notrunc 2>/dev/null
