ln -s t.txt dangling
