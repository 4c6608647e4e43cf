gzip g.json
