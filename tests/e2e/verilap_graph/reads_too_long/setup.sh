# A graph of one node of 100,010 random letters; reads of its first 100,001
# letters (too long to be mapped), of its first 100,000 and of 30 letters.
set -e
python3 - <<'PY'
import random
random.seed(7)
node = "".join(random.choice("ACGT") for _ in range(100010))
with open("g.json", "w") as f:
    f.write('{\n"nodes": [\n{ "data": { "id": 1, "sequence": "%s" } }\n],\n"edges": [\n]\n}\n' % node)
with open("long.fa", "w") as f:
    f.write(">too_long\n%s\n>longest\n%s\n>short\n%s\n" % (node[:100001], node[:100000], node[5:35]))
PY
