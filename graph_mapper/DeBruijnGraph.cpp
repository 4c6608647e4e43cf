#include "DeBruijnGraph.h"

#include <cstdlib>

#include "fatal.h"

Edge_dbg *get_reverse_edge(Node_dbg *x, Edge_dbg *e, const char *graph_file) {
  Node_dbg *y = e->target_node;
  const uint8_t wanted = reverse_label(e->label);
  for (Edge_dbg *d : y->edges)
    if (d->target_node == x && d->label == wanted) return d;
  missing_reverse_edge(x, e, graph_file);
}

void missing_reverse_edge(const Node_dbg *x, const Edge_dbg *e, const char *graph_file) {
  const Node_dbg *y = e->target_node;
  fatal(1, "Pb... a link from %d-%s to %d-%s exists (label %d), but not the contrary... in graph file %s\n", x->id,
        x->fragment.sequence, y->id, y->fragment.sequence, e->label, graph_file);
}

Edge_dbg *Edge_dbg::find_reverse_edge(const char *graph_file) {
  Node_dbg *y = target_node;
  const uint8_t wanted = reverse_label(label);
  for (Edge_dbg *d : y->edges)
    if (d->label == wanted && get_reverse_edge(y, d, graph_file) == this) return d;
  fatal(1, "edge to %d (label %d) has no reverse in graph file %s\n", y->id, label, graph_file);
}

void Edge_dbg::increase_coverage(CoverageCounters &counters, int i, const char *graph_file) {
  counters.raise_edge(i, counter);
  counters.raise_edge(i, find_reverse_edge(graph_file)->counter);
}

Node_dbg::Node_dbg(const char *sequence, int id) : fragment(sequence), visited(false), id(id) {}

Node_dbg::~Node_dbg() {
  for (Edge_dbg *e : edges) delete e;
}

void Node_dbg::add_child(Node_dbg *target, uint8_t label) { edges.push_back(new Edge_dbg(target, label)); }

DBG::~DBG() {
  for (Node_dbg *n : nodes) delete n;
}

void DBG::alloc_coverage(int n, bool wide) {
  uint64_t positions = 0, edges = 0;
  for (Node_dbg *node : nodes) {
    node->fragment.counters_at = positions;
    positions += static_cast<uint64_t>(node->fragment.length);
    for (Edge_dbg *e : node->edges) e->counter = edges++;
  }
  counters.allocate(n, positions, edges, wide);
}

int DBG::node_id_to_node_number(int id) const {
  for (size_t i = 0; i < nodes.size(); i++)
    if (nodes[i]->id == id) return static_cast<int>(i);
  return -1;
}
