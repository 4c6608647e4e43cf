# Standard input is the gzip-compressed graph.
gzip -c coverage.json > stdin
