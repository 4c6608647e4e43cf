/*
 * Prints a bridge_graph as JSON or GFA text, and a table from segment name to node id. The two
 * graph writers treat edges differently: the JSON lists both edges of a reverse pair in sorted
 * order, while the GFA gets one L line per pair in stored order. Sequences lie back to back
 * without terminators, so they are written by length with fwrite, not as strings.
 */
#include "graph_writers.h"

#include <algorithm>

void write_graph_json(FILE *out, const bridge_graph &graph) {
  fputs("{\n\"nodes\": [\n", out);
  size_t n = graph.node_count();
  for (uint32_t i = 0; i < n; i++) {
    fprintf(out, "{ \"data\": { \"id\": %d, \"sequence\": \"", graph.ids[i]);
    fwrite(graph.sequence(i), 1, graph.length(i), out);
    fputs(i + 1 < n ? "\" }},\n" : "\" }}\n", out);
  }
  fputs("],\n\"edges\": [\n", out);
  // Both edges of every pair, grouped by source node in node order, then by
  // target and label: the same text whatever the order and direction in
  // which the pairs were listed.
  std::vector<uint64_t> edges;
  edges.reserve(2 * graph.edges.size());
  for (const bridge_edge &e : graph.edges) {
    edges.push_back(edge_key(e));
    // A FR or RF loop would otherwise appear twice, its reverse having the same key.
    if (!own_reverse(e)) edges.push_back(edge_key(reverse_edge(e)));
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size(); i++) {
    bridge_edge e = edge_of_key(edges[i]);
    fprintf(out, "{ \"data\": { \"source\": %d, \"target\": %d, \"direction\": \"%s\" }}%s", graph.ids[e.source],
            graph.ids[e.target], label_text(e.label), i + 1 < edges.size() ? ",\n" : "\n");
  }
  fputs("]\n}\n", out);
}

void write_segment_names(FILE *out, const std::deque<std::string> &names, const bridge_graph &graph) {
  for (size_t i = 0; i < graph.node_count(); i++) fprintf(out, "%s\t%d\n", names[i].c_str(), graph.ids[i]);
}

// Read set 9 gets '9', 10 'A', 35 'Z', 36 'a' and 61 'z'; the argument must lie in 1 to
// max_tagged_read_sets.
static char read_set_tag(int read_set) {  // read set from 1
  const char *tags = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return tags[read_set - 1];
}

void write_gfa(FILE *out, const bridge_graph &graph, int k, coverage_choice choice) {
  int sets = graph.read_sets;
  fputs("H\tVN:Z:1.0\n", out);
  for (uint32_t i = 0; i < graph.node_count(); i++) {
    fprintf(out, "S\t%s\t", graph.segment_name(i).c_str());
    fwrite(graph.sequence(i), 1, graph.length(i), out);
    fprintf(out, "\tLN:i:%llu", static_cast<unsigned long long>(graph.length(i)));
    if (sets > 0) {
      // The cast widens the product, since node number times read sets may pass 32 bits. A node's
      // values are adjacent: with 3 read sets, those of node 2 start at 6.
      const float *coverage = &graph.node_coverage[static_cast<size_t>(i) * sets];
      double depth = 0;
      // Without sum, choice.read_set must lie in 1 to `sets`, as it becomes an index here and for
      // RC below.
      if (choice.sum)
        for (int j = 0; j < sets; j++) depth += coverage[j];
      else
        depth = coverage[choice.read_set - 1];
      fprintf(out, "\tDP:f:%.2f", depth);
      for (int j = 0; j < sets; j++) fprintf(out, "\tc%c:f:%.2f", read_set_tag(j + 1), coverage[j]);
    }
    fputc('\n', out);
  }
  for (size_t i = 0; i < graph.edges.size(); i++) {
    const bridge_edge &e = graph.edges[i];
    fprintf(out, "L\t%s\t%c\t%s\t%c\t%dM", graph.segment_name(e.source).c_str(), leaves_forward(e.label) ? '+' : '-',
            graph.segment_name(e.target).c_str(), enters_forward(e.label) ? '+' : '-', k - 1);
    if (sets > 0) {
      const int *count = &graph.edge_coverage[i * sets];
      long long reads = 0;
      if (choice.sum)
        for (int j = 0; j < sets; j++) reads += count[j];
      else
        reads = count[choice.read_set - 1];
      fprintf(out, "\tRC:i:%lld", reads);
    }
    fputc('\n', out);
  }
}
