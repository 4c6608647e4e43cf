gzip graph.gfa
