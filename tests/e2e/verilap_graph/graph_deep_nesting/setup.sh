# A graph file with a member nested a million arrays deep before the graph.
{
  printf '{ "layout": '
  head -c 1000000 /dev/zero | tr '\0' '['
  head -c 1000000 /dev/zero | tr '\0' ']'
  printf ',\n"nodes": [\n{ "data": { "id": 1, "sequence": "ACGTACGTAA" } },\n{ "data": { "id": 2, "sequence": "GTAACC" } }\n],\n'
  printf '"edges": [\n{ "data": { "source": 1, "target": 2, "direction": "FF" } },\n{ "data": { "source": 2, "target": 1, "direction": "RR" } }\n]\n}\n'
} > g.json
