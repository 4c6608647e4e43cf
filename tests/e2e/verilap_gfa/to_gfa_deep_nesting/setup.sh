# A graph JSON whose first member holds objects nested half a million deep.
{
  printf '{ "layout": '
  yes '{"a":' | head -n 500000 | tr -d '\n'
  printf '0'
  head -c 500000 /dev/zero | tr '\0' '}'
  printf ', "nodes": [ { "data": { "id": 1, "sequence": "ACGTACGTAA" } }, { "data": { "id": 2, "sequence": "GTAACC" } } ],\n'
  printf '"edges": [ { "data": { "source": 1, "target": 2, "direction": "FF" } }, { "data": { "source": 2, "target": 1, "direction": "RR" } } ] }\n'
} > g.json
