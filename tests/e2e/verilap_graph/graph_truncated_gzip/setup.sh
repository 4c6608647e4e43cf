# The graph file gzip-compressed, then cut short.
gzip -c g.json | head -c 100 > g.json.gz
rm g.json
