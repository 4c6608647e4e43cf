mkdir a b
mv r.fa a/r.fa
mv r2.fa b/r.fa
