# A gzip file to check cut in the middle of its compressed data.
for i in $(seq 5000); do printf '>s%d\nACGTACGTTGCA%d\n' "$i" $((i * 7919)); done | gzip -c > full.gz
head -c $(( $(stat -c %s full.gz) / 2 )) full.gz > check.fa.gz
rm full.gz
printf '>r\nACGTACGTTG\n' > reads.fa
