# A gzip read file cut in the middle of its compressed data.
for i in $(seq 5000); do printf '>r%d\nACGTACGTAACC\n>s%d\nGTAACCAAACC%d\n' "$i" "$i" $((i * 7919)); done | gzip -c > full.gz
head -c $(( $(stat -c %s full.gz) / 2 )) full.gz > r.fa.gz
rm full.gz
