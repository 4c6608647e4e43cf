# A gzip read file cut in the middle of its compressed data.
for i in $(seq 5000); do printf '>r%d\nACGTACGTTGCAACGTAGGC%d\n' "$i" $((i * 7919)); done | gzip -c > full.gz
head -c $(( $(stat -c %s full.gz) / 2 )) full.gz > reads.fa.gz
rm full.gz
