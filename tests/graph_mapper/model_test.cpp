/*
 * Exercises the graph model on tiny hand-built graphs: node lookup, palindromes, pairing of an
 * edge with its reverse, coverage counters and the position map. Nodes and edges go in first and
 * alloc_coverage comes after them, because it numbers the counters of what exists at that moment.
 * An edge and its reverse are separate objects with separate counters, so much of the checking
 * concerns keeping the two in step. Lookups that cannot succeed end the process, which is why they
 * run as gtest exit tests.
 */
#include <gtest/gtest.h>

#include "DeBruijnGraph.h"
#include "PositionMaps.h"
#include "graph_test_util.h"
#include "nucleotide.h"

namespace {

// gtest builds a new fixture object for each test, so g starts empty every time. Tests that loop
// over both counter widths use a local graph instead, to start empty in each round.
class GraphModel : public ::testing::Test {
 protected:
  DBG g;
};

TEST_F(GraphModel, NodeIdToNodeNumber) {
  // With no nodes, even id 0 is unknown, and -1 reports that.
  EXPECT_EQ(g.node_id_to_node_number(0), -1);
  add_node(g, "ACGT", 7);
  add_node(g, "CCCC", 3);
  add_node(g, "GGGG", 7);
  EXPECT_EQ(g.node_id_to_node_number(3), 1);
  EXPECT_EQ(g.node_id_to_node_number(7), 0);  // the first of equal ids
  EXPECT_EQ(g.node_id_to_node_number(4), -1);
}

// Palindromic means equal to its own reverse complement, not to its mirror image: AAAA turns into
// TTTT and fails, while GAATTC turns into itself. The empty text passes because nothing in it
// differs.
TEST_F(GraphModel, IsPalindromic) {
  EXPECT_TRUE(Fragment("ACGT").isPalindromic());
  EXPECT_FALSE(Fragment("ACG").isPalindromic());
  EXPECT_TRUE(Fragment("").isPalindromic());
  EXPECT_FALSE(Fragment("AAAA").isPalindromic());
  EXPECT_TRUE(Fragment("GAATTC").isPalindromic());
}

// The reverse of an edge joins the same nodes the other way round with the label turned: FF pairs
// with RR, while FR and RF each pair with themselves. That is why x's FR edge is answered by an FR
// edge from y.
TEST_F(GraphModel, ReverseEdges) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  Node_dbg *p = add_node(g, "ACGT", 3);
  add_pair(x, y, FF);
  add_pair(x, y, FR);
  add_pair(p, p, RF);  // its own reverse
  EXPECT_EQ(get_reverse_edge(x, x->edges[0], "g.json"), y->edges[0]);
  EXPECT_EQ(y->edges[0]->label, RR);
  EXPECT_EQ(get_reverse_edge(x, x->edges[1], "g.json"), y->edges[1]);
  EXPECT_EQ(y->edges[1]->label, FR);
  EXPECT_EQ(get_reverse_edge(y, y->edges[0], "g.json"), x->edges[0]);
  EXPECT_EQ(get_reverse_edge(p, p->edges[0], "g.json"), p->edges[0]);
  EXPECT_EQ(x->edges[0]->find_reverse_edge("g.json"), y->edges[0]);
  EXPECT_EQ(y->edges[1]->find_reverse_edge("g.json"), x->edges[1]);
  EXPECT_EQ(p->edges[0]->find_reverse_edge("g.json"), p->edges[0]);
}

// The lookup matches on node and label and stops at the first hit, so two identical FF edges both
// resolve to y's first RR edge, and y's second one is not returned for either.
TEST_F(GraphModel, ParallelEdgesShareTheFirstReverse) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  add_pair(x, y, FF);
  add_pair(x, y, FF);
  EXPECT_EQ(get_reverse_edge(x, x->edges[0], "g.json"), y->edges[0]);
  EXPECT_EQ(get_reverse_edge(x, x->edges[1], "g.json"), y->edges[0]);
}

TEST_F(GraphModel, MissingReverseEdgeEndsTheRun) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  x->add_child(y, FR);
  EXPECT_EXIT(get_reverse_edge(x, x->edges[0], "g.json"), ::testing::ExitedWithCode(1),
              "^Pb\\.\\.\\. a link from 1-ACGTA to 2-GTAAC exists \\(label 2\\), but not the contrary\\.\\.\\. in graph file g\\.json\n$");
  // y has an FR edge back to x, but x's FR edge to y is not its reverse's
  // partner: x has none, so the lookup from y stops first.
  y->add_child(x, RR);
  // The RR edge just added would answer an FF edge, not this FR edge, so the lookup still fails.
  // EXPECT_EXIT runs its statement in a child process, so the exit above did not stop this test.
  EXPECT_EXIT(x->edges[0]->find_reverse_edge("g.json"), ::testing::ExitedWithCode(1), "^edge to 2 \\(label 2\\) has no reverse in graph file g.json\n$");
}

TEST_F(GraphModel, AllocCoverageQualityZeroesEveryCounter) {
  // Counters numbered node by node, positions then edges, for both widths;
  // a node or an edge made afterwards has none and reads 0.
  for (bool wide : {false, true}) {
    DBG h;
    Node_dbg *x = add_node(h, "ACGTA", 1);
    Node_dbg *y = add_node(h, "GTAACG", 2);
    add_node(h, "", 3);
    add_pair(x, y, FF);
    h.alloc_coverage(3, wide);
    EXPECT_EQ(h.counters.read_sets(), 3);
    // The 5 letters of x take counters 0 to 4 and the 6 of y take 5 to 10, which makes 11; the
    // empty node adds none.
    EXPECT_EQ(h.counters.positions(), 11u);
    EXPECT_EQ(h.counters.edges(), 2u);
    EXPECT_EQ(h.counters.cap(), wide ? 65535u : 255u);
    EXPECT_EQ(x->fragment.counters_at, 0u);
    EXPECT_EQ(y->fragment.counters_at, 5u);
    EXPECT_EQ(x->edges[0]->counter, 0u);
    EXPECT_EQ(y->edges[0]->counter, 1u);
    for (Node_dbg *n : h.nodes) {
      for (int i = 0; i < 3; i++)
        for (int p = 0; p < n->fragment.length; p++) EXPECT_EQ(h.node_coverage(n, i, p), 0u);
      for (Edge_dbg *e : n->edges)
        for (int i = 0; i < 3; i++) EXPECT_EQ(h.edge_coverage(e, i), 0u);
    }
    x->add_child(x, FF);
    EXPECT_EQ(h.edge_coverage(x->edges[1], 0), 0u);
    set_node_counter(h, x, 2, 4, 7);
    x->fragment.append("C", 1);
    // Appending to the fragment detaches the node from its counters, so the 7 stored just before
    // is no longer read.
    EXPECT_EQ(h.node_coverage(x, 2, 4), 0u);
  }
}

TEST_F(GraphModel, IncreaseCoverageSaturatesPerCounter) {
  for (bool wide : {false, true}) {
    DBG h;
    const unsigned cap = wide ? 65535 : 255;
    Node_dbg *x = add_node(h, "ACGTA", 1);
    Node_dbg *y = add_node(h, "GTAAC", 2);
    Node_dbg *p = add_node(h, "ACGT", 3);
    add_pair(x, y, FF);
    add_pair(p, p, FR);
    h.alloc_coverage(2, wide);
    Edge_dbg *e = x->edges[0], *r = y->edges[0];
    e->increase_coverage(h.counters, 1, "g.json");
    EXPECT_EQ(h.edge_coverage(e, 0), 0u);
    EXPECT_EQ(h.edge_coverage(e, 1), 1u);
    EXPECT_EQ(h.edge_coverage(r, 1), 1u);
    // The two directions start one apart to show that each saturates by itself: the next call
    // leaves e at the cap and still lifts r from cap - 1.
    set_edge_counter(h, e, 1, cap);
    set_edge_counter(h, r, 1, cap - 1);
    e->increase_coverage(h.counters, 1, "g.json");
    EXPECT_EQ(h.edge_coverage(e, 1), cap);
    EXPECT_EQ(h.edge_coverage(r, 1), cap);
    r->increase_coverage(h.counters, 1, "g.json");
    EXPECT_EQ(h.edge_coverage(e, 1), cap);
    EXPECT_EQ(h.edge_coverage(r, 1), cap);

    Edge_dbg *loop = p->edges[0];
    loop->increase_coverage(h.counters, 0, "g.json");  // its own reverse: two per call
    EXPECT_EQ(h.edge_coverage(loop, 0), 2u);
    // Two steps from cap - 1 would pass the cap; for 8 bits, 254 + 2 must give 255 and not wrap to
    // 0.
    set_edge_counter(h, loop, 0, cap - 1);
    loop->increase_coverage(h.counters, 0, "g.json");
    EXPECT_EQ(h.edge_coverage(loop, 0), cap);

    // Positions stop at the cap one by one; the counters at the cap are
    // counted per read set.
    set_node_counter(h, x, 0, 1, cap - 1);
    // The last two arguments behave as a half-open range: this call raises positions 0, 1 and 2,
    // the next one position 1 alone. Position 1 therefore reaches the cap and is held there, while
    // position 2 ends at 1.
    h.counters.raise_positions(0, 0, 3);
    h.counters.raise_positions(0, 1, 2);
    EXPECT_EQ(h.node_coverage(x, 0, 0), 1u);
    EXPECT_EQ(h.node_coverage(x, 0, 1), cap);
    EXPECT_EQ(h.node_coverage(x, 0, 2), 1u);
    uint64_t positions = 0, edges = 0;
    h.counters.saturated(0, positions, edges);
    EXPECT_EQ(positions, 1u);
    EXPECT_EQ(edges, 1u);
    // Read set 1 has e and r at the cap, whereas read set 0 had only the loop. The position count
    // falls from 1 to 0, so the outputs are overwritten, not added to.
    h.counters.saturated(1, positions, edges);
    EXPECT_EQ(positions, 0u);
    EXPECT_EQ(edges, 2u);
  }
}

TEST_F(GraphModel, PositionMaps) {
  const uint32_t x = 7;
  PositionMaps positions;
  EXPECT_EQ(positions.find(x, true, -3), nullptr);
  positions.store(x, true, -3, 1, kNoEdge);
  // A second store under the same key is ignored, so the count stays 1 and the next edge stays
  // kNoEdge.
  positions.store(x, true, -3, 0, 4);  // the first entry stays
  EXPECT_NE(positions.find(x, true, -3), nullptr);
  EXPECT_EQ(positions.find(x, false, -3), nullptr);
  EXPECT_EQ(positions.find(x, true, -2), nullptr);
  EXPECT_EQ(positions.find(x + 1, true, -3), nullptr);
  EXPECT_EQ(positions.find(x, true, -3)->count, 1);
  EXPECT_EQ(positions.find(x, true, -3)->next, kNoEdge);
}

}  // namespace
