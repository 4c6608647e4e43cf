printf 'BZh91AY&SY\001\002\003' > packed.fq.gz
