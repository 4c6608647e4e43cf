// Helpers for the graph mapper tests: small graphs built by hand and the
// reverse-edge invariant (captured output and temporary files: test_output.h).
#pragma once

#include <gtest/gtest.h>

#include "DeBruijnGraph.h"
#include "test_output.h"

inline Node_dbg *add_node(DBG &g, const char *sequence, int id) {
  g.nodes.push_back(new Node_dbg(sequence, id));
  return g.nodes.back();
}

// Adds the edge x -> y with this label and its reverse y -> x; a loop that is
// its own reverse (FR or RF from a node to itself) is added once.
inline void add_pair(Node_dbg *x, Node_dbg *y, uint8_t label) {
  x->add_child(y, label);
  if (x != y || label == FF || label == RR) y->add_child(x, reverse_label(label));
}

// Counters set by hand: read set j at position p of node x, and of edge e.
inline void set_node_counter(DBG &g, const Node_dbg *x, int j, int p, unsigned value) {
  g.counters.set_position(j, x->fragment.counters_at + static_cast<uint64_t>(p), value);
}
inline void set_edge_counter(DBG &g, const Edge_dbg *e, int j, unsigned value) { g.counters.set_edge(j, e->counter, value); }

// Every edge has its reverse edge, and no edge leads out of the graph.
inline void expect_graph_consistent(const DBG &g) {
  for (Node_dbg *x : g.nodes)
    for (Edge_dbg *e : x->edges) {
      Node_dbg *y = e->target_node;
      bool target_in_graph = false;
      for (Node_dbg *n : g.nodes) target_in_graph |= n == y;
      ASSERT_TRUE(target_in_graph) << "edge of node " << x->id << " leads to a node out of the graph";
      bool has_reverse = false;
      for (Edge_dbg *d : y->edges) has_reverse |= d->target_node == x && d->label == reverse_label(e->label);
      EXPECT_TRUE(has_reverse) << "edge " << x->id << " -" << label_text(e->label) << "-> " << y->id
                               << " has no reverse";
    }
}
