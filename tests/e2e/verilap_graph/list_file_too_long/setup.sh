for i in $(seq 2001); do echo set3.fa; done > list.txt
