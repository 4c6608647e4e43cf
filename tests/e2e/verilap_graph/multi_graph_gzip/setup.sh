gzip m.json
