ln -s check.fa link.fa
