// The graph writer done the plain way, with printf formats, record by record:
// the reference of the writer's differential test.
#pragma once

#include <cstdio>

#include "DeBruijnGraph.h"

// Prints a graph as JSON text, first the nodes and then the edges grouped by source node, with an
// optional coverage list holding one object per read set. The head and tail functions open and
// close such an object for nodes and edges alike, and the value is printed between them. Read sets
// count from 0 in the code and from 1 in the text.
inline void plain_coverage_head(FILE *out, int j) { fprintf(out, "\t\t{\n\t\t\t\"id\":\"file_%d\",\n", j + 1); }
// The last set takes no comma, as JSON allows none before the closing bracket.
inline void plain_coverage_tail(FILE *out, int j, int sets) { fprintf(out, "\t\t}%s\n", j < sets - 1 ? "," : ""); }

// Edge ids go on from edge_counter, which is left at the next free number for the caller. Without
// wrap the braces are left out, and the text is two members for an enclosing object.
inline void plain_output_graph(const DBG &g, FILE *out, int sets, int &edge_counter, bool coverage, bool wrap) {
  if (wrap) fprintf(out, "{\n");
  fprintf(out, "\"nodes\": [\n");
  for (size_t i = 0; i < g.nodes.size(); i++) {
    const Mapped_Fragment &f = g.nodes[i]->fragment;
    fprintf(out, "{ \"data\": { \"id\": \"n%d\", \"sequence\": \"%s\"", g.nodes[i]->id, f.sequence);
    if (coverage) {
      fprintf(out, ", \"coverage\":[\n");
      for (int j = 0; j < sets; j++) {
        plain_coverage_head(out, j);
        // Summed in single precision and in position order; a double sum could round to other
        // digits.
        float sum = 0.0f;
        for (int p = 0; p < f.length; p++) sum += static_cast<float>(g.node_coverage(g.nodes[i], j, p));
        fprintf(out, "\t\t\t\"avg_coverage\": %.2f\n", f.length ? sum / static_cast<float>(f.length) : 0.0f);
        plain_coverage_tail(out, j, sets);
      }
      fprintf(out, "]\n");
    }
    fprintf(out, ", \"length\": %lu", static_cast<unsigned long>(f.length));
    fprintf(out, i + 1 == g.nodes.size() ? " }}\n" : " }},\n");
  }
  fprintf(out, "],\n\"edges\": [\n");
  // Nodes without edges are skipped, so the node index cannot tell whether a comma is due.
  bool first_node_with_edges = true;
  for (const Node_dbg *node : g.nodes) {
    if (node->edges.empty()) continue;
    fprintf(out, first_node_with_edges ? "\n" : ",\n");
    first_node_with_edges = false;
    for (size_t i = 0; i < node->edges.size(); i++) {
      const Edge_dbg *e = node->edges[i];
      if (i > 0) fprintf(out, ",\n");
      fprintf(out, "{ \"data\":{ \"id\": \"e%d\", \"source\": \"n%d\",\"target\": \"n%d\",\"direction\":", edge_counter++,
              node->id, e->target_node->id);
      fprintf(out, " \"%s\"", label_text(e->label));
      if (coverage) {
        fprintf(out, ", \"coverage\":[\n");
        for (int j = 0; j < sets; j++) {
          plain_coverage_head(out, j);
          fprintf(out, "\t\t\t\"avg_coverage\": %u\n", g.edge_coverage(e, j));
          plain_coverage_tail(out, j, sets);
        }
        fprintf(out, "]\n");
      }
      fprintf(out, "}}");
    }
  }
  fprintf(out, "\n]");
  if (wrap) fprintf(out, "}");
}
