#include "DeBruijnGraph.h"

#include <cstdlib>

#include "fatal.h"

Edge_dbg::Edge_dbg(Node_dbg *target, uint8_t label) : label(label), target_node(target), coverage(nullptr) {}

Edge_dbg::~Edge_dbg() { free(coverage); }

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

void Edge_dbg::increase_coverage(int i, const char *graph_file) {
  if (coverage[i] < 255) coverage[i]++;
  Edge_dbg *r = find_reverse_edge(graph_file);
  if (r->coverage[i] < 255) r->coverage[i]++;
}

Node_dbg::Node_dbg(const char *sequence, int id) : fragment(sequence), visited(false), id(id) {}

Node_dbg::~Node_dbg() {
  for (Edge_dbg *e : edges) delete e;
}

void Node_dbg::add_child(Node_dbg *target, uint8_t label) { edges.push_back(new Edge_dbg(target, label)); }

DBG::~DBG() {
  for (Node_dbg *n : nodes) delete n;
}

void DBG::alloc_coverage(int n) {
  for (Node_dbg *node : nodes) {
    node->alloc_coverage(n);
    for (Edge_dbg *e : node->edges) {
      free(e->coverage);
      e->coverage = static_cast<uint8_t *>(xcalloc(static_cast<unsigned long>(n), 1, "coverage"));
    }
  }
}

int DBG::node_id_to_node_number(int id) const {
  for (size_t i = 0; i < nodes.size(); i++)
    if (nodes[i]->id == id) return static_cast<int>(i);
  return -1;
}
