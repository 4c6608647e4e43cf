/*
 * Walks graphs, nodes and read sets in nested loops, reading the counters through the graph, and
 * scans a node's positions again for each read set.
 */
#include "NodeTable.h"

#include "DeBruijnGraph.h"
#include "report_text.h"

void write_node_table(FILE *out, const std::vector<DBG *> &graphs, int read_sets, const char *const *read_set_names) {
  fputs("graph\tnode\tlength\tread_set\tread_set_name\taverage_coverage\tpositions_covered\treads_on_edges\n", out);
  for (size_t g = 0; g < graphs.size(); g++)
    for (const Node_dbg *node : graphs[g]->nodes) {
      const DBG &graph = *graphs[g];
      const Mapped_Fragment &f = node->fragment;
      for (int j = 0; j < read_sets; j++) {
        fprintf(out, "%zu\tn%d\t%d\t%d\t", g, node->id, f.length, j + 1);
        write_table_field(out, read_set_names[j]);
        if (f.counters_at != kUncounted && j < graph.counters.read_sets()) {
          long long covered = 0;
          for (int p = 0; p < f.length; p++) covered += graph.node_coverage(node, j, p) != 0;
          fprintf(out, "\t%.2f\t%lld", graph.average_coverage(node, j), covered);
        } else {
          // Both fields stay empty but their tabs are written, so reads_on_edges remains the
          // eighth column.
          fputs("\t\t", out);
        }
        long long on_edges = 0;
        // Edge counters are summed even where the node's own are gone; a read set beyond the
        // graph's counters adds 0.
        for (const Edge_dbg *e : node->edges) on_edges += j < graph.counters.read_sets() ? graph.edge_coverage(e, j) : 0;
        fprintf(out, "\t%lld\n", on_edges);
      }
    }
}
